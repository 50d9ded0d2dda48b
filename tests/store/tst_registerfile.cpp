// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldNames.h"
#include "FieldSql.h"
#include "PipeRelease.h"
#include "RegisterFixture.h"

#include "AccessFile.h"
#include "Errors.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString Name = RegisterField::Name.toString();

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

enum Kind { Pipe, Folder, Socket, Device };
enum Change { Replaced, Deleted, CopiedOver, CopiedOverWhileRead };

// Acts as nobody while it lives when run as root, whom permissions do not
// stop; Acting() says whether permissions now bind this process.
class Unprivileged
{
public:
    Unprivileged()
        : m_switched(geteuid() == 0 && setegid(65534) == 0 && seteuid(65534) == 0)
    {
    }
    ~Unprivileged()
    {
        // Tests going on as nobody would fail for reasons not their own, or
        // pass where they should not: better to stop here.
        if (m_switched && (seteuid(0) != 0 || setegid(0) != 0))
            qFatal("cannot act as root again after acting as nobody");
    }
    bool Acting() const { return geteuid() != 0; }

private:
    bool m_switched;
};

} // namespace

// The register is a file, and stays the file the program opened.
class TestRegisterFile : public QObject
{
    Q_OBJECT

private slots:
    void notAFile_data();
    void notAFile();
    void replacedOrDeleted_data();
    void replacedOrDeleted();
    void writesAfterChangingDirectory();
    void unwritableFolderOpensReadOnly_data();
    void unwritableFolderOpensReadOnly();
};

void TestRegisterFile::notAFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("forReading"); // as the tools open a register
    QTest::addColumn<QString>("what");

    QTest::newRow("named pipe") << int(Pipe) << false << u"a named pipe (FIFO)"_s;
    QTest::newRow("named pipe, for reading") << int(Pipe) << true << u"a named pipe (FIFO)"_s;
    QTest::newRow("folder") << int(Folder) << false << u"a folder"_s;
    QTest::newRow("socket") << int(Socket) << false << u"a socket"_s;
    QTest::newRow("link to /dev/null") << int(Device) << false << u"a character device"_s;
}

// Refused before the engine sees it, with the same two reports as a missing
// file; a pipe must not keep the program waiting for a writer.
void TestRegisterFile::notAFile()
{
    QFETCH(int, kind);
    QFETCH(bool, forReading);
    QFETCH(QString, what);

    RegisterFixture f;
    const QString path = f.path();
    int socketFd = -1;
    switch (Kind(kind)) {
    case Pipe: QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); break;
    case Folder: QVERIFY(QDir(f.dir()).mkdir(u"Vorbany.mdb"_s)); break;
    case Socket: {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        break;
    }
    case Device: QVERIFY(QFile::link(u"/dev/null"_s, path)); break;
    }
    const auto closeSocket = qScopeGuard([&] {
        if (socketFd >= 0)
            ::close(socketFd);
    });

    TADOConnection connection;
    if (forReading)
        connection.Mode = cmRead;
    TADOTable table;
    table.setObjectName(u"ADOTable1"_s);
    table.SetConnection(&connection);
    const QString refusal = u"%1 is %2, not a register file; it was not opened"_s.arg(path, what);
    PipeRelease release(path);
    QCOMPARE(errorOf([&] { connection.Open(); }), refusal);
    QCOMPARE(errorOf([&] { table.Open(); }), refusal);
    QVERIFY2(!release.Stop(), "the open waited on the pipe");
    QVERIFY(!table.Active());
    QVERIFY(!connection.Connected());
    // Nor does the Access reader open it.
    PipeRelease releaseReader(path);
    QVERIFY(!IsAccessFile(path));
    QCOMPARE(errorOf([&] { TAccessFile access(path); }), u"cannot open %1: it is %2, not a file"_s.arg(path, what));
    QVERIFY2(!releaseReader.Stop(), "the Access reader waited on the pipe");
    QCOMPARE(entries(f.dir()), QStringList{u"Vorbany.mdb"_s});
}

void TestRegisterFile::replacedOrDeleted_data()
{
    QTest::addColumn<bool>("wal");
    QTest::addColumn<int>("change");

    for (const bool wal : {false, true}) {
        const char *journal = wal ? "WAL" : "rollback journal";
        QTest::addRow("%s, replaced by a backup", journal) << wal << int(Replaced);
        QTest::addRow("%s, deleted, then the backup restored", journal) << wal << int(Deleted);
        QTest::addRow("%s, the backup copied over it in place", journal) << wal << int(CopiedOver);
        QTest::addRow("%s, copied over while another program reads", journal) << wal << int(CopiedOverWhileRead);
    }
}

// A backup restored over the register while the program runs (or the
// register deleted) is never written by the program, not even through a
// write-ahead log left beside it that the next program would replay.
void TestRegisterFile::replacedOrDeleted()
{
    QFETCH(bool, wal);
    QFETCH(int, change);

    RegisterFixture f;
    f.createRegister();
    f.addNames({u"A"_s, u"B"_s});
    if (wal) // as another tool may have set it
        f.exec({u"PRAGMA journal_mode=WAL"_s});
    const QByteArray backup = contents(f.path());

    f.open();
    // Stored before the change: in WAL mode a log holds it at first.
    f.table->Append();
    f.table->FieldByName(Name)->SetAsString(u"C"_s);
    f.table->Post();
    QCOMPARE(f.scalar(u"PRAGMA journal_mode"_s).toString(), wal ? u"wal"_s : u"delete"_s);

    // Another program in the middle of reading it, as a backup tool may be.
    std::unique_ptr<TSqliteEngine> reader;
    if (Change(change) == CopiedOverWhileRead) {
        reader = std::make_unique<TSqliteEngine>(f.path(), true, 3000);
        reader->Begin(TEngine::TTransaction::Snapshot);
        reader->Prepare(u"SELECT count(*) FROM Vorbany"_s)->Run();
    }
    const QString restored = f.dir() + u"/backup.mdb"_s;
    switch (Change(change)) {
    case Replaced:
        writeFile(restored, backup);
        QCOMPARE(std::rename(QFile::encodeName(restored).constData(), QFile::encodeName(f.path()).constData()), 0);
        break;
    case Deleted: QVERIFY(QFile::remove(f.path())); break;
    case CopiedOver:
    case CopiedOverWhileRead: writeFile(f.path(), backup); break; // as cp does: the same file, new bytes
    }

    const QString refusal = u"The register file %1 has been replaced or deleted since it was opened; "
                            "nothing was stored"_s.arg(f.path());
    f.table->Append();
    f.table->FieldByName(Name)->SetAsString(u"D"_s);
    QCOMPARE(errorOf([&] { f.table->Post(); }), refusal);
    QCOMPARE(f.table->State(), dsInsert);
    QCOMPARE(f.table->FieldByName(Name)->AsString(), u"D"_s);
    QCOMPARE(errorOf([&] { f.table->First(); }), refusal);
    f.table->Cancel();
    f.table->First();
    f.table->Edit();
    f.table->FieldByName(Name)->SetAsString(u"E"_s);
    QCOMPARE(errorOf([&] { f.table->Post(); }), refusal);
    QCOMPARE(f.table->State(), dsEdit);
    f.table->Cancel();
    QCOMPARE(errorOf([&] { f.table->Delete(); }), refusal);
    QCOMPARE(f.table->RecordCount(), 3);
    reader.reset();

    if (Change(change) == Deleted)
        writeFile(f.path(), backup);
    QCOMPARE(contents(f.path()), backup);
    // The program ends, starts again, and another tool opens the file.
    f.table.reset();
    f.connection.reset();
    QCOMPARE(contents(f.path()), backup);
    f.open();
    QCOMPARE(f.walkNames(), QStringList({u"A"_s, u"B"_s}));
    f.table.reset();
    f.connection.reset();
    QCOMPARE(contents(f.path()), backup);
    QCOMPARE(f.scalar(Sql(u"SELECT group_concat({Name}) FROM Vorbany")).toString(), u"A,B"_s);
    QCOMPARE(f.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    QCOMPARE(contents(f.path()), backup);
    QCOMPARE(entries(f.dir()), QStringList{u"Vorbany.mdb"_s});
}

// The file is the one named at the open, wherever the process goes after.
void TestRegisterFile::writesAfterChangingDirectory()
{
    RegisterFixture f;
    f.createRegister();
    f.open();
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    f.table->Append();
    f.table->FieldByName(Name)->SetAsString(u"A"_s);
    f.table->Post();
    f.table->First();
    f.table->Delete();
    f.table->Append();
    f.table->FieldByName(Name)->SetAsString(u"B"_s);
    f.table->Post();
    QCOMPARE(f.scalar(Sql(u"SELECT group_concat({Name}) FROM Vorbany")).toString(), u"B"_s);
    QCOMPARE(entries(elsewhere.path()), QStringList());
}

// The engine journals beside the register: in a folder the user may not
// write, every change would be refused, so the register opens read-only
// as a read-only file does.
void TestRegisterFile::unwritableFolderOpensReadOnly_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("rollback journal") << u"delete"_s;
    // The log's index (-shm) cannot be made beside the file either.
    QTest::newRow("write-ahead log") << u"wal"_s;
}

void TestRegisterFile::unwritableFolderOpensReadOnly()
{
    QFETCH(QString, journal);
    RegisterFixture f;
    f.createRegister({u"PRAGMA journal_mode = "_s + journal});
    f.addNames({u"A"_s, u"B"_s});
    QCOMPARE(f.column(u"PRAGMA journal_mode"_s), QStringList{journal});
    QCOMPARE(entries(f.dir()), QStringList{u"Vorbany.mdb"_s});
    const QByteArray before = contents(f.path());
    const auto everyone = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(f.path(), everyone | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
    QFile::setPermissions(f.dir(), everyone | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const auto restore
        = qScopeGuard([&] { QFile::setPermissions(f.dir(), everyone | QFile::WriteOwner | QFile::ExeOwner); });
    {
        Unprivileged nobody;
        if (!nobody.Acting())
            QSKIP("permissions do not bind this process (root could not act as nobody)");
        // The file itself may be written; only the folder may not.
        const int fd = ::open(QFile::encodeName(f.path()).constData(), O_RDWR);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(::faccessat(AT_FDCWD, QFile::encodeName(f.dir()).constData(), W_OK, AT_EACCESS) != 0);

        f.open();
        QVERIFY(f.connection->ReadOnly());
        QVERIFY(!f.table->CanModify());
        QCOMPARE(f.walkNames(), QStringList({u"A"_s, u"B"_s}));
        checkRefusesChanges(*f.table);
        QCOMPARE(f.table->State(), dsBrowse);
        f.table.reset();
        f.connection.reset();
    }
    QCOMPARE(contents(f.path()), before);
    QCOMPARE(entries(f.dir()), QStringList{u"Vorbany.mdb"_s});
}

QTEST_GUILESS_MAIN(TestRegisterFile)
#include "tst_registerfile.moc"
