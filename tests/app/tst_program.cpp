// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "AutoBackup.h"
#include "BackupProgress.h"
#include "ChildProcess.h"
#include "DailyBackup.h"
#include "DateText.h"
#include "EndSignals.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "Program.h"
#include "ProgramOptions.h"
#include "RegisterFixture.h"
#include "Unit1.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

QStringList Names(const QString &path)
{
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"names"_s);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(Sql(u"SELECT {Name} FROM Vorbany ORDER BY ID"), db);
        while (q.next())
            names << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(u"names"_s);
    return names;
}

// The files process `pid` holds open, as their paths.
QStringList OpenFiles(qint64 pid)
{
    QStringList files;
    const QDir fds(u"/proc/%1/fd"_s.arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        files << fd.symLinkTarget();
    return files;
}

// A file that stands for a copy.
bool writeCopy(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("a copy") > 0;
}

// The desktop entry's command line as a desktop runs it: %f becomes the file
// a file manager opens in it, or goes when started from the menu.
QStringList DesktopCommand(const QString &file)
{
    QFile entry(QStringLiteral(DESKTOP_ENTRY));
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    QStringList command;
    for (const QByteArray &line : entry.readAll().split('\n')) {
        if (!line.startsWith("Exec="))
            continue;
        for (const QString &word : QString::fromUtf8(line.mid(5)).split(u' ', Qt::SkipEmptyParts)) {
            if (word == u"%f"_s) {
                if (!file.isEmpty())
                    command << file;
            } else {
                command << word;
            }
        }
    }
    return command;
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void helpAndVersion_data();
    void helpAndVersion();
    void wrongUsageWithoutADisplay_data();
    void wrongUsageWithoutADisplay();
    void firstStartInAnEmptyHome();
    void dailyBackupAfterTheWindowShows();
    void closingCopyOnlyWhenChanged_data();
    void closingCopyOnlyWhenChanged();
    void failedAutomaticCopyToldOnce();
    void closingCopyProgress_data();
    void closingCopyProgress();
    void failureAtCloseToldAtNextStart();
    void firstStartOfTheInstalledProgram();
    void desktopEntryStartsIt_data();
    void desktopEntryStartsIt();
    void qtOptionsAreQts_data();
    void qtOptionsAreQts();
    void namesAfterDashesAreRegisters_data();
    void namesAfterDashesAreRegisters();
    void signalStoresThePendingRecord_data();
    void signalStoresThePendingRecord();
    void lostDisplayStoresThePendingRecord();
    void endSignalsWhileServerWaits();
    void signalGivesUpServerWait();
    void signalEndsWaitOnFrozenServer();

private:
    QString makeRegister(RegisterFixture &reg);
    // Runs the program on the user's register in a home of its own on
    // 15 March 2026 at 17:30:05; `session` runs once the window is up, then
    // the window is closed as the user closes it.
    // `folder` is where its copies go.
    QStringList runSession(const QTemporaryDir &home, const QString &folder, const std::function<void()> &session);
};

// A home of the test's own, as a user's is: HOME there, no XDG_DATA_HOME,
// and, given a time, the clock standing at it; all as it was at the end.
// How long a whole program may take to open its register: a bound, not a
// wait, as wide as the sanitizer build on a busy machine needs.
constexpr int StartBoundMs = 60000;

class HomeOfItsOwn
{
public:
    explicit HomeOfItsOwn(const QTemporaryDir &home, const QDateTime &now = {})
        : m_oldHome(qgetenv("HOME"))
        , m_oldData(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_DATA_HOME");
        if (now.isValid())
            SetClock([now] { return now; });
    }
    ~HomeOfItsOwn()
    {
        SetClock({});
        qputenv("HOME", m_oldHome);
        m_oldData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", m_oldData);
    }
    HomeOfItsOwn(const HomeOfItsOwn &) = delete;
    HomeOfItsOwn &operator=(const HomeOfItsOwn &) = delete;

private:
    QByteArray m_oldHome, m_oldData;
};

QStringList TestProgram::runSession(const QTemporaryDir &home, const QString &folder,
                                    const std::function<void()> &session)
{
    const HomeOfItsOwn user(home, QDateTime(QDate(2026, 3, 15), QTime(17, 30, 5)));
    TApplication application(u"/usr/bin/vorbany"_s);
    QStringList boxes;
    application.SetMessageSink([&boxes](const TApplication::Box &box) { boxes << box.text; });
    ProgramOptions options;
    options.userRegister = true;
    QTimer::singleShot(0, this, [&] {
        // Closed as the user closes it, whatever happens here.
        const auto close = qScopeGuard([] {
            Form1->close();
            QCoreApplication::exit(0);
        });
        // The start's copy made or failed first.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + u"/Vorbany-2026-03-15.mdb"_s)
                                     || !TAutoBackup::LastFailure(folder).isEmpty(),
                                 20000);
        // The program's own step once its window is up has run too, the
        // copy there already or not.
        bool stepped = false;
        QTimer::singleShot(0, this, [&stepped] { stepped = true; });
        QTRY_VERIFY(stepped);
        session();
    });
    if (RunProgram(options) != 0)
        boxes << u"the program ended with an error"_s;
    return boxes;
}

void TestProgram::closingCopyOnlyWhenChanged_data()
{
    QTest::addColumn<bool>("store");
    QTest::addColumn<QStringList>("copies");
    QTest::newRow("nothing stored") << false << QStringList{u"Vorbany-2026-03-15.mdb"_s};
    QTest::newRow("a record stored")
        << true << QStringList{u"Vorbany-2026-03-15-173005.mdb"_s, u"Vorbany-2026-03-15.mdb"_s};
}

// The close copies the register once more only when the session stored
// something in it; the copy holds what was stored.
void TestProgram::closingCopyOnlyWhenChanged()
{
    QFETCH(bool, store);
    QFETCH(QStringList, copies);
    QTemporaryDir home;
    const QString path = home.filePath(u".local/share/vorbany/Vorbany.mdb"_s);
    const QString folder = BackupFolderFor(path, home.filePath(u".local/share"_s));
    const QStringList boxes = runSession(home, folder, [&] {
        if (!store)
            return;
        Form1->ADOTable1->Append();
        Form1->ADOTable1Pjmenajmno->SetAsString(u"Nováková Jana"_s);
        Form1->ADOTable1->Post();
    });
    QCOMPARE(boxes, QStringList());
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), copies);
    if (store)
        QCOMPARE(Names(folder + u"/Vorbany-2026-03-15-173005.mdb"_s), QStringList{u"Nováková Jana"_s});
    QCOMPARE(TAutoBackup::LastFailure(folder), QString());
}

// Neither the start's copy nor the close's can be made: one box says so,
// and the failure stays for the backups window.
void TestProgram::failedAutomaticCopyToldOnce()
{
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(home.filePath(u".local/share/vorbany"_s)));
    // A file where the backups' folder would be.
    QFile blocker(home.filePath(u".local/share/vorbany/backups"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = home.filePath(u".local/share/vorbany/Vorbany.mdb"_s);
    const QString folder = BackupFolderFor(path, home.filePath(u".local/share"_s));
    const QStringList boxes = runSession(home, folder, [] {
        Form1->ADOTable1->Append();
        Form1->ADOTable1Pjmenajmno->SetAsString(u"Nováková Jana"_s);
        Form1->ADOTable1->Post();
    });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith(u"Automatickou zálohu registru "_s) && boxes[0].contains(u"cannot make the folder"_s),
             qPrintable(boxes[0]));
    QVERIFY2(TAutoBackup::LastFailure(folder).contains(u"cannot make the folder "_s + folder),
             qPrintable(TAutoBackup::LastFailure(folder)));
}

void TestProgram::closingCopyProgress_data()
{
    QTest::addColumn<bool>("slow");
    QTest::addColumn<QString>("skip"); // "Esc", "button", or none
    QTest::addColumn<QStringList>("copies");
    const QStringList made{u"Vorbany-2026-03-15-173005.mdb"_s, u"Vorbany-2026-03-15.mdb"_s};
    const QStringList left{u"Vorbany-2026-03-15.mdb"_s, u"Vorbany-2026-04-01-100000.mdb"_s};
    QTest::newRow("a quick copy") << false << QString() << made;
    QTest::newRow("a slow copy, let run") << true << QString() << made;
    QTest::newRow("a slow copy, skipped with Esc") << true << u"Esc"_s << left;
    QTest::newRow("a slow copy, skipped with the button") << true << u"button"_s << left;
}

// The close's copy shows its progress only when it takes more than a
// moment, in a window that takes every input, the main window gone, and
// offers to skip it. A copy skipped leaves no file, not even part of one,
// and the copies there as they were: the rotation does not run.
void TestProgram::closingCopyProgress()
{
    QFETCH(bool, slow);
    QFETCH(QString, skip);
    QFETCH(QStringList, copies);
    QTemporaryDir home;
    const QString path = home.filePath(u".local/share/vorbany/Vorbany.mdb"_s);
    const QString folder = BackupFolderFor(path, home.filePath(u".local/share"_s));

    // A slow copy waits for the window before it takes its first step; a
    // quick one is over long before the window would show.
    std::atomic<bool> released = !slow;
    const auto unpaced = qScopeGuard([] { TAutoBackup::SetPace({}); });
    QPointer<TBackupProgress> window;
    int shown = 0;
    bool focused = false, alone = false;
    class ShowWatch : public QObject
    {
    public:
        std::function<void(TBackupProgress *)> seen;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && watched->objectName() == u"BackupProgress"_s)
                seen(static_cast<TBackupProgress *>(watched));
            return false;
        }
    } watch;
    watch.seen = [&](TBackupProgress *w) {
        ++shown;
        window = w;
        // Acted on once the window is up, as the user does.
        QTimer::singleShot(0, this, [&] {
            if (!window)
                return;
            focused = window->focusWidget() == window->SkipButton;
            alone = QApplication::activeModalWidget() == window && !Form1->isVisible();
            if (skip == u"Esc"_s)
                QTest::keyClick(window, Qt::Key_Escape);
            else if (skip == u"button"_s)
                QTest::mouseClick(window->SkipButton, Qt::LeftButton);
            released = true;
        });
    };
    qApp->installEventFilter(&watch);

    const QStringList boxes = runSession(home, folder, [&] {
        QVERIFY(writeCopy(QDir(folder).filePath(u"Vorbany-2026-04-01-100000.mdb"_s)));
        TAutoBackup::TPace pace;
        if (slow) {
            pace.pace = [&released] {
                const QDeadlineTimer bound(StartBoundMs);
                while (!released && !bound.hasExpired())
                    QThread::msleep(5);
            };
        } else {
            pace.showAfterMs = StartBoundMs;
        }
        TAutoBackup::SetPace(pace);
        Form1->ADOTable1->Append();
        Form1->ADOTable1Pjmenajmno->SetAsString(u"Nováková Jana"_s);
        Form1->ADOTable1->Post();
    });
    qApp->removeEventFilter(&watch);

    QCOMPARE(boxes, QStringList());
    QCOMPARE(shown, slow ? 1 : 0);
    if (slow) {
        QVERIFY(focused);
        QVERIFY(alone);
        QVERIFY(!window); // gone with the copy
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), copies);
    QCOMPARE(TAutoBackup::LastFailure(folder), QString());
}

// A close's copy that fails shows no box, the main window gone: the next
// start tells it over its window, once; the backups window lists it until
// a copy succeeds.
void TestProgram::failureAtCloseToldAtNextStart()
{
    QTemporaryDir home;
    const QString path = home.filePath(u".local/share/vorbany/Vorbany.mdb"_s);
    const QString folder = BackupFolderFor(path, home.filePath(u".local/share"_s));
    const auto unpaced = qScopeGuard([] { TAutoBackup::SetPace({}); });
    const auto store = [] {
        Form1->ADOTable1->Append();
        Form1->ADOTable1Pjmenajmno->SetAsString(u"Nováková Jana"_s);
        Form1->ADOTable1->Post();
    };

    // The disk fills up half-way through the close's copy.
    QCOMPARE(runSession(home, folder, [&] {
                 TAutoBackup::SetPace({[] { throw Exception(u"disk full"_s); }});
                 store();
             }),
             QStringList());
    TAutoBackup::SetPace({});
    QVERIFY2(TAutoBackup::LastFailure(folder).contains(u"disk full"_s), qPrintable(TAutoBackup::LastFailure(folder)));

    const QStringList told = runSession(home, folder, [] {});
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(u"Automatickou zálohu registru "_s)
                 && told[0].contains(u" při posledním zavření programu ("_s) && told[0].contains(u"disk full"_s),
             qPrintable(told[0]));
    QVERIFY(TAutoBackup::LastFailure(folder).contains(u"disk full"_s));

    QCOMPARE(runSession(home, folder, [] {}), QStringList());
    QVERIFY(TAutoBackup::LastFailure(folder).contains(u"disk full"_s));

    QCOMPARE(runSession(home, folder, store), QStringList());
    QCOMPARE(TAutoBackup::LastFailure(folder), QString());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{u"Vorbany-2026-03-15-173005.mdb"_s, u"Vorbany-2026-03-15.mdb"_s}));
}

// Two customers, and a check that refuses a customer without a name.
QString TestProgram::makeRegister(RegisterFixture &reg)
{
    QString create = CreateRegisterTableSql();
    create.chop(1);
    reg.exec({create + Sql(u", CHECK (length({Name}) > 0))")});
    reg.addRecords({RegisterField::Name}, {{u"Novák Jan"_s}, {u"Černá Eva"_s}});
    return reg.path();
}

void TestProgram::helpAndVersion_data()
{
    // clang-format off
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("vorbany --help") << QStringLiteral(VORBANY) << u"--help"_s << u"Usage: vorbany [options] [REGISTER]"_s;
    QTest::newRow("vorbany -h") << QStringLiteral(VORBANY) << u"-h"_s << u"--user-register"_s;
    QTest::newRow("vorbany --version") << QStringLiteral(VORBANY) << u"--version"_s << u"vorbany " VORBANY_VERSION "\n"_s;
    QTest::newRow("vorbany-admin --help") << QStringLiteral(VORBANY_ADMIN) << u"--help"_s << u"Usage: vorbany-admin"_s;
    QTest::newRow("vorbany -v") << QStringLiteral(VORBANY) << u"-v"_s << u"vorbany " VORBANY_VERSION "\n"_s;
    QTest::newRow("vorbany-admin -v") << QStringLiteral(VORBANY_ADMIN) << u"-v"_s << u"vorbany-admin " VORBANY_VERSION "\n"_s;
    QTest::newRow("vorbany-admin --version") << QStringLiteral(VORBANY_ADMIN) << u"--version"_s
                                             << u"vorbany-admin " VORBANY_VERSION "\n"_s;
    // clang-format on
}

// They answer on a terminal with no display at all (an ssh session).
void TestProgram::helpAndVersion()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QString, expected);
    QProcess process;
    StartWithoutDisplay(process, program, {option});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(out.contains(expected), qPrintable(out));
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void TestProgram::wrongUsageWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two registers") << QStringList{u"a"_s, u"b"_s} << u"vorbany: one register at a time, not a, b\n"_s;
    QTest::newRow("an unknown option") << QStringList{u"--bogus"_s} << u"vorbany: Unknown option 'bogus'.\n"_s;
    QTest::newRow("Qt's options and two registers")
        << QStringList{u"-style"_s, u"fusion"_s, u"a"_s, u"b"_s} << u"vorbany: one register at a time, not a, b\n"_s;
    // Qt decides that -reverse takes no value, without a display.
    QTest::newRow("Qt's option without a value and three registers")
        << QStringList{u"-reverse"_s, u"a"_s, u"b"_s, u"c"_s} << u"vorbany: one register at a time, not a, b, c\n"_s;
    QTest::newRow("an empty register name") << QStringList{QString()} << u"vorbany: the register name is empty\n"_s;
    QTest::newRow("Qt's options and an empty register name")
        << QStringList{u"-style"_s, u"fusion"_s, QString()} << u"vorbany: the register name is empty\n"_s;
    QTest::newRow("two registers after --")
        << QStringList{u"-reverse"_s, u"--"_s, u"-a"_s, u"b"_s} << u"vorbany: one register at a time, not -a, b\n"_s;
    QTest::newRow("an unknown option beside Qt's")
        << QStringList{u"-style"_s, u"fusion"_s, u"--bogus"_s} << u"vorbany: Unknown option 'bogus'.\n"_s;
}

// Wrong usage is told on a terminal with no display at all, with the
// status the manual gives, rather than Qt ending the program first.
void TestProgram::wrongUsageWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QProcess process;
    StartWithoutDisplay(process, QStringLiteral(VORBANY), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), expected + u"Try 'vorbany --help'.\n"_s);
}

// The launcher's start in a home that has never seen the program: the
// register is made and opens, and no box is shown.
void TestProgram::firstStartInAnEmptyHome()
{
    QTemporaryDir home;
    const HomeOfItsOwn user(home);

    TApplication application(u"/usr/bin/vorbany"_s);
    QStringList boxes;
    application.SetMessageSink([&boxes](const TApplication::Box &box) { boxes << box.text; });
    ProgramOptions options;
    options.userRegister = true;
    bool open = false, empty = false;
    QTimer::singleShot(0, this, [&] {
        open = Form1->ADOTable1->Active() && !Form1->ADOConnection1->ReadOnly();
        empty = Form1->ADOTable1->Eof();
        QCoreApplication::exit(0);
    });
    const int status = RunProgram(options);

    QCOMPARE(status, 0);
    QCOMPARE(boxes, QStringList());
    QVERIFY(open);
    QVERIFY(empty);
    QVERIFY(QFile::exists(home.filePath(u".local/share/vorbany/Vorbany.mdb"_s)));
}

// The day's copy of the register is made once the window is up, beside it;
// the second start that day makes none.
void TestProgram::dailyBackupAfterTheWindowShows()
{
    QTemporaryDir home;
    const HomeOfItsOwn user(home, QDateTime(QDate(2026, 3, 15), QTime(8, 0)));

    TApplication application(u"/usr/bin/vorbany"_s);
    QStringList boxes;
    application.SetMessageSink([&boxes](const TApplication::Box &box) { boxes << box.text; });
    ProgramOptions options;
    options.userRegister = true;
    const QString backups = home.filePath(u".local/share/vorbany/backups"_s);
    const auto copies = [&backups] {
        QStringList found;
        for (const QString &folder : QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            found += QDir(backups + u'/' + folder).entryList(QDir::Files | QDir::Hidden);
        return found;
    };

    for (int start = 0; start < 2; ++start) {
        bool shownFirst = false;
        QTimer::singleShot(0, this, [&] {
            shownFirst = Form1->isVisible();
            auto *poll = new QTimer(Form1);
            int waited = 0;
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                waited += 20;
                if (!copies().isEmpty() || waited > 20000) {
                    poll->stop();
                    QCoreApplication::exit(0);
                }
            });
            poll->start(20);
        });
        QCOMPARE(RunProgram(options), 0);
        QVERIFY(shownFirst);
        QCOMPARE(copies(), QStringList{u"Vorbany-2026-03-15.mdb"_s});
    }
    QCOMPARE(boxes, QStringList());
}

// The same through the real program, as the desktop entry starts it; a
// logout's SIGTERM ends it as a close does.
void TestProgram::firstStartOfTheInstalledProgram()
{
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment(home.path()));
    process.setWorkingDirectory(home.path());
    process.start(QStringLiteral(VORBANY), {u"--user-register"_s});
    QVERIFY(process.waitForStarted());
    const QString path = home.filePath(u".local/share/vorbany/Vorbany.mdb"_s);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 10000);
    ::kill(process.processId(), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(Names(path), QStringList());
    QVERIFY(!QFile::exists(home.filePath(u"Vorbany.mdb"_s)));
}

void TestProgram::desktopEntryStartsIt_data()
{
    QTest::addColumn<bool>("fromFileManager");
    QTest::newRow("a register opened from a file manager") << true;
    QTest::newRow("from the menu") << false;
}

// A file given opens instead of the user's own register, which is then
// neither made nor opened; bare, the user's own register opens as before.
void TestProgram::desktopEntryStartsIt()
{
    QFETCH(bool, fromFileManager);
    QTemporaryDir home;
    const QString file = home.filePath(u"Dokumenty/Zákazníci 2025 -v.mdb"_s);
    QVERIFY(MakeRegisterIfMissing(file));
    const QString own = home.filePath(u".local/share/vorbany/Vorbany.mdb"_s);

    QStringList command = DesktopCommand(fromFileManager ? file : QString());
    QVERIFY2(command.size() >= 2 && command.takeFirst() == u"vorbany"_s, qPrintable(command.join(u' ')));
    QVERIFY2(!command.join(u' ').contains(u'%'), qPrintable(command.join(u' ')));
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment(home.path()));
    process.setWorkingDirectory(home.path());
    process.start(QStringLiteral(VORBANY), command);
    QVERIFY(process.waitForStarted());
    const auto stop = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished();
    });
    const QString opened = fromFileManager ? file : own;
    QTRY_VERIFY_WITH_TIMEOUT(OpenFiles(process.processId()).contains(opened), StartBoundMs);
    const QStringList open = OpenFiles(process.processId());
    ::kill(process.processId(), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(!open.contains(fromFileManager ? own : file), qPrintable(open.join(u", "_s)));
    QCOMPARE(QFile::exists(own), !fromFileManager);
}

void TestProgram::qtOptionsAreQts_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("-style fusion") << QStringList{u"-style"_s, u"fusion"_s};
    QTest::newRow("-style=fusion") << QStringList{u"-style=fusion"_s};
    QTest::newRow("-platform offscreen") << QStringList{u"-platform"_s, u"offscreen"_s};
    QTest::newRow("-reverse") << QStringList{u"-reverse"_s};
    QTest::newRow("-reverse before --") << QStringList{u"-reverse"_s, u"--"_s};
}

// Qt's own options beside a register: Qt takes them, neither they nor
// their values are taken for registers, and the register named opens.
void TestProgram::qtOptionsAreQts()
{
    QFETCH(QStringList, options);
    QTemporaryDir home;
    const QString file = home.filePath(u"a.mdb"_s);
    QVERIFY(MakeRegisterIfMissing(file));
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment(home.path()));
    process.setWorkingDirectory(home.path());
    process.start(QStringLiteral(VORBANY), options + QStringList{u"a.mdb"_s});
    QVERIFY(process.waitForStarted());
    const auto stop = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished();
    });
    QTRY_VERIFY2_WITH_TIMEOUT(OpenFiles(process.processId()).contains(file),
                              process.readAllStandardError().constData(), StartBoundMs);
    ::kill(process.processId(), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestProgram::namesAfterDashesAreRegisters_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("-reverse") << u"-reverse"_s;
    QTest::newRow("-style=fusion") << u"-style=fusion"_s;
}

// A register named like one of Qt's options, after "--": that register
// opens, not the user's own one, and Qt never takes the name for itself.
void TestProgram::namesAfterDashesAreRegisters()
{
    QFETCH(QString, name);
    QTemporaryDir home;
    const QString file = home.filePath(name);
    QVERIFY(MakeRegisterIfMissing(file));
    const QString own = home.filePath(u".local/share/vorbany/Vorbany.mdb"_s);
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment(home.path()));
    process.setWorkingDirectory(home.path());
    process.start(QStringLiteral(VORBANY), {u"--user-register"_s, u"--"_s, name});
    QVERIFY(process.waitForStarted());
    const auto stop = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(OpenFiles(process.processId()).contains(file), StartBoundMs);
    ::kill(process.processId(), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!QFile::exists(own));
}

void TestProgram::signalStoresThePendingRecord_data()
{
    // clang-format off
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("reason");
    // The register refuses a customer without a name.
    const QStringList kept{u"Novák Jan"_s, u"Černá Eva"_s};
    QTest::newRow("SIGTERM") << int(SIGTERM) << u"Nováková Jana"_s << 0 << QStringList{u"Nováková Jana"_s, u"Černá Eva"_s} << QString();
    QTest::newRow("SIGHUP") << int(SIGHUP) << u"Novák Josef"_s << 0 << QStringList{u"Novák Josef"_s, u"Černá Eva"_s} << QString();
    QTest::newRow("SIGINT") << int(SIGINT) << u"Novák Jakub"_s << 0 << QStringList{u"Novák Jakub"_s, u"Černá Eva"_s} << QString();
    QTest::newRow("SIGTERM, refused") << int(SIGTERM) << QString() << 1 << kept << u"CHECK constraint failed"_s;
    // clang-format on
}

void TestProgram::signalStoresThePendingRecord()
{
    QFETCH(int, signal);
    QFETCH(QString, typed);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stored);
    QFETCH(QString, reason);

    RegisterFixture reg;
    const QString path = makeRegister(reg);

    QProcess process;
    process.setProcessEnvironment(ChildEnvironment({}));
    process.start(QStringLiteral(PENDING_EDIT), {path, typed});
    QVERIFY(process.waitForStarted());
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("pending"),
                              qPrintable(out + process.readAllStandardError()), 10000);
    // Still pending: nothing stored before the signal.
    QCOMPARE(Names(path), (QStringList{u"Novák Jan"_s, u"Černá Eva"_s}));

    ::kill(process.processId(), signal);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(Names(path), stored);
    if (reason.isEmpty())
        QVERIFY2(!err.contains(u"not stored"_s), qPrintable(err));
    else
        QVERIFY2(err.contains(u"not stored"_s) && err.contains(reason), qPrintable(err));
}

// Qt ends the program itself when the X server goes; the pending record is
// stored on the way out.
void TestProgram::lostDisplayStoresThePendingRecord()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
        QSKIP("Xvfb is not installed (package xvfb, scripts/install-deps --dev)");
    QProcess xvfb;
    xvfb.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1024x768x24"_s, u"-nolisten"_s, u"tcp"_s});
    QVERIFY(xvfb.waitForStarted());
    QByteArray display;
    QTRY_VERIFY_WITH_TIMEOUT((display += xvfb.readAllStandardOutput()).endsWith('\n'), 10000);

    RegisterFixture reg;
    const QString path = makeRegister(reg);
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment({}, u':' + QString::fromLatin1(display.trimmed())));
    process.start(QStringLiteral(PENDING_EDIT), {path, u"Nováková Jana"_s});
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("pending"),
                              qPrintable(out + process.readAllStandardError()), 10000);

    xvfb.kill();
    QVERIFY(xvfb.waitForFinished(10000));
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Names(path), (QStringList{u"Nováková Jana"_s, u"Černá Eva"_s}));
}

// What the program runs while a call waits for the register's server:
// events other than the user's are handled, and a signal gives the call up
// without being delivered yet (storing the pending record from inside the
// call would re-enter it); it is delivered once the call has returned. A
// signal that comes while the program is already ending is passed over.
void TestProgram::endSignalsWhileServerWaits()
{
    TEndSignals endSignals;
    QList<int> received;
    connect(&endSignals, &TEndSignals::received, this, [&](int signal) { received << signal; });
    bool timerRan = false;
    QTimer::singleShot(0, this, [&] { timerRan = true; });
    QVERIFY(endSignals.WhileServerWaits());
    QVERIFY(timerRan);

    QCOMPARE(::raise(SIGTERM), 0);
    QVERIFY(!endSignals.WhileServerWaits());
    QVERIFY(!endSignals.WhileServerWaits());
    QCOMPARE(received, QList<int>());
    QCoreApplication::processEvents();
    QCOMPARE(received, QList<int>{SIGTERM});

    QCOMPARE(::raise(SIGHUP), 0);
    QVERIFY(endSignals.WhileServerWaits());
    QCoreApplication::processEvents();
    QCOMPARE(received, QList<int>{SIGTERM});
}

// The program on a server register leaves a row another workstation holds
// locked: the post waits, and SIGTERM gives it up at once (nothing of it
// on the server) instead of after the lock timeout; the program then ends
// as it does on a signal, storing the record once the lock is gone.
void TestProgram::signalGivesUpServerWait()
{
    if (!RegisterFixture::server())
        QSKIP("a register on a server only");
    RegisterFixture reg;
    reg.createRegister();
    reg.addRecords({RegisterField::Name}, {{u"Novák Jan"_s}, {u"Černá Eva"_s}});
    const auto other = reg.other();
    other->Begin(TEngine::TTransaction::Write);
    other->Execute(Sql(u"UPDATE \"Vorbany\" SET {Address} = 'Brno' WHERE \"ID\" = 1"));
    bool holding = true;
    const auto release = qScopeGuard([&] {
        if (holding)
            other->Rollback();
    });

    QProcess process;
    process.setProcessEnvironment(ChildEnvironment({}));
    process.start(QStringLiteral(PENDING_EDIT), {reg.dataSource(), u"Nováková Jana"_s, u"post"_s});
    QVERIFY(process.waitForStarted());
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("posting\n"),
                              qPrintable(out + process.readAllStandardError()), 10000);
    // Signalled once the post waits for the lock, which it does for 3 s.
    const QString waiting = u"SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                            "AND application_name = 'vorbany'"_s;
    QTRY_VERIFY_WITH_TIMEOUT(reg.column(waiting) == QStringList{u"1"_s}, 2500);
    ::kill(process.processId(), SIGTERM);
    QTRY_VERIFY2_WITH_TIMEOUT((out += process.readAllStandardOutput()).count('\n') > 2,
                              qPrintable(out + process.readAllStandardError()), 10000);
    QCOMPARE(out, "pending\nposting\nStopped while waiting for the register's server; nothing was changed\n");
    QCOMPARE(reg.column(Sql(u"SELECT {Name} FROM \"Vorbany\" WHERE \"ID\" = 1")), QStringList{u"Novák Jan"_s});

    other->Commit();
    holding = false;
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(!err.contains("not stored"), err.constData());
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(reg.column(Sql(u"SELECT {Name} || ' ' || {Address} FROM \"Vorbany\" WHERE \"ID\" = 1")),
             QStringList{u"Nováková Jana Brno"_s});
}

// The server's process of the program's connection stops answering, frozen
// rather than gone, in the middle of a post: a SIGTERM still ends the
// program within seconds, the post is reported as stopped and the record
// as not stored, and nothing is sent to the server again.
void TestProgram::signalEndsWaitOnFrozenServer()
{
    if (!RegisterFixture::server())
        QSKIP("a register on a server only");
    RegisterFixture reg;
    reg.createRegister();
    reg.addRecords({RegisterField::Name}, {{u"Novák Jan"_s}, {u"Černá Eva"_s}});

    QProcess process;
    process.setProcessEnvironment(ChildEnvironment({}));
    process.start(QStringLiteral(PENDING_EDIT), {reg.dataSource(), u"Nováková Jana"_s, u"post-when-told"_s});
    QVERIFY(process.waitForStarted());
    const auto stop = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished();
    });
    QByteArray out;
    // A loaded machine takes a while to start a Qt program and reach the server.
    QTRY_VERIFY2_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("backend "),
                              qPrintable(out + process.readAllStandardError()), 30000);
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).endsWith('\n'), 5000);
    // The test's own cluster's process, serving only this connection.
    const qint64 backend = out.mid(out.indexOf("backend ") + 8).trimmed().toLongLong();
    QVERIFY2(backend > 0, out.constData());
    QCOMPARE(::kill(pid_t(backend), SIGSTOP), 0);
    const auto thaw = qScopeGuard([backend] { ::kill(pid_t(backend), SIGCONT); });

    process.write("\n");
    QTRY_VERIFY2_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("posting\n"),
                              qPrintable(out + process.readAllStandardError()), 10000);
    ::kill(process.processId(), SIGTERM);
    QVERIFY2(process.waitForFinished(20000), (out + process.readAllStandardOutput()).constData());
    out += process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains("vorbany: ended by SIGTERM; the record being edited was not stored: Stopped while waiting "
                          "for the register's server, which did not answer even to the stop; the connection was "
                          "dropped"),
             (out + err).constData());
    QCOMPARE(reg.column(Sql(u"SELECT {Name} FROM \"Vorbany\" WHERE \"ID\" = 1")), QStringList{u"Novák Jan"_s});
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
