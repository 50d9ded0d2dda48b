// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin and the paths it is given: names that look like SQLite URIs
// are file names, what is not a regular file is refused before anything
// reads or writes it, a CSV may come through a pipe, and failures say what
// the system said.

#include "AdminTest.h"
#include "FieldSql.h"

#include <QTemporaryDir>

#include <cstring>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Gives vorbany-admin awkward paths and often compares the folder before and after, so that a
// stray or half-written file shows. Helpers make FIFOs, directories and sockets, count a
// register's customers by SQL, and run the tool as an unprivileged user. Ordinary runs go through
// RunAdmin; where a test must feed a pipe, redirect the output or change the user, a QProcess is
// started directly once SetUpAdmin has prepared it. OneCustomer is the CSV that several tests
// import: it has no ID and no inspection date, so its customer is due on any day.
const QByteArray OneCustomer = "Příjmení a jméno:,Adresa:\r\nNovák Jan,Zlín 5\r\n";

// Opens the database itself instead of asking the tool, so the count does not rest on the tool's
// own reading.
qint64 Customers(const QString &path)
{
    Reader reader(path);
    return reader.Value(u"SELECT count(*) FROM Vorbany"_s).toLongLong();
}

// Something at `path` that is not a regular file.
bool MakeOdd(const QString &kind, const QString &path)
{
    // The system calls below take the name in the file system's encoding, as a NUL-terminated
    // string.
    const QByteArray name = QFile::encodeName(path);
    if (kind == u"FIFO"_s)
        return mkfifo(name.constData(), 0600) == 0;
    if (kind == u"directory"_s)
        return QDir().mkdir(path);
    // Binding a Unix socket is what creates its file; nothing has to listen on it.
    if (kind == u"socket"_s) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed, so that the path copied in below is followed by a NUL.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The name must leave room for that NUL: where sun_path has 108 bytes, a name of 107 fits
        // and one of 108 is refused.
        if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        close(fd); // the socket file stays
        return bound;
    }
    // An unknown kind fails, so a misspelt one in a data row stops the test instead of leaving the
    // path empty.
    return false;
}

// Runs the tool as `nobody` when the test runs as root, whom permissions do
// not stop; exit status 125 when it could not become nobody. The tool runs
// from a copy in `dir`, which nobody may enter: the build tree may lie in
// a folder only its owner can (a fresh clone in a private temporary folder).
Outcome RunAdminUnprivileged(const QString &dir, const QStringList &args, const QMap<QString, QString> &env)
{
    // The copy is made once per folder and used again by later calls. If copying fails, a default
    // Outcome is returned and nothing is run.
    const QString tool = QDir(dir).filePath(u"vorbany-admin"_s);
    if (!QFile::exists(tool)) {
        if (!QFile::copy(QStringLiteral(VORBANY_ADMIN), tool))
            return {};
        // Everyone may read and run the copy, since the user the tool changes to does not own it.
        QFile::setPermissions(tool,
                              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                  | QFile::ExeOther);
    }
    QProcess process;
    SetUpAdmin(process, dir, env);
    // Runs in the child between fork and exec. The groups go first and the user last, because
    // after setuid the process no longer has the right to change its groups. _exit ends the child
    // without running the exit handlers or flushing the buffers it copied from the test. Without
    // root nothing is changed, as permissions bind that user already.
    process.setChildProcessModifier([] {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
    });
    process.start(tool, args);
    return OutcomeOf(process);
}

} // namespace

class TestAdminFiles : public QObject
{
    Q_OBJECT

private slots:
    void uriLikeNamesAreFileNames_data();
    void uriLikeNamesAreFileNames();
    void readsRegisterNamedLikeUri();
    void refusesWhatIsNotAFile_data();
    void refusesWhatIsNotAFile();
    void importsFromPipe_data();
    void importsFromPipe();
    void errorsNameSystemReason();
    void longestFileNames_data();
    void longestFileNames();
    void readsRegisterInUnwritableFolder_data();
    void readsRegisterInUnwritableFolder();
};

void TestAdminFiles::uriLikeNamesAreFileNames_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("made");
    QTest::addColumn<qint64>("customers"); // -1: not a register

    // Taken as a URI, this name would make x.db.
    QTest::newRow("create") << QStringList{u"create"_s, u"file:x.db"_s} << u"file:x.db"_s << qint64(0);
    // Taken as a URI, this name would open a database in memory and leave no file. The test wants
    // a file whose name includes the question mark and what follows.
    QTest::newRow("create, memory option") << QStringList{u"create"_s, u"file:x.db?mode=memory"_s}
                                           << u"file:x.db?mode=memory"_s << qint64(0);
    // Taken as a URI, the target would be other.db, the demo register with two customers; as a
    // file name it is a new register with one.
    QTest::newRow("import over another register")
        << QStringList{u"import"_s, u"ok.csv"_s, u"file:other.db"_s} << u"file:other.db"_s << qint64(1);
    QTest::newRow("import, memory option")
        << QStringList{u"import"_s, u"ok.csv"_s, u"file:m.mdb?mode=memory"_s} << u"file:m.mdb?mode=memory"_s << qint64(1);
    QTest::newRow("export") << QStringList{u"export"_s, u"other.db"_s, u"file:out.csv"_s} << u"file:out.csv"_s << qint64(-1);
    // Here the target looks like a URI for the very register being exported.
    QTest::newRow("export, excel") << QStringList{u"export"_s, u"--excel"_s, u"other.db"_s, u"file:other.db"_s}
                                   << u"file:other.db"_s << qint64(-1);
    // clang-format on
}

void TestAdminFiles::uriLikeNamesAreFileNames()
{
    QFETCH(QStringList, args);
    QFETCH(QString, made);
    QFETCH(qint64, customers);
    QTemporaryDir dir;
    QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"2"_s, u"other.db"_s}).exitCode, 0);
    QVERIFY(WriteAll(dir.filePath(u"ok.csv"_s), OneCustomer));
    // other.db is what a URI reading of file:other.db would reach, so its bytes are kept to show
    // later that it was not touched.
    const QByteArray other = ReadAll(dir.filePath(u"other.db"_s));
    const QStringList before = Entries(dir.path());

    const Outcome outcome = RunAdmin(dir.path(), args);
    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
    QVERIFY2(outcome.out.contains(made.toUtf8()), outcome.out.constData());
    // One new entry under the literal name, and nothing else, also rules out journals and
    // temporary files left behind. The name is appended at the end, so the list is sorted to match
    // Entries.
    QStringList expected = before + QStringList{made};
    expected.sort();
    QCOMPARE(Entries(dir.path()), expected);
    QCOMPARE(ReadAll(dir.filePath(u"other.db"_s)), other);
    // A register is counted by SQL; -1 marks a CSV, which is searched for its heading instead.
    if (customers >= 0)
        QCOMPARE(Customers(dir.filePath(made)), customers);
    else
        QVERIFY(ReadAll(dir.filePath(made)).contains("Příjmení a jméno:"));
}

void TestAdminFiles::readsRegisterNamedLikeUri()
{
    // x.db with two demo customers and file:x.db with one lie side by side, so the number exported
    // tells which of them was opened.
    QTemporaryDir dir;
    QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"2"_s, u"x.db"_s}).exitCode, 0);
    QVERIFY(WriteAll(dir.filePath(u"ok.csv"_s), OneCustomer));
    QCOMPARE(RunAdmin(dir.path(), {u"import"_s, u"ok.csv"_s, u"file:x.db"_s}).exitCode, 0);

    const Outcome exported = RunAdmin(dir.path(), {u"export"_s, u"file:x.db"_s, u"out.csv"_s});
    QCOMPARE(exported.err, QByteArray());
    QCOMPARE(exported.out, QByteArray("Exported 1 customer to out.csv.\n"));
    // No VORBANY_TODAY is needed, because never inspected does not depend on the day.
    const Outcome due = RunAdmin(dir.path(), {u"due"_s, u"file:x.db"_s});
    // The one customer of file:x.db, not those of x.db, has no inspection date.
    QCOMPARE(due.err, QByteArray());
    QCOMPARE(due.out, QByteArray("dosud bez kontroly\tNovák Jan\t\t\n"));
    QCOMPARE(due.exitCode, 0);
}

void TestAdminFiles::refusesWhatIsNotAFile_data()
{
    // clang-format off
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("args"); // ODD stands for the odd file
    QTest::addColumn<QString>("message");  // likewise

    // Four kinds in six roles, less the FIFO as an import source, make 23 rows. The message
    // follows the role: a source is "not a register file" or "not a file to import", while a
    // target "already exists" and is not overwritten.
    for (const QString &kind : {u"FIFO"_s, u"directory"_s, u"socket"_s, u"character device"_s}) {
        const QString what = u"a "_s + kind;
        const auto row = [&](const QString &role) { return (kind + u", "_s + role).toUtf8(); };
        QTest::newRow(row(u"due"_s)) << kind << QStringList{u"due"_s, u"ODD"_s} << u"ODD is "_s + what + u", not a register file"_s;
        QTest::newRow(row(u"export source"_s)) << kind << QStringList{u"export"_s, u"ODD"_s, u"out.csv"_s}
                                                << u"ODD is "_s + what + u", not a register file"_s;
        QTest::newRow(row(u"export target"_s)) << kind << QStringList{u"export"_s, u"reg.mdb"_s, u"ODD"_s}
                                                << u"ODD already exists and is "_s + what + u"; not overwriting it"_s;
        QTest::newRow(row(u"create"_s)) << kind << QStringList{u"create"_s, u"ODD"_s}
                                         << u"ODD already exists and is "_s + what + u"; not overwriting it"_s;
        QTest::newRow(row(u"import target"_s)) << kind << QStringList{u"import"_s, u"ok.csv"_s, u"ODD"_s}
                                                << u"ODD already exists and is "_s + what + u"; not overwriting it"_s;
        if (kind != u"FIFO"_s) // a FIFO is a source import reads
            QTest::newRow(row(u"import source"_s)) << kind << QStringList{u"import"_s, u"ODD"_s, u"new.mdb"_s}
                                                    << u"ODD is "_s + what + u", not a file to import"_s;
    }
    // clang-format on
}

// Opening a FIFO with nobody at its other end can block, so the tool has to look at the file's
// type first; a refusal after opening might never come.
void TestAdminFiles::refusesWhatIsNotAFile()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"2"_s, u"reg.mdb"_s}).exitCode, 0);
    QVERIFY(WriteAll(dir.filePath(u"ok.csv"_s), OneCustomer));
    QString odd = dir.filePath(u"odd"_s);
    // Making a device node takes special rights, so the system's own /dev/null is used. It lies
    // outside the test's folder.
    if (kind == u"character device"_s)
        odd = u"/dev/null"_s;
    else
        QVERIFY2(MakeOdd(kind, odd), qPrintable(odd));
    // The placeholder becomes a full path in both the arguments and the message, which covers
    // /dev/null as well as the files in the folder.
    args.replaceInStrings(u"ODD"_s, odd);
    message.replace(u"ODD"_s, odd);
    const QStringList before = Entries(dir.path());

    const Outcome outcome = RunAdmin(dir.path(), args);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err) && QString::fromUtf8(outcome.err).contains(message), outcome.err.constData());
    QCOMPARE(outcome.out, QByteArray());
    // A refused command must leave no out.csv or new.mdb, and must not remove the odd file either.
    QCOMPARE(Entries(dir.path()), before);
}

void TestAdminFiles::importsFromPipe_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("standard input") << u"/dev/stdin"_s;
    QTest::newRow("FIFO") << u"in.fifo"_s;
}

void TestAdminFiles::importsFromPipe()
{
    QFETCH(QString, source);
    QTemporaryDir dir;
    // Windows-1250 and semicolons, longer than a pipe holds at once, with
    // the one byte that tells the encoding at the very end.
    QByteArray csv = "Adresa:;Kontakt:\r\n";
    // This comes to about 118 kB, where a Linux pipe holds 64 KiB by default, so the tool has to
    // keep reading while the test writes.
    for (int i = 0; i < 5000; ++i)
        csv += "Zlin " + QByteArray::number(i) + ";777 000 " + QByteArray::number(i) + "\r\n";
    // 0xED is í in Windows-1250, but followed by n it is not valid UTF-8. Everything before it is
    // plain ASCII and fits both encodings.
    csv += "Zl\xEDn;603\r\n";
    // The FIFO has to exist before the tool starts, or the tool would find no such file.
    if (source != u"/dev/stdin"_s)
        QVERIFY(mkfifo(QFile::encodeName(dir.filePath(source)).constData(), 0600) == 0);

    // RunAdmin is not used here, since the data must be fed in while the tool is running.
    QProcess process;
    SetUpAdmin(process, dir.path());
    process.start(QStringLiteral(VORBANY_ADMIN), {u"import"_s, source, u"new.mdb"_s});
    QVERIFY(process.waitForStarted());
    if (source == u"/dev/stdin"_s) {
        process.write(csv);
        // Ends the input once the written data has gone out; otherwise the tool would go on
        // waiting for more.
        process.closeWriteChannel();
    } else {
        QFile fifo(dir.filePath(source)); // opens once the tool has opened it
        QVERIFY(fifo.open(QIODevice::WriteOnly));
        QCOMPARE(fifo.write(csv), csv.size());
        // Closing flushes what QFile still buffers and gives the tool its end of file.
        fifo.close();
    }
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.readAllStandardOutput(), QByteArray("Imported 5001 customers into new.mdb.\n"));

    Reader reader(dir.filePath(u"new.mdb"_s));
    QCOMPARE(reader.Value(u"SELECT count(*) FROM Vorbany"_s).toInt(), 5001);
    // The CSV has no ID column, so the records are numbered in file order and 5001 is the last
    // line, the one with the accented letter.
    QCOMPARE(reader.Value(Sql(u"SELECT {Address} FROM Vorbany WHERE ID = 5001")).toString(), u"Zlín"_s);
}

void TestAdminFiles::errorsNameSystemReason()
{
    QTemporaryDir dir;
    // With 2000 customers the CSV outgrows the limit set for the export further down.
    QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"2000"_s, u"reg.mdb"_s}).exitCode, 0);

    QProcess process;
    // By 2099 the demo inspections are long past, so the list has something to write.
    SetUpAdmin(process, dir.path(), {{u"VORBANY_TODAY"_s, u"2099-01-01"_s}});
    // Writes to /dev/full fail with ENOSPC, which gives the error of a full disk without filling
    // one. Redirecting the output is also why the process is set up directly here.
    process.setStandardOutputFile(u"/dev/full"_s);
    process.start(QStringLiteral(VORBANY_ADMIN), {u"due"_s, u"reg.mdb"_s});
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(err, QByteArray("vorbany-admin: cannot write the list to the standard output: No space left on device\n"));

    const QStringList before = Entries(dir.path());
    // The export runs into the file size limit, and the unfinished out.csv must be gone
    // afterwards.
    const Outcome outcome = RunAdminLimited(dir.path(), {u"export"_s, u"reg.mdb"_s, u"out.csv"_s}, 40);
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(outcome.err, QByteArray("vorbany-admin: cannot write out.csv: File too large\n"));
    QCOMPARE(Entries(dir.path()), before);
}

// Linux file systems commonly allow 255 bytes in a name. 248 fits, while 248 + 11 for .tmp-XXXXXX
// makes 259 and 248 + 8 for -journal makes 256, both too long.
void TestAdminFiles::longestFileNames_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("made");

    // 248 bytes: a name the file system takes, that a temporary name made
    // by adding to it (".tmp-XXXXXX", "-journal") would not.
    const QString mdb = QString(244, u'r') + u".mdb"_s;
    const QString csv = QString(244, u'c') + u".csv"_s;
    QTest::newRow("create") << QStringList{u"create"_s, mdb} << mdb;
    QTest::newRow("create --demo") << QStringList{u"create"_s, u"--demo"_s, u"3"_s, mdb} << mdb;
    QTest::newRow("import") << QStringList{u"import"_s, u"ok.csv"_s, mdb} << mdb;
    QTest::newRow("export") << QStringList{u"export"_s, u"reg.mdb"_s, csv} << csv;
    QTest::newRow("export --excel") << QStringList{u"export"_s, u"--excel"_s, u"reg.mdb"_s, csv} << csv;
}

void TestAdminFiles::longestFileNames()
{
    QFETCH(QStringList, args);
    QFETCH(QString, made);
    // The limit counts encoded bytes, not characters. These names are ASCII, so 244 + 4 gives 248.
    QCOMPARE(QFile::encodeName(made).size(), 248);
    QTemporaryDir dir;
    QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"2"_s, u"reg.mdb"_s}).exitCode, 0);
    QVERIFY(WriteAll(dir.filePath(u"ok.csv"_s), OneCustomer));
    const QStringList before = Entries(dir.path());

    const Outcome outcome = RunAdmin(dir.path(), args);
    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
    // Whatever shorter name the tool may use while it works must not remain beside the result.
    QStringList expected = before + QStringList{made};
    expected.sort();
    QCOMPARE(Entries(dir.path()), expected);
    if (made.endsWith(u".mdb"_s))
        QVERIFY(Customers(dir.filePath(made)) >= 0);
    else
        QVERIFY(ReadAll(dir.filePath(made)).contains("Příjmení a jméno:"));
}

void TestAdminFiles::readsRegisterInUnwritableFolder_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("command");
    // Two journal modes and two commands make four rows. The wal setting stays in the database
    // file, and SQLite normally wants a -shm file beside such a database even for reading.
    for (const QString &journal : {u"delete"_s, u"wal"_s}) {
        for (const QString &command : {u"due"_s, u"export"_s})
            QTest::addRow("%s, %s", qPrintable(journal), qPrintable(command)) << journal << command;
    }
}

// A register in a folder the user may not write, read by that user: the
// engine cannot journal beside it, nor make the index of a write-ahead
// log, yet reading it needs neither.
void TestAdminFiles::readsRegisterInUnwritableFolder()
{
    QFETCH(QString, journal);
    QFETCH(QString, command);
    // dir holds the folder that is made read-only; out is the tool's working folder, for its copy
    // and its CSV.
    QTemporaryDir dir, out;
    const QString folder = dir.filePath(u"ro"_s);
    QVERIFY(QDir().mkdir(folder));
    // clang-format off
    QVERIFY(MakeRegisterWith(folder, u"Vorbany.mdb"_s, {
        {{u"ID"_s, 1}, {u"Příjmení a jméno:"_s, u"Novák Jan"_s}, {u"Datum kontroly:"_s, u"03/15/2026"_s}},
    }));
    // clang-format on
    const QString path = QDir(folder).filePath(u"Vorbany.mdb"_s);
    {
        Reader writer(path, false);
        QCOMPARE(writer.Value(u"PRAGMA journal_mode = "_s + journal).toString(), journal);
    }
    QCOMPARE(Entries(folder), QStringList{u"Vorbany.mdb"_s});
    const QByteArray before = ReadAll(path);

    // On a folder the execute right is the right to enter it, so it is kept when writing is taken
    // away.
    const auto all
        = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // QTemporaryDir makes its folder for the owner alone, so without this another user could not
    // reach ro inside it.
    QVERIFY(QFile::setPermissions(dir.path(), all));
    QVERIFY(QFile::setPermissions(folder, all));
    // The file itself may be written; only its folder may not.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | writable));
    // Open to everyone, since the tool writes out.csv here under another user.
    QVERIFY(QFile::setPermissions(out.path(), all | writable));
    // Gives the owner write access back so that QTemporaryDir can delete the tree. Declared after
    // dir, the guard runs before dir's destructor, also when a failed check or a skip returns
    // early.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder, all | QFile::WriteOwner);
        QFile::setPermissions(dir.path(), all | QFile::WriteOwner);
    });

    const QString csv = QDir(out.path()).filePath(u"out.csv"_s);
    const QStringList args = command == u"due"_s ? QStringList{u"due"_s, path} : QStringList{u"export"_s, path, csv};
    // 03/15/2026 is 12 months before this day to the day, hence the 12 in the line expected from
    // due.
    const Outcome outcome = RunAdminUnprivileged(out.path(), args, {{u"VORBANY_TODAY"_s, u"2027-03-15"_s}});
    // If root could not give up its rights, the result would say nothing about permissions, so the
    // row is skipped instead of passed.
    if (outcome.exitCode == 125)
        QSKIP("permissions do not bind the tool here (root could not act as nobody)");
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    if (command == u"due"_s)
        QCOMPARE(outcome.out, QByteArray("12\tNovák Jan\t\t\n"));
    else
        QVERIFY(ReadAll(csv).contains("\r\n1,Novák Jan,"));
    // The file itself was writable, so unchanged bytes show that reading did not write to it. The
    // single entry below shows that no journal, log or index was left beside it.
    QCOMPARE(ReadAll(path), before);
    QCOMPARE(Entries(folder), QStringList{u"Vorbany.mdb"_s});
}

QTEST_GUILESS_MAIN(TestAdminFiles)
#include "tst_admin_files.moc"
