// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin stopped by a signal (Ctrl+C, a shutdown, a closed terminal)
// while it writes: what it leaves is nothing or a whole file, never a short
// one that looks good, and the next try succeeds.

#include "AdminTest.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "SmtpServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

// Enough that each command works for a good fraction of a second.
constexpr int Customers = 200000;

bool HasTemporaryFile(const QString &dir)
{
    const QStringList entries = Entries(dir);
    return std::any_of(entries.cbegin(), entries.cend(), [](const QString &name) { return name.contains(u".tmp-"_s); });
}

} // namespace

class TestAdminSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void leavesNothingOrWholeFile_data();
    void leavesNothingOrWholeFile();
    void sourceCutShortIsRefused();
    void fileMadeMeanwhileIsKept_data();
    void fileMadeMeanwhileIsKept();
    void signalRightAfterTheRename_data();
    void signalRightAfterTheRename();
    void remindStopsAfterTheMessageInFlight_data();
    void remindStopsAfterTheMessageInFlight();
    void remindLettersRecordedWithTheirPdf_data();
    void remindLettersRecordedWithTheirPdf();
    void remindOutputClosed();

private:
    QStringList arguments(const QString &command, const QString &target) const;
    // Whole means: the register with every customer, or the CSV that a
    // complete export writes.
    bool isWhole(const QString &command, const QString &path);

    QTemporaryDir m_data;
    QByteArray m_csv;
};

void TestAdminSignals::initTestCase()
{
    QCOMPARE(RunAdmin(m_data.path(), {u"create"_s, u"--demo"_s, QString::number(Customers), u"big.mdb"_s}).exitCode, 0);
    QCOMPARE(RunAdmin(m_data.path(), {u"export"_s, u"big.mdb"_s, u"big.csv"_s}).exitCode, 0);
    m_csv = ReadAll(m_data.filePath(u"big.csv"_s));
    QVERIFY(m_csv.size() > 10'000'000);
}

QStringList TestAdminSignals::arguments(const QString &command, const QString &target) const
{
    if (command == u"create"_s)
        return {u"create"_s, u"--demo"_s, QString::number(Customers), target};
    if (command == u"import"_s)
        return {u"import"_s, m_data.filePath(u"big.csv"_s), target};
    return {u"export"_s, m_data.filePath(u"big.mdb"_s), target};
}

bool TestAdminSignals::isWhole(const QString &command, const QString &path)
{
    if (command == u"export"_s)
        return ReadAll(path) == m_csv;
    Reader reader(path);
    return reader.Value(u"PRAGMA integrity_check"_s).toString() == u"ok"_s
        && reader.Value(u"SELECT count(*) FROM Vorbany"_s).toInt() == Customers;
}

void TestAdminSignals::leavesNothingOrWholeFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("delay"); // ms after the temporary file appears

    const std::pair<const char *, int> signals_[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const QString &command : {u"create"_s, u"import"_s, u"export"_s}) {
        for (const auto &[name, number] : signals_) {
            for (int delay : {0, 40, 250})
                QTest::addRow("%s, %s, %d ms in", qPrintable(command), name, delay) << command << number << delay;
        }
    }
}

void TestAdminSignals::leavesNothingOrWholeFile()
{
    QFETCH(QString, command);
    QFETCH(int, signal);
    QFETCH(int, delay);
    QTemporaryDir dir;
    const QString target = command == u"export"_s ? u"out.csv"_s : u"out.mdb"_s;
    const QStringList args = arguments(command, target);

    QProcess process;
    SetUpAdmin(process, dir.path());
    // Whoever started the tests may ignore some of these; a user's tool does not.
    process.setChildProcessModifier([] {
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            std::signal(s, SIG_DFL);
    });
    process.start(QStringLiteral(VORBANY_ADMIN), args);
    QVERIFY(process.waitForStarted());

    QElapsedTimer waited;
    waited.start();
    bool started = false;
    while (!(started = HasTemporaryFile(dir.path())) && !process.waitForFinished(1) && waited.elapsed() < 30000) {}
    QVERIFY2(started, "the tool made no temporary file");
    QThread::msleep(delay);
    // 0 once it has ended by itself; kill(0) would hit the test.
    if (const qint64 pid = process.processId(); pid > 0)
        ::kill(pid_t(pid), signal);
    QVERIFY(process.waitForFinished(60000));
    const bool killed = process.exitStatus() == QProcess::CrashExit;
    // Right as it starts, the work is far from done.
    if (delay == 0)
        QVERIFY2(killed, process.readAllStandardError().constData());

    const QStringList left = Entries(dir.path());
    if (left == QStringList{target}) {
        QVERIFY2(isWhole(command, dir.filePath(target)), "a short file was left");
        return;
    }
    QCOMPARE(left, QStringList());

    const Outcome retry = RunAdmin(dir.path(), args);
    QVERIFY2(retry.exitCode == 0, retry.err.constData());
    QCOMPARE(Entries(dir.path()), QStringList{target});
    QVERIFY(isWhole(command, dir.filePath(target)));
}

// Not a signal, but the same race: the CSV being imported is cut short (at
// the end of a line, so that what is left reads cleanly) once the import
// has begun. A mapped source died of SIGBUS here.
void TestAdminSignals::sourceCutShortIsRefused()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"in.csv"_s);
    QVERIFY(WriteAll(source, m_csv));

    QProcess process;
    SetUpAdmin(process, dir.path());
    process.start(QStringLiteral(VORBANY_ADMIN), {u"import"_s, u"in.csv"_s, u"out.mdb"_s});
    QVERIFY(process.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!HasTemporaryFile(dir.path()) && !process.waitForFinished(1) && waited.elapsed() < 30000) {}
    QVERIFY(QFile::resize(source, m_csv.indexOf('\n', m_csv.size() / 2) + 1));
    QVERIFY(process.waitForFinished(60000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(
        process.readAllStandardError(),
        QByteArray("vorbany-admin: in.csv changed while it was being read; try again once nothing writes to it\n"));
    QCOMPARE(Entries(dir.path()), QStringList{u"in.csv"_s});
}

void TestAdminSignals::fileMadeMeanwhileIsKept_data()
{
    QTest::addColumn<QString>("command");
    for (const QString &command : {u"create"_s, u"import"_s, u"export"_s})
        QTest::newRow(qPrintable(command)) << command;
}

// Someone else's file that appears under the name while the tool works is
// never replaced by the finished one.
void TestAdminSignals::fileMadeMeanwhileIsKept()
{
    QFETCH(QString, command);
    QTemporaryDir dir;
    QProcess process;
    SetUpAdmin(process, dir.path());
    process.start(QStringLiteral(VORBANY_ADMIN), arguments(command, u"out"_s));
    QVERIFY(process.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!HasTemporaryFile(dir.path()) && !process.waitForFinished(1) && waited.elapsed() < 30000) {}
    QVERIFY(WriteAll(dir.filePath(u"out"_s), "someone's file\n"));
    QVERIFY(process.waitForFinished(60000));

    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(), QByteArray("vorbany-admin: out already exists; not overwriting it\n"));
    QCOMPARE(ReadAll(dir.filePath(u"out"_s)), QByteArray("someone's file\n"));
    QCOMPARE(Entries(dir.path()), QStringList{u"out"_s});
}

void TestAdminSignals::signalRightAfterTheRename_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signal");

    const std::pair<const char *, int> signals_[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const QString &command : {u"create"_s, u"import"_s, u"export"_s}) {
        for (const auto &[name, number] : signals_)
            QTest::addRow("%s, %s", qPrintable(command), name) << command << number;
    }
}

// The moment after the finished file has its name: the work is done, and a
// signal then must not make it look failed (a script would make it again
// and be refused, the file being there).
void TestAdminSignals::signalRightAfterTheRename()
{
    QFETCH(QString, command);
    QFETCH(int, signal);
    QTemporaryDir dir;
    constexpr int Few = 20;
    QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, QString::number(Few), u"small.mdb"_s}).exitCode, 0);
    QCOMPARE(RunAdmin(dir.path(), {u"export"_s, u"small.mdb"_s, u"small.csv"_s}).exitCode, 0);
    const QString target = command == u"export"_s ? u"out.csv"_s : u"out.mdb"_s;
    QStringList args{u"export"_s, u"small.mdb"_s, target};
    if (command == u"create"_s)
        args = QStringList{u"create"_s, u"--demo"_s, QString::number(Few), target};
    else if (command == u"import"_s)
        args = QStringList{u"import"_s, u"small.csv"_s, target};

    QProcess process;
    SetUpAdmin(process, dir.path(),
               {{u"LD_PRELOAD"_s, QStringLiteral(SIGNAL_AFTER_RENAME)},
                {u"VORBANY_TEST_SIGNAL_AFTER_RENAME"_s, QString::number(signal)},
                // A sanitizer build wants its runtime first; the preloaded
                // file is only the test's.
                {u"ASAN_OPTIONS"_s, qEnvironmentVariable("ASAN_OPTIONS") + u":verify_asan_link_order=0"_s}});
    process.setChildProcessModifier([] {
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            std::signal(s, SIG_DFL);
    });
    process.start(QStringLiteral(VORBANY_ADMIN), args);
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    const QByteArray told = "signal " + QByteArray::number(signal) + " after the rename\n";
    QCOMPARE(err, told);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!process.readAllStandardOutput().isEmpty());

    QVERIFY(!HasTemporaryFile(dir.path()));
    if (command == u"export"_s) {
        QCOMPARE(ReadAll(dir.filePath(target)), ReadAll(dir.filePath(u"small.csv"_s)));
    } else {
        Reader reader(dir.filePath(target));
        QCOMPARE(reader.Value(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        QCOMPARE(reader.Value(u"SELECT count(*) FROM Vorbany"_s).toInt(), Few);
    }
}

namespace {

const QString RemindToday = u"2027-03-15"_s;

// (ID, how) of each reminder recorded.
QList<QVariantList> Reminders(const QString &dir)
{
    // Opened for writing, as a run would: one killed as it committed leaves
    // its journal, which a connection only for reading may not roll back.
    Reader reader(QDir(dir).filePath(u"Vorbany.mdb"_s), false);
    if (!reader.Value(u"SELECT count(*) FROM sqlite_master WHERE name = 'Připomínky'"_s).toInt())
        return {};
    return reader.Rows(u"SELECT \"ID\", \"Jak\" FROM \"Připomínky\" ORDER BY \"ID\""_s);
}

// `count` customers due on the test's day, with e-mail or without.
bool MakeDueRegister(const QString &dir, int count, bool email)
{
    QList<QVariantMap> customers;
    for (int i = 1; i <= count; ++i) {
        QVariantMap customer{{RegisterField::Name.toString(), u"Zákazník %1"_s.arg(i)},
                             {RegisterField::Address.toString(), u"Zlín %1"_s.arg(i)},
                             {RegisterField::InspectionDate.toString(), u"03/01/2026"_s}};
        if (email)
            customer.insert(RegisterField::Email.toString(), u"z%1@example.cz"_s.arg(i));
        customers << customer;
    }
    return MakeRegisterWith(dir, u"Vorbany.mdb"_s, customers);
}

void DefaultSignals()
{
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(s, SIG_DFL);
}

} // namespace

void TestAdminSignals::remindStopsAfterTheMessageInFlight_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

// A signal during the mail run (after the letters, whose file once held
// the signals off for good) ends it once the message in flight is through
// and recorded: what the server took is recorded, nothing else.
void TestAdminSignals::remindStopsAfterTheMessageInFlight()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    constexpr int Count = 8;
    QVERIFY(MakeDueRegister(dir.path(), Count, true));
    {
        Reader writer(dir.filePath(u"Vorbany.mdb"_s), false);
        const QVariantMap letter{{RegisterField::Name.toString(), u"Bez Emailu"_s},
                                 {RegisterField::Address.toString(), u"Vsetín 1"_s},
                                 {RegisterField::InspectionDate.toString(), u"03/01/2026"_s}};
        writer.Rows(InsertSql(RegisterTableName, letter.keys()), letter.values());
    }
    SmtpServer server({u"--delay"_s, u"0.4"_s});
    QVERIFY(server.Listening());

    QProcess process;
    SetUpAdmin(process, dir.path(), {{u"VORBANY_TODAY"_s, RemindToday}});
    process.setChildProcessModifier(DefaultSignals);
    process.start(QStringLiteral(VORBANY_ADMIN),
                  {u"remind"_s, u"--smtp"_s, server.Url(), u"--from"_s, u"kominik@example.cz"_s, u"--letters"_s,
                   u"letters.pdf"_s, u"Vorbany.mdb"_s});
    QVERIFY(process.waitForStarted());
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains("sent\t") && waited.elapsed() < 30000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    QVERIFY2(out.contains("sent\t"), out.constData());
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(30000));
    out += process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY2(err.contains("stopped by signal " + QByteArray::number(signal)), err.constData());

    const qsizetype sent = out.count("sent\t");
    QVERIFY2(sent >= 1 && sent < Count, out.constData());
    QCOMPARE(server.Received().size(), sent);
    const QList<QVariantList> recorded = Reminders(dir.path());
    QCOMPARE(recorded.size(), sent + 1); // and the letter
    QCOMPARE(std::count_if(recorded.cbegin(), recorded.cend(),
                           [](const QVariantList &row) { return row[1].toString() == u"e-mail"_s; }),
             sent);
}

void TestAdminSignals::remindLettersRecordedWithTheirPdf_data()
{
    QTest::addColumn<int>("delay");    // ms after the start; -1: by the hook
    QTest::addColumn<QString>("when"); // the hook's moment
    for (int delay : {0, 20, 60, 120, 200, 300, 450, 600, 800})
        QTest::addRow("%d ms in", delay) << delay << QString();
    QTest::newRow("just before the rename") << -1 << u"VORBANY_TEST_SIGNAL_BEFORE_RENAME"_s;
    QTest::newRow("just after the rename") << -1 << u"VORBANY_TEST_SIGNAL_AFTER_RENAME"_s;
    // Killed as a write commits, the journal is left hot for the next run.
    QTest::newRow("at the first commit") << -1 << u"VORBANY_TEST_SIGNAL_AT_COMMIT"_s;
    QTest::newRow("at a commit after the rename") << -1 << u"VORBANY_TEST_SIGNAL_AT_COMMIT_AFTER_RENAME"_s;
}

// Killed outright (SIGKILL) at any moment, remind leaves its letters' PDF
// with every letter in it recorded, or no PDF; the next run then writes
// exactly the letters not in a PDF. Never one twice, never one lost.
void TestAdminSignals::remindLettersRecordedWithTheirPdf()
{
    QFETCH(int, delay);
    QFETCH(QString, when);
    QTemporaryDir dir;
    constexpr int Count = 150;
    QVERIFY(MakeDueRegister(dir.path(), Count, false));
    const QStringList args{
        u"remind"_s,    u"--smtp"_s,      u"smtp://127.0.0.1:9"_s, u"--from"_s, u"kominik@example.cz"_s,
        u"--letters"_s, u"letters.pdf"_s, u"Vorbany.mdb"_s};

    QMap<QString, QString> env{{u"VORBANY_TODAY"_s, RemindToday}};
    if (!when.isEmpty()) {
        env.insert(u"LD_PRELOAD"_s, QStringLiteral(SIGNAL_AFTER_RENAME));
        env.insert(when, QString::number(SIGKILL));
        env.insert(u"ASAN_OPTIONS"_s, qEnvironmentVariable("ASAN_OPTIONS") + u":verify_asan_link_order=0"_s);
    }
    QProcess process;
    SetUpAdmin(process, dir.path(), env);
    process.start(QStringLiteral(VORBANY_ADMIN), args);
    QVERIFY(process.waitForStarted());
    if (delay >= 0) {
        QThread::msleep(delay);
        if (const qint64 pid = process.processId(); pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
    QVERIFY(process.waitForFinished(60000));
    if (!when.isEmpty())
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);

    const bool written = QFile::exists(dir.filePath(u"letters.pdf"_s));
    if (written) {
        QCOMPARE(PdfPages(dir.filePath(u"letters.pdf"_s)), Count);
        QCOMPARE(Reminders(dir.path()).size(), Count);
    }

    // The next run settles what the killed one left.
    const Outcome next = RunAdmin(dir.path(),
                                  {u"remind"_s, u"--smtp"_s, u"smtp://127.0.0.1:9"_s, u"--from"_s,
                                   u"kominik@example.cz"_s, u"--letters"_s, u"again.pdf"_s, u"Vorbany.mdb"_s},
                                  {{u"VORBANY_TODAY"_s, RemindToday}});
    QVERIFY2(next.exitCode == 0, next.err.constData());
    if (written) {
        QCOMPARE(next.out, QByteArray());
        QVERIFY(!QFile::exists(dir.filePath(u"again.pdf"_s)));
    } else {
        QCOMPARE(next.out.count("letter\t"), Count);
        QCOMPARE(PdfPages(dir.filePath(u"again.pdf"_s)), Count);
    }
    const QList<QVariantList> recorded = Reminders(dir.path());
    QCOMPARE(recorded.size(), Count);
    QCOMPARE(recorded.first(), (QVariantList{1, u"dopis"_s}));
    QCOMPARE(recorded.last(), (QVariantList{Count, u"dopis"_s}));
}

// A reader that goes away (`remind ... | head`) does not cut the run short:
// everything is sent, written and recorded all the same.
void TestAdminSignals::remindOutputClosed()
{
    QTemporaryDir dir;
    QVERIFY(MakeDueRegister(dir.path(), 4, true));
    {
        Reader writer(dir.filePath(u"Vorbany.mdb"_s), false);
        writer.Rows(Sql(u"UPDATE Vorbany SET {Email} = NULL WHERE ID = 2"));
    }
    SmtpServer server;
    QVERIFY(server.Listening());
    QProcess process;
    SetUpAdmin(process, dir.path(), {{u"VORBANY_TODAY"_s, RemindToday}});
    process.setChildProcessModifier(DefaultSignals);
    process.start(QStringLiteral(VORBANY_ADMIN),
                  {u"remind"_s, u"--smtp"_s, server.Url(), u"--from"_s, u"kominik@example.cz"_s, u"--letters"_s,
                   u"letters.pdf"_s, u"Vorbany.mdb"_s});
    process.closeReadChannel(QProcess::StandardOutput);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(server.Received().size(), 3);
    QCOMPARE(PdfPages(dir.filePath(u"letters.pdf"_s)), 1);
    QCOMPARE(Reminders(dir.path()),
             (QList<QVariantList>{{1, u"e-mail"_s}, {2, u"dopis"_s}, {3, u"e-mail"_s}, {4, u"e-mail"_s}}));
}

QTEST_GUILESS_MAIN(TestAdminSignals)
#include "tst_admin_signals.moc"
