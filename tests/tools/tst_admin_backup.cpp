// SPDX-License-Identifier: GPL-3.0-or-later
// backup, restore and check on registers in use, as a user and a script
// would run them; with a test server, the same against its register.

#include "AdminTest.h"
#include "Connection.h"
#include "DailyBackup.h"
#include "FieldSql.h"
#include "FileSystem.h"
#include "PgEngine.h"
#include "RegisterFixture.h"
#include "RegisterName.h"
#include "SqliteEngine.h"
#include "Table.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// restoreInPlace compares the message of a refused Post with this text as a whole, so a change of
// a single word in the program's message has to be made here too.
const QString RowCannotBeLocated
    = u"Row cannot be located for updating. Some values may have been changed since it was last read."_s;

using Rows = QList<QStringList>;

// Every field of every record in ID order; "<null>" stands for no value.
// Opened for writing, as the program would, so that a writer killed in the
// middle leaves nothing the engine cannot roll back.
Rows recordsOf(const QString &registerName)
{
    // Held by the base class, so that one query below reads a server's register and a file alike.
    // A file is opened with false where integrityOf passes true: that one only looks, this one
    // must be able to roll back.
    std::unique_ptr<TEngine> engine;
    if (IsServerRegister(registerName))
        engine = std::make_unique<TPgEngine>(registerName, true);
    else
        engine = std::make_unique<TSqliteEngine>(registerName, false, 3000);
    // The columns follow the order of RegisterFields, so rows read from two registers, even one on
    // a server and one in a file, can be compared position by position. The names hold spaces and
    // colons and would not parse unquoted.
    QStringList columns;
    for (const TFieldDef &def : RegisterFields)
        columns << QuoteIdentifier(def.FieldName);
    // The tests compare rows by position and take the first n of them as "the first records
    // stored". Without ORDER BY the engine could return them in another order and both would mean
    // nothing.
    const auto select = engine->Prepare(u"SELECT "_s + columns.join(u", "_s) + u" FROM \"Vorbany\" ORDER BY \"ID\""_s);
    Rows rows;
    while (select->Step()) {
        QStringList row;
        // A missing value and an empty text must stay different here, or a copy that turned NULL
        // into '' would pass for equal. A field that really holds the text "<null>" would look the
        // same as a missing one.
        for (int i = 0; i < columns.size(); ++i)
            row << select->Value(i).value_or(u"<null>"_s);
        rows << row;
    }
    return rows;
}

// The first row is enough: SQLite answers a single row "ok" when it finds nothing wrong, and
// otherwise a row for each problem. A check that gives no row returns an empty string, which is
// not "ok" either, so the callers fail on it.
QString integrityOf(const QString &path)
{
    TSqliteEngine engine(path, true, 3000);
    const auto check = engine.Prepare(u"PRAGMA integrity_check"_s);
    return check->Step() ? check->Value(0).value_or(QString()) : QString();
}

// Waits until the writer has printed `lines` more IDs.
bool waitForIds(QProcess &writer, int lines)
{
    // Lines already buffered are taken before any waiting, since waitForReadyRead waits for new
    // data and would sit idle over lines that are there. A read that brings half a line counts
    // nothing; the loop goes round and waits for the rest.
    for (int seen = 0; seen < lines;) {
        if (writer.canReadLine()) {
            writer.readLine();
            ++seen;
        } else if (!writer.waitForReadyRead(30000)) {
            // No new output for 30 seconds, or the writer has ended. The limit holds for one wait,
            // not for the whole loop, so a slow but steady writer does not run into it.
            return false;
        }
    }
    return true;
}

// Waits until the writer has stored the record with ID `id` or a later one.
bool waitForId(QProcess &writer, qsizetype id)
{
    for (;;) {
        if (writer.canReadLine()) {
            // A line that is no number, such as "ready", converts to 0 and is passed over for any
            // positive `id`. Asking for `id` or more, not for `id` itself, also works when that
            // line was already read: with 42 gone, 43 ends the wait.
            if (writer.readLine().trimmed().toLongLong() >= id)
                return true;
        } else if (!writer.waitForReadyRead(30000)) {
            return false;
        }
    }
}

} // namespace

// Runs vorbany-admin on registers made afresh for each data row, then checks exit status, both
// output streams and what the register and its folder hold afterwards. RegisterFixture supplies a
// file or, with a test server, a register there; recordsOf reads either, so most checks are
// written once for both. The usual path is: make the register, note its state, run the tool,
// compare. States must be noted before the run, as the tool may change them.
class TestAdminBackup : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. It sets the date format of this process, not of the tool
    // it starts, which is why checkFindsEachProblem hands the tool a locale of its own.
    void initTestCase() { SetFormatSettings(czechSettings()); }

    void backupWhileAnotherProgramWrites_data();
    void backupWhileAnotherProgramWrites();
    void backupNeverOverwrites_data();
    void backupNeverOverwrites();
    void restoreInPlace_data();
    void restoreInPlace();
    void restoreRefusesWhatIsNoRegister_data();
    void restoreRefusesWhatIsNoRegister();
    void restoreRefusesWhatCheckFlags_data();
    void restoreRefusesWhatCheckFlags();
    void checkFindsEachProblem_data();
    void checkFindsEachProblem();
    void dailyBackupSharesTheRotation_data();
    void dailyBackupSharesTheRotation();
};

void TestAdminBackup::backupWhileAnotherProgramWrites_data()
{
    QTest::addColumn<bool>("wal");
    QTest::newRow("rollback journal") << false;
    if (!RegisterFixture::server())
        QTest::newRow("WAL") << true;
}

// The copy is the register at one moment: whole records, the first ones the
// writer stored and nothing after, though the writer went on meanwhile.
void TestAdminBackup::backupWhileAnotherProgramWrites()
{
    QFETCH(bool, wal);
    RegisterFixture f;
    f.createRegister();
    // These take IDs 1 and 2. With the 20 records awaited below, the copy must hold at least 22,
    // the lower limit checked at the end.
    f.addNames({u"A"_s, u"B"_s});
    if (wal)
        f.exec({u"PRAGMA journal_mode=WAL"_s});

    QProcess writer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A server's register is named to the writer through the environment. For a file nothing is
    // named: the writer is just started in the register's folder.
    if (RegisterFixture::server())
        env.insert(u"VORBANY_REGISTER"_s, f.dataSource());
    writer.setProcessEnvironment(env);
    writer.setWorkingDirectory(f.dir());
    writer.start(QStringLiteral(REGISTER_WRITER), {u"w"_s, u"0"_s});
    QVERIFY(writer.waitForStarted());
    // QVERIFY and QCOMPARE leave the function when they fail, which would pass by the kill further
    // down. Declared after the writer and the fixture, the guard also runs before either is
    // destroyed, so the writer is gone before its register is.
    const auto stop = qScopeGuard([&] {
        writer.kill();
        writer.waitForFinished();
    });
    QVERIFY(waitForIds(writer, 21)); // "ready" and 20 records

    const Outcome outcome = RunAdmin(f.dir(), {u"backup"_s, f.dataSource(), u"copy.mdb"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    const QString copy = f.dir() + u"/copy.mdb"_s;
    QCOMPARE(integrityOf(copy), u"ok"_s);
    // The number of records stands in for the last ID, as IDs run from 1 here. A copy of 30
    // records makes the next wait last until ID 50 or later, so the register is then sure to hold
    // more than the copy.
    const Rows backedUp = recordsOf(copy);
    // The writer goes on past the copy.
    QVERIFY(waitForId(writer, backedUp.size() + 20));
    // Stopped before the register is read again, so that the list to compare with no longer grows.
    writer.kill();
    writer.waitForFinished();

    const Rows now = recordsOf(f.server() ? f.dataSource() : f.path());
    // The upper limit matters as much as the lower: if the writer had stood still, a copy of
    // everything would match below and prove nothing about writing meanwhile.
    QVERIFY2(backedUp.size() >= 22 && backedUp.size() < now.size(), qPrintable(QString::number(backedUp.size())));
    // Comparing with a prefix finds a gap as well as a torn record: a copy lacking ID 17 would
    // have ID 18 in the 17th place, where the register has 17.
    QCOMPARE(backedUp, now.mid(0, backedUp.size()));
    QVERIFY(outcome.out.startsWith("Backed up " + QByteArray::number(backedUp.size()) + " customers of "));
    // A copy opens anywhere, without a log beside it.
    TSqliteEngine copyEngine(copy, true, 0);
    // WAL mode is kept in the database file itself, so a plain copy of a WAL register would carry
    // it along and want its log files again. "delete" is SQLite's ordinary rollback journal; the
    // "WAL" row is the one that puts this to the test.
    const auto mode = copyEngine.Prepare(u"PRAGMA journal_mode"_s);
    QVERIFY(mode->Step());
    QCOMPARE(mode->Value(0), std::optional<QString>(u"delete"_s));
}

void TestAdminBackup::backupNeverOverwrites_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a file") << u"file"_s;
    // The link's target does not exist, so a test for existence that follows links would call the
    // name free.
    QTest::newRow("a dangling link") << u"link"_s;
}

// An existing name ends the backup with an error, whatever stands under it, and leaves the folder
// as it was.
void TestAdminBackup::backupNeverOverwrites()
{
    QFETCH(QString, what);
    RegisterFixture f;
    f.createRegister();
    f.addNames({u"A"_s});
    const QString out = f.dir() + u"/copy.mdb"_s;
    if (what == u"file"_s)
        QVERIFY(WriteAll(out, "mine"));
    else
        QVERIFY(QFile::link(f.dir() + u"/nowhere"_s, out));
    // Taken with the obstacle in place. A half-made copy left behind would show as a new entry,
    // and so would "nowhere", had the tool written through the link.
    const QStringList before = Entries(f.dir());

    const Outcome outcome = RunAdmin(f.dir(), {u"backup"_s, f.dataSource(), u"copy.mdb"_s});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY(IsOneErrorLine(outcome.err));
    QVERIFY2(outcome.err.contains("copy.mdb already exists"), outcome.err.constData());
    QCOMPARE(Entries(f.dir()), before);
    if (what == u"file"_s)
        QCOMPARE(ReadAll(out), QByteArray("mine"));
}

void TestAdminBackup::restoreInPlace_data()
{
    QTest::addColumn<bool>("wal");
    QTest::newRow("rollback journal") << false;
    if (!RegisterFixture::server())
        QTest::newRow("WAL") << true;
}

// The backup's records come back into the same file, which programs that
// have it open see as changes made elsewhere: an edit of a record the
// backup does not have is refused, not lost silently nor written into
// another record.
void TestAdminBackup::restoreInPlace()
{
    QFETCH(bool, wal);
    RegisterFixture f;
    f.createRegister();
    f.addNames({u"A"_s, u"B"_s, u"C"_s});
    if (wal)
        f.exec({u"PRAGMA journal_mode=WAL"_s});
    QCOMPARE(RunAdmin(f.dir(), {u"backup"_s, f.dataSource(), u"copy.mdb"_s}).exitCode, 0);
    const Rows backedUp = recordsOf(f.dir() + u"/copy.mdb"_s);

    // The register now holds A, C and D (IDs 1, 3, 4) and the backup A, B and C. The restore thus
    // has to bring one record back and to take another away; just adding what is missing would not
    // pass.
    f.addNames({u"D"_s});
    f.exec({u"DELETE FROM \"Vorbany\" WHERE \"ID\" = 2"_s});
    // Shows later that the file was refilled and not exchanged for another under the same name.
    // Programs that have it open would otherwise go on with the old file and not see the restored
    // records.
    const std::optional<Fs::TFileIdentity> identity = Fs::FileIdentityOf(f.path());
    // The state the tool has to keep a copy of; after the restore it can no longer be read from
    // the register.
    const Rows replaced = recordsOf(f.server() ? f.dataSource() : f.path());

    // From here the fixture plays a program that has the register open, with an edit begun before
    // the restore and posted after it.
    f.open();
    f.table->First();
    f.table->Next();
    f.table->Next(); // D, which the backup does not have
    QCOMPARE(f.table->FieldByName(RegisterField::Name)->AsString(), u"D"_s);
    f.table->Edit();
    f.table->FieldByName(RegisterField::Name)->SetAsString(u"D changed"_s);

    // The backup comes first and the register second, the reverse of the order `backup` takes them
    // in.
    const Outcome outcome = RunAdmin(f.dir(), {u"restore"_s, u"copy.mdb"_s, f.dataSource()});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    const QList<QByteArray> lines = outcome.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].startsWith("Restored 3 customers from copy.mdb into "), outcome.out.constData());
    QCOMPARE(recordsOf(f.server() ? f.dataSource() : f.path()), backedUp);
    // What it replaced is kept beside the register (a server's in the
    // current folder), named by the moment, and the tool says where.
    const QRegularExpressionMatch kept
        = QRegularExpression(u"^Kept a copy of .+ as it was in (.+/Vorbany-pred-obnovou-"
                             "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{6}\\.mdb)\\.$"_s)
              .match(QString::fromUtf8(lines[0]));
    QVERIFY2(kept.hasMatch(), lines[0].constData());
    // The tool is expected to print the folder with symbolic links resolved, hence the canonical
    // path: the temporary folder may itself be reached through a link.
    QCOMPARE(QFileInfo(kept.captured(1)).absolutePath(), QFileInfo(f.dir()).canonicalFilePath());
    QCOMPARE(recordsOf(kept.captured(1)), replaced);
    if (!f.server()) {
        QCOMPARE(Fs::FileIdentityOf(f.path()), identity);
        QCOMPARE(integrityOf(f.path()), u"ok"_s);
    }

    // The record being edited had ID 4, which the restored register lacks, so the update finds no
    // row to change and must say so.
    QCOMPARE(errorOf([&] { f.table->Post(); }), RowCannotBeLocated);
    // The refused edit stays open with the text typed in, and it takes Cancel to give it up before
    // a record can be appended.
    QCOMPARE(f.table->State(), dsEdit);
    f.table->Cancel();
    // The program goes on, and a new record gets an ID never given before.
    f.table->Append();
    f.table->FieldByName(RegisterField::Name)->SetAsString(u"E"_s);
    f.table->Post();
    // The restored records end at ID 3, but D had been given 4. Counting on from the backup would
    // hand out 4 again, and a program still holding D could then write into a stranger's record.
    QCOMPARE(f.table->FieldByName(RegisterField::Id)->AsString(), u"5"_s);
    // Its next start shows the restored records.
    f.open();
    // B is back, and neither D nor "D changed" has come through.
    QCOMPARE(f.walkNames(), QStringList({u"A"_s, u"B"_s, u"C"_s, u"E"_s}));
}

void TestAdminBackup::restoreRefusesWhatIsNoRegister_data()
{
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<QStringList>("statements"); // make the backup a database
    QTest::addColumn<QByteArray>("message");

    // With no content and no statements the test makes no copy.mdb at all.
    QTest::newRow("missing") << QByteArray() << QStringList() << QByteArray("there is no such file");
    QTest::newRow("text file") << QByteArray("ID,Adresa:\r\n1,x\r\n") << QStringList()
                               << QByteArray("file is not a database");
    QTest::newRow("database without the table") << QByteArray() << QStringList{u"CREATE TABLE other (x)"_s}
                                                << QByteArray("copy.mdb is not a register: no such table: Vorbany");
    // The table is there under the right name, so this gets past the check of the row above and is
    // refused for its missing fields.
    QTest::newRow("table without a field")
        << QByteArray() << QStringList{Sql(u"CREATE TABLE Vorbany (ID INTEGER PRIMARY KEY, {Address} TEXT)")}
        << QByteArray("has no field \"Příjmení a jméno:\"");
}

void TestAdminBackup::restoreRefusesWhatIsNoRegister()
{
    QFETCH(QByteArray, backup);
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, message);

    RegisterFixture f;
    f.createRegister();
    f.addNames({u"A"_s, u"B"_s});
    const QString path = f.dir() + u"/copy.mdb"_s;
    if (!backup.isEmpty())
        QVERIFY(WriteAll(path, backup));
    if (!statements.isEmpty()) {
        // The engine goes out of scope at the end of this block, so the test no longer has the
        // database open when the tool reads it.
        const auto db = TSqliteEngine::CreateFile(path);
        for (const QString &sql : statements)
            db->Execute(sql);
    }
    const Rows before = recordsOf(f.server() ? f.dataSource() : f.path());

    const Outcome outcome = RunAdmin(f.dir(), {u"restore"_s, u"copy.mdb"_s, f.dataSource()});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY(IsOneErrorLine(outcome.err));
    QVERIFY2(outcome.err.contains(message), outcome.err.constData());
    QCOMPARE(recordsOf(f.server() ? f.dataSource() : f.path()), before);
}

void TestAdminBackup::restoreRefusesWhatCheckFlags_data()
{
    QTest::addColumn<QStringList>("statements"); // make the backup
    QTest::addColumn<QStringList>("problems");

    const QString looseTable = CreateRegisterTableSql(u"TEXT", u"TEXT"); // as another program may make it
    const QString insert = Sql(u"INSERT INTO Vorbany (ID, {Name}, {InspectionDate}) VALUES ");
    // No inspection date yet: the program's grid stores such records too.
    QTest::newRow("a negative ID") << QStringList{looseTable, insert + u"(1, 'A', NULL)"_s, insert + u"(-3, 'B', NULL)"_s}
                                   << QStringList{u"copy.mdb: record ID -3: the ID is not a positive number"_s};
    // CAST turns the bytes into text without checking them, which is how invalid UTF-8 gets into a
    // text column. The message shows U+FFFD in place of the bad byte.
    QTest::newRow("a name that is not UTF-8")
        << QStringList{CreateRegisterTableSql(), insert + u"(7, CAST(x'4E6F76E16B' AS TEXT), NULL)"_s}
        << QStringList{u"copy.mdb: record ID 7, \"Příjmení a jméno:\": not valid UTF-8: 'Nov\uFFFDk'"_s};
    QTest::newRow("a date stored as a number")
        << QStringList{looseTable, insert + u"(2, 'A', 46000)"_s}
        << QStringList{u"copy.mdb: record ID 2, \"Datum kontroly:\": '46000' is not a valid date and time"_s};
    // Its rows are whatever a query makes of another table.
    QTest::newRow("a view named Vorbany")
        << QStringList{CreateRegisterTableSql().replace(u"Vorbany"_s, u"other"_s),
                       Sql(u"INSERT INTO other (ID, {Name}) VALUES (1, 'A')"),
                       u"CREATE VIEW Vorbany AS SELECT * FROM other"_s}
        << QStringList{u"copy.mdb is not a register: its \"Vorbany\" is not a table"_s};
}

// A backup holding what `check` flags, or no register table at all, is
// refused with each problem named, before anything is replaced or copied.
void TestAdminBackup::restoreRefusesWhatCheckFlags()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, problems);

    RegisterFixture f;
    f.createRegister();
    f.addNames({u"A"_s, u"B"_s});
    {
        const auto db = TSqliteEngine::CreateFile(f.dir() + u"/copy.mdb"_s);
        for (const QString &sql : std::as_const(statements))
            db->Execute(sql);
    }
    const Rows before = recordsOf(f.server() ? f.dataSource() : f.path());
    // A successful restore leaves a "Vorbany-pred-obnovou-" copy in this folder. An unchanged list
    // shows that the refusal came before that copy was made.
    const QStringList filesBefore = QDir(f.dir()).entryList(QDir::Files);

    const Outcome outcome = RunAdmin(f.dir(), {u"restore"_s, u"copy.mdb"_s, f.dataSource()});
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(outcome.out, QByteArray());
    const QString err = QString::fromUtf8(outcome.err);
    // Each problem must be a whole line of its own, from the program's name to the line break.
    // Other lines on stderr are let pass, so this does not show that nothing else was reported.
    for (const QString &problem : std::as_const(problems))
        QVERIFY2(err.contains(u"vorbany-admin: "_s + problem + u'\n'), qPrintable(err));
    QCOMPARE(recordsOf(f.server() ? f.dataSource() : f.path()), before);
    QCOMPARE(QDir(f.dir()).entryList(QDir::Files), filesBefore);
}

void TestAdminBackup::checkFindsEachProblem_data()
{
    QTest::addColumn<QString>("table"); // how the register's table is made
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("problems");

    const QString registerTable = CreateRegisterTableSql();
    const QString looseTable = CreateRegisterTableSql(u"TEXT", u"TEXT"); // as another program may make it
    const QString insert = Sql(u"INSERT INTO Vorbany (ID, {Name}, {InspectionDate}) VALUES ");

    QTest::newRow("sound") << registerTable
                           << QStringList{insert + u"(1, 'Novák', '15.3.2026')"_s,
                                          insert + u"(2, 'Černá', '1.1.2020')"_s}
                           << QStringList();
    // No records means no problems: an empty register counts as sound, with status 0.
    QTest::newRow("empty register") << registerTable << QStringList() << QStringList();
    // The 31st of February does not exist, a missing date is reported as '', and the ISO form is
    // refused although it names a real day. ID 3 has a date in the register's format and must not
    // be mentioned.
    QTest::newRow("dates") << registerTable
                           << QStringList{insert + u"(1, 'A', '31.2.2026')"_s, insert + u"(2, 'B', NULL)"_s,
                                          insert + u"(3, 'C', '15.3.2026')"_s, insert + u"(4, 'D', '2026-03-15')"_s}
                           << QStringList{
                                  u"record ID 1, \"Datum kontroly:\": '31.2.2026' is not a valid date and time"_s,
                                  u"record ID 2, \"Datum kontroly:\": '' is not a valid date and time"_s,
                                  u"record ID 4, \"Datum kontroly:\": '2026-03-15' is not a valid date and time"_s};
    QTest::newRow("invalid UTF-8") << registerTable
                                   << QStringList{insert + u"(7, CAST(x'4E6F76E16B' AS TEXT), '1.1.2026')"_s}
                                   << QStringList{
                                          u"record ID 7, \"Příjmení a jméno:\": not valid UTF-8: 'Nov\uFFFDk'"_s};
    // This table takes 'x1' and a second 5 as IDs, so check cannot leave such faults to the
    // database. The problems are expected by ID, not in the order of insertion, and of the two
    // records with ID 5 only the second is reported.
    QTest::newRow("IDs") << looseTable
                         << QStringList{insert + u"('x1', 'A', '1.1.2026')"_s, insert + u"(0, 'B', '1.1.2026')"_s,
                                        insert + u"(-4, 'C', '1.1.2026')"_s, insert + u"(5, 'D', '1.1.2026')"_s,
                                        insert + u"(5, 'E', '1.1.2026')"_s}
                         << QStringList{u"record ID -4: the ID is not a positive number"_s,
                                        u"record ID 0: the ID is not a positive number"_s,
                                        u"record ID 5: a second record with this ID"_s,
                                        u"record ID 'x1': the ID is not a whole number"_s};
    // char(27) is the escape character, which a terminal would act on together with the "[2J"
    // after it. Replaced by U+FFFD, it leaves the rest as plain text.
    QTest::newRow("control characters shown harmless")
        << registerTable << QStringList{insert + u"(3, 'A', '1.1.2026' || char(27) || '[2J')"_s}
        << QStringList{u"record ID 3, \"Datum kontroly:\": '1.1.2026\uFFFD[2J' is not a valid date and time"_s};
}

// One line per problem, naming the record, the field and the value; status
// 1 when any was found.
void TestAdminBackup::checkFindsEachProblem()
{
    QFETCH(QString, table);
    QFETCH(QStringList, records);
    QFETCH(QStringList, problems);
    if (RegisterFixture::server())
        QSKIP("registers made by hand here are files");

    QTemporaryDir dir;
    {
        const auto db = TSqliteEngine::CreateFile(dir.filePath(u"Vorbany.mdb"_s));
        db->Execute(table);
        for (const QString &sql : std::as_const(records))
            db->Execute(sql);
    }
    // Dates as the Czech locale writes them.
    const Outcome outcome = RunAdmin(dir.path(), {u"check"_s, u"Vorbany.mdb"_s}, {{u"LC_ALL"_s, u"cs_CZ.UTF-8"_s}});
    QCOMPARE(outcome.err, QByteArray());
    QStringList lines = QString::fromUtf8(outcome.out).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    // The last line sums up and is taken off, so that the remaining ones can be compared with the
    // problems exactly, order included. takeLast must not be called on an empty list, hence the
    // check before it.
    const QString summary = lines.takeLast();
    QCOMPARE(lines, problems);
    QCOMPARE(outcome.exitCode, problems.isEmpty() ? 0 : 1);
    // The text compared stops at "problem", so it fits one problem as well as several.
    if (problems.isEmpty())
        QVERIFY2(summary.startsWith(u"Vorbany.mdb is sound: "_s), qPrintable(summary));
    else
        QVERIFY2(summary.startsWith(u"Vorbany.mdb: %1 problem"_s.arg(problems.size())), qPrintable(summary));
}

void TestAdminBackup::dailyBackupSharesTheRotation_data()
{
    QTest::addColumn<QList<int>>("daysAgo"); // the copies there before
    QTest::newRow("the first copy") << QList<int>{};
    QTest::newRow("today's there already") << QList<int>{0, 1, 2};
    QList<int> season;
    // Starting from 1 leaves today's copy out, so the tool has to make it before the old ones are
    // thinned.
    for (int day = 1; day <= 150; ++day)
        season << day;
    QTest::newRow("after a season of the program's copies") << season;
}

// `backup --daily` makes the copy the program would, in the program's
// folder, and leaves in it what the program's rotation keeps.
void TestAdminBackup::dailyBackupSharesTheRotation()
{
    QFETCH(QList<int>, daysAgo);
    RegisterFixture f;
    f.createRegister();
    f.addNames({u"A"_s, u"B"_s});
    QTemporaryDir data, expected;
    // Must stay the day given to the tool in VORBANY_TODAY below, or the two sides would name and
    // rotate the copies by different days.
    const QDate today(2026, 3, 15);
    const QString registerName = f.server() ? f.dataSource() : f.path();
    const QString folder = BackupFolderFor(registerName, data.path());
    const QString base = BackupBaseName(registerName);
    QVERIFY(QDir().mkpath(folder));
    // The same names go into both folders: the tool works on the first, and the program's own
    // RotateBackups on the second, to tell what should remain. The rule itself is thus not written
    // out a second time here.
    for (const int ago : std::as_const(daysAgo)) {
        const QString name = DailyBackupName(base, today.addDays(-ago));
        QVERIFY(WriteAll(QDir(folder).filePath(name), "the program's copy"));
        QVERIFY(WriteAll(expected.filePath(name), "the program's copy"));
    }
    const bool todayThere = daysAgo.contains(0);
    // The copy the tool is about to make takes part in the rotation, so it has to stand in the
    // expected folder before that is rotated.
    if (!todayThere)
        QVERIFY(WriteAll(expected.filePath(DailyBackupName(base, today)), "today's"));
    QStringList kept = RotateBackups(expected.path(), base, today, QDateTime::currentDateTimeUtc());
    kept.sort();

    const Outcome outcome = RunAdmin(f.dir(), {u"backup"_s, u"--daily"_s, f.dataSource()},
                                     {{u"XDG_DATA_HOME"_s, data.path()}, {u"VORBANY_TODAY"_s, u"2026-03-15"_s}});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    // Hidden files are listed too, so that a temporary file left under a dotted name would fail
    // the test.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), kept);
    const QString todays = QDir(folder).filePath(DailyBackupName(base, today));
    // A copy already made today is a success, not an error, and stays as it is. Its content here
    // is plain text, so a copy made anew would be noticed.
    if (todayThere) {
        QVERIFY2(outcome.out.startsWith("Today's backup of "), outcome.out.constData());
        QCOMPARE(ReadAll(todays), QByteArray("the program's copy"));
    } else {
        QCOMPARE(QString::fromUtf8(outcome.out),
                 u"Backed up 2 customers of %1 to %2.\n"_s.arg(DisplayName(f.dataSource()), todays));
        QCOMPARE(recordsOf(todays), recordsOf(registerName));
        // The copy holds the customers' records, so neither the group nor others may read it.
        QCOMPARE(QFileInfo(todays).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    }
}

// Provides a main with a QCoreApplication, so the tests run without a display. The class with
// Q_OBJECT is defined in a .cpp file, which is why its moc output is included after it.
QTEST_GUILESS_MAIN(TestAdminBackup)
#include "tst_admin_backup.moc"
