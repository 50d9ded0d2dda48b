// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldNames.h"
#include "FieldSql.h"
#include "RegisterFixture.h"
#include "RegisterName.h"

#include "Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <clocale>
#include <thread>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString Name = RegisterField::Name.toString();
const QString Address = RegisterField::Address.toString();
const QString Vip = RegisterField::Vip.toString();
const QString Inspected = RegisterField::InspectionDate.toString();
const QString Closed = u"ADOTable1: Cannot perform this operation on a closed dataset"_s;

// The register's table with extra SQL spliced in before the closing paren.
QString registerTableWith(const RegisterFixture &f, const QString &extra)
{
    QString sql = f.registerTableSql();
    sql.chop(1);
    return sql + extra + u')';
}

// The register's table with "ID" declared as `type`.
QString registerTableWithId(const RegisterFixture &f, const QString &type)
{
    static const QRegularExpression id(u"\"ID\" [^,]*"_s);
    return f.registerTableSql().replace(id, u"\"ID\" "_s + type);
}

#define FILE_ONLY()                                                                                                    \
    if (RegisterFixture::server())                                                                                     \
    QSKIP("a register file only")

} // namespace

class TestTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetFormatSettings(czechSettings()); }

    void walkFollowsTableOrder()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák Jan"_s, u"Dvořáková Marie"_s, u"Novák Jan"_s});
        f.open();
        QCOMPARE(f.walkNames(), QStringList({u"Novák Jan"_s, u"Dvořáková Marie"_s, u"Novák Jan"_s}));
        // Past the end the last record stays current.
        QVERIFY(f.table->Eof());
        QCOMPARE(f.table->RecNo(), 3);
        f.table->First();
        QVERIFY(!f.table->Eof());
        QCOMPARE(f.table->RecNo(), 1);
    }

    // More rows than the server hands over at once.
    void manyRows()
    {
        RegisterFixture f;
        f.createRegister();
        f.exec({f.server() ? Sql(u"INSERT INTO \"Vorbany\" ({Name}) "
                                 "SELECT 'Zákazník ' || g FROM generate_series(1, 25001) g")
                           : Sql(u"WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 25001) "
                                 "INSERT INTO \"Vorbany\" ({Name}) SELECT 'Zákazník ' || n FROM g")});
        f.open();
        QCOMPARE(f.table->RecordCount(), 25001);
        TField *name = f.table->FieldByName(Name);
        for (int row : {0, 9999, 10000, 20000, 25000}) {
            f.table->MoveTo(row);
            QCOMPARE(name->AsString(), u"Zákazník %1"_s.arg(row + 1));
        }
        // The walk's transaction is over: a post goes through.
        f.table->Append();
        name->SetAsString(u"Další"_s);
        f.table->Post();
        QCOMPARE(f.scalar(u"SELECT count(*) FROM \"Vorbany\""_s).toInt(), 25002);
    }

    // Two walks of one connection open at once (the due list reads the
    // flues while it walks the customers), the first ending while the
    // second still has more rows to fetch than a server hands over at once.
    void walksAtOnce_data()
    {
        QTest::addColumn<bool>("callersTransaction");
        QTest::newRow("each walk's own") << false;
        QTest::newRow("in the caller's snapshot") << true;
    }
    void walksAtOnce()
    {
        QFETCH(bool, callersTransaction);
        RegisterFixture f;
        f.createRegister();
        constexpr int rows = 2500;
        f.exec({f.server() ? Sql(u"INSERT INTO \"Vorbany\" ({Name}) "
                                 "SELECT 'Zákazník ' || g FROM generate_series(1, 2500) g")
                           : Sql(u"WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 2500) "
                                 "INSERT INTO \"Vorbany\" ({Name}) SELECT 'Zákazník ' || n FROM g")});
        const auto engine = f.other();
        if (callersTransaction)
            engine->Begin(TEngine::TTransaction::Snapshot);
        const QString select = Sql(u"SELECT {Name} FROM \"Vorbany\" ORDER BY \"ID\"");
        const auto first = engine->PrepareWalk(select);
        const auto second = engine->PrepareWalk(select + u" DESC"_s);
        QVERIFY(first->Step());
        QVERIFY(second->Step());
        QCOMPARE(first->Value(0), u"Zákazník 1"_s);
        QCOMPARE(second->Value(0), u"Zákazník 2500"_s);
        int firstRows = 1;
        while (first->Step())
            ++firstRows;
        QCOMPARE(firstRows, rows);
        int secondRows = 1;
        QString last;
        while (second->Step()) {
            ++secondRows;
            last = second->Value(0).value_or(QString());
        }
        QCOMPARE(secondRows, rows);
        QCOMPARE(last, u"Zákazník 1"_s);
        if (callersTransaction)
            engine->Commit();
        // Nothing of the walks is left open: a write of the same connection
        // goes through and is there for another.
        engine->Begin(TEngine::TTransaction::Write);
        engine->Execute(u"DELETE FROM \"Vorbany\" WHERE \"ID\" = 1"_s);
        engine->Commit();
        QCOMPARE(f.scalar(u"SELECT count(*) FROM \"Vorbany\""_s).toInt(), rows - 1);
    }

    void firstRecordWithoutAnyValue()
    {
        RegisterFixture f;
        f.exec({registerTableWithId(f, u"BIGINT"_s), u"INSERT INTO \"Vorbany\" DEFAULT VALUES"_s,
                Sql(u"INSERT INTO \"Vorbany\" ({Name}) VALUES ('B')")});
        f.open();
        QCOMPARE(f.walkNames(), QStringList({QString(), u"B"_s}));
    }

    void emptyTable()
    {
        RegisterFixture f;
        f.createRegister();
        f.open();
        f.table->First();
        QVERIFY(f.table->Eof());
        QVERIFY(f.walkNames().isEmpty());
        TField *name = f.table->FieldByName(Name);
        QCOMPARE(name->AsString(), QString());
        QVERIFY(name->Value().isNull());
    }

    void noValueAndEmptyText()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({QString()});
        f.open();
        TField *name = f.table->FieldByName(Name);
        QCOMPARE(name->AsString(), QString());
        QVERIFY(name->Value().isNull());

        f.table->Append();
        name->SetAsString(QString());
        f.table->Post();
        QVERIFY(!name->Value().isNull());
        QCOMPARE(name->Value().toString(), QString());
        QCOMPARE(f.scalar(Sql(u"SELECT CASE WHEN {Name} IS NULL THEN 'none' ELSE 'text' END "
                              "FROM \"Vorbany\" ORDER BY \"ID\" DESC"))
                     .toString(),
                 u"text"_s);

        f.open(); // as the next start of the program reads it
        f.table->Next();
        QVERIFY(!f.table->FieldByName(Name)->Value().isNull());
        QVERIFY(!f.table->Eof());
    }

    void longTextIsCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        const QString a255(255, u'a');
        QTest::newRow("300 ASCII") << QString(300, u'a') << a255;
        QTest::newRow("exactly 255") << a255 << a255;
        QTest::newRow("300 Czech") << QString(300, u'ř') << QString(255, u'ř');
        const QString smile = u"😀"_s;
        QTest::newRow("pair at the cut") << QString(254, u'a') + smile << QString(254, u'a');
    }
    void longTextIsCut()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        RegisterFixture f;
        f.createRegister();
        f.open();
        f.table->Append();
        f.table->FieldByName(RegisterField::Note)->SetAsString(text);
        f.table->Post();
        f.open();
        QCOMPARE(f.table->FieldByName(RegisterField::Note)->AsString(), stored);
    }

    void appendStoresAtTheEnd()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"A"_s, u"B"_s});
        f.open();
        f.table->Append();
        QCOMPARE(f.table->State(), dsInsert);
        QVERIFY(f.table->FieldByName(u"ID"_s)->Value().isNull());
        const QString unicode = u"Šťastný Ďábel 😀\r\nřádek"_s;
        f.table->FieldByName(Name)->SetAsString(unicode);
        f.table->Post();
        QCOMPARE(f.table->State(), dsBrowse);
        QCOMPARE(f.table->RecNo(), 3);
        QCOMPARE(f.table->FieldByName(u"ID"_s)->Value(), QVariant(qint64(3)));
        QCOMPARE(f.scalar(u"SELECT count(*) FROM \"Vorbany\""_s).toInt(), 3);
        f.open();
        QCOMPARE(f.walkNames(), QStringList({u"A"_s, u"B"_s, unicode}));
    }

    void untouchedNewRecordIsDropped()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"A"_s});
        f.open();
        f.table->Append();
        f.table->First();
        QCOMPARE(f.table->State(), dsBrowse);
        QCOMPARE(f.table->RecordCount(), 1);
        f.table->Append();
        f.table->FieldByName(Address)->SetAsString(u"Vsetín"_s);
        f.table->Next(); // a changed one is stored by the move
        QCOMPARE(f.scalar(u"SELECT count(*) FROM \"Vorbany\""_s).toInt(), 2);
        QVERIFY(f.table->Eof());
    }

    void insertBeforeCurrent()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"A"_s, u"C"_s});
        f.open();
        f.table->MoveTo(1);
        f.table->Insert();
        QCOMPARE(f.table->RecNo(), 2);
        f.table->FieldByName(Name)->SetAsString(u"B"_s);
        f.table->Post();
        QCOMPARE(f.walkNames(), QStringList({u"A"_s, u"B"_s, u"C"_s}));
        // Leaving an untouched inserted row for one below it lands on that row.
        f.table->MoveTo(0);
        f.table->Insert();
        f.table->MoveTo(2);
        QCOMPARE(f.table->FieldByName(Name)->AsString(), u"B"_s);
    }

    void editIsStoredOrUndone()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"A"_s, u"B"_s});
        f.open();
        TField *name = f.table->FieldByName(Name);
        f.table->Edit();
        name->SetAsString(u"changed"_s);
        QCOMPARE(name->AsString(), u"changed"_s);
        f.table->Cancel();
        QCOMPARE(name->AsString(), u"A"_s);

        f.table->Edit();
        name->SetAsString(u"Alfa"_s);
        f.table->MoveTo(1);
        QCOMPARE(f.scalar(Sql(u"SELECT {Name} FROM \"Vorbany\" WHERE \"ID\" = 1")).toString(), u"Alfa"_s);
        QCOMPARE(f.scalar(Sql(u"SELECT {Address} FROM \"Vorbany\" WHERE \"ID\" = 1")).toString(), QString());
    }

    void settingNeedsEditState()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"A"_s});
        f.open();
        QCOMPARE(errorOf([&] { f.table->FieldByName(Name)->SetAsString(u"x"_s); }),
                 u"ADOTable1: Dataset not in edit or insert mode"_s);
        f.table->Edit();
        QCOMPARE(errorOf([&] { f.table->FieldByName(u"ID"_s)->SetAsString(u"7"_s); }),
                 u"ADOTable1: Field 'ID' cannot be modified"_s);
        QCOMPARE(errorOf([&] { f.table->FieldByName(u"Nope"_s); }), u"ADOTable1: Field 'Nope' not found"_s);
    }

    void deleteMovesToTheNext()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"A"_s, u"B"_s, u"C"_s});
        f.open();
        f.table->MoveTo(1);
        f.table->Delete();
        QCOMPARE(f.table->FieldByName(Name)->AsString(), u"C"_s);
        f.table->Delete();
        QCOMPARE(f.table->FieldByName(Name)->AsString(), u"A"_s);
        QCOMPARE(f.column(Sql(u"SELECT {Name} FROM \"Vorbany\"")), QStringList({u"A"_s}));
        f.table->Delete();
        QVERIFY(f.table->Eof());
        QCOMPARE(errorOf([&] { f.table->Delete(); }),
                 u"ADOTable1: Cannot perform this operation on an empty dataset"_s);
    }

    void refusedPostStaysPending()
    {
        RegisterFixture f;
        f.exec({registerTableWith(f, Sql(u", CHECK (length({Name}) > 0)"))});
        f.addNames({u"A"_s});
        f.open();
        f.table->Append();
        f.table->FieldByName(Name)->SetAsString(QString());
        f.table->FieldByName(Address)->SetAsString(u"Vsetín"_s);
        const QString refusal = errorOf([&] { f.table->Post(); });
        // The engine's own words.
        QVERIFY2(refusal.startsWith(f.server() ? u"new row for relation \"Vorbany\" violates check constraint"_s
                                               : u"CHECK constraint failed"_s),
                 qPrintable(refusal));
        QCOMPARE(f.table->State(), dsInsert);
        QCOMPARE(f.table->FieldByName(Address)->AsString(), u"Vsetín"_s);
        // Every settle retries it and fails the same way.
        QCOMPARE(errorOf([&] { f.table->First(); }), refusal);
        QCOMPARE(errorOf([&] { f.table->Append(); }), refusal);
        QCOMPARE(f.table->RecNo(), 2);
        f.table->Cancel();
        QCOMPARE(f.table->State(), dsBrowse);
        QCOMPARE(f.walkNames(), QStringList({u"A"_s}));
        QCOMPARE(f.scalar(u"SELECT count(*) FROM \"Vorbany\""_s).toInt(), 1);
    }

    void retriedPostStoresOnce()
    {
        RegisterFixture f;
        if (f.server())
            f.createRegister(
                {u"CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql "
                 "AS $$ BEGIN RAISE EXCEPTION 'not now'; END $$"_s,
                 u"CREATE TRIGGER refuse BEFORE INSERT ON \"Vorbany\" FOR EACH ROW EXECUTE FUNCTION refuse()"_s});
        else
            f.createRegister({u"CREATE TRIGGER refuse BEFORE INSERT ON \"Vorbany\" "
                              "BEGIN SELECT RAISE(ABORT, 'not now'); END"_s});
        f.open();
        f.table->Append();
        f.table->FieldByName(Name)->SetAsString(u"Nový"_s);
        QCOMPARE(errorOf([&] { f.table->Post(); }), u"not now"_s);
        f.exec({f.server() ? u"DROP TRIGGER refuse ON \"Vorbany\""_s : u"DROP TRIGGER refuse"_s});
        f.table->First();
        QCOMPARE(f.table->State(), dsBrowse);
        QCOMPARE(f.scalar(u"SELECT count(*) FROM \"Vorbany\""_s).toInt(), 1);
        QCOMPARE(f.walkNames(), QStringList({u"Nový"_s}));
    }

    // Another program changes the record between our reading it and our
    // storing a change to its name and note (the note read as no value).
    void conflictingUpdate_data()
    {
        // clang-format off
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("stored"); // name, address, note; empty when gone
        const QStringList ours{u"Naše"_s, u"Vsetín"_s, u"naše"_s};
        QTest::newRow("nothing") << QString() << false << ours;
        QTest::newRow("same field") << Sql(u"UPDATE \"Vorbany\" SET {Name} = 'Jejich'") << true
                                    << QStringList{u"Jejich"_s, u"Vsetín"_s, QString()};
        QTest::newRow("same field, value put back") << Sql(u"UPDATE \"Vorbany\" SET {Name} = 'A'") << false << ours;
        QTest::newRow("other field") << Sql(u"UPDATE \"Vorbany\" SET {Address} = 'Zlín'") << false
                                     << QStringList{u"Naše"_s, u"Zlín"_s, u"naše"_s};
        QTest::newRow("no value given one") << Sql(u"UPDATE \"Vorbany\" SET {Note} = ''") << true
                                            << QStringList{u"A"_s, u"Vsetín"_s, u""_s};
        QTest::newRow("row deleted") << u"DELETE FROM \"Vorbany\""_s << true << QStringList();
        // clang-format on
    }
    void conflictingUpdate()
    {
        QFETCH(QString, elsewhere);
        QFETCH(bool, refused);
        QFETCH(QStringList, stored);
        RegisterFixture f;
        f.createRegister({Sql(u"INSERT INTO \"Vorbany\" ({Name}, {Address}) VALUES ('A', 'Vsetín')")});
        f.open();
        TField *name = f.table->FieldByName(Name);
        TField *address = f.table->FieldByName(Address);
        TField *note = f.table->FieldByName(RegisterField::Note);
        const auto shown = [&] { return QStringList{name->AsString(), address->AsString(), note->Value().toString()}; };
        f.table->Edit();
        name->SetAsString(u"Naše"_s);
        note->SetAsString(u"naše"_s);
        if (!elsewhere.isEmpty())
            f.exec({elsewhere});

        const QString error = errorOf([&] { f.table->Post(); });
        const QString storedNow = f.scalar(Sql(u"SELECT {Name} || '|' || {Address} || '|' || "
                                               "coalesce({Note}, '') FROM \"Vorbany\""))
                                      .toString();
        QCOMPARE(storedNow, stored.join(u'|'));
        if (!refused) {
            QCOMPARE(error, QString());
            QCOMPARE(f.table->State(), dsBrowse);
            QCOMPARE(shown(), stored); // what is stored now, the other program's change included
            return;
        }
        QCOMPARE(error,
                 u"Row cannot be located for updating. Some values may have been changed since it was last read."_s);
        QCOMPARE(f.table->State(), dsEdit);
        QCOMPARE(name->AsString(), u"Naše"_s);
        // Moving off retries, and is refused the same way.
        QCOMPARE(errorOf([&] { f.table->First(); }), error);
        // Esc shows what is stored now, and a new edit of that goes through.
        f.table->Cancel();
        QCOMPARE(f.table->State(), dsBrowse);
        if (stored.isEmpty()) {
            QCOMPARE(f.table->RecordCount(), 0);
            return;
        }
        QCOMPARE(shown(), stored);
        f.table->Edit();
        name->SetAsString(u"Znovu"_s);
        f.table->Post();
        QCOMPARE(f.scalar(Sql(u"SELECT {Name} FROM \"Vorbany\"")).toString(), u"Znovu"_s);
    }

    void deleteOfARowDeletedElsewhere()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"A"_s, u"B"_s});
        f.open();
        f.exec({u"DELETE FROM \"Vorbany\" WHERE \"ID\" = 1"_s});
        f.table->Delete();
        QCOMPARE(f.walkNames(), QStringList({u"B"_s}));
        QCOMPARE(f.scalar(u"SELECT count(*) FROM \"Vorbany\""_s).toInt(), 1);
    }

    void missingFile_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::newRow("default") << QString();
        QTest::newRow("in a missing folder") << u"nowhere/Vorbany.mdb"_s;
        QTest::newRow("URI options in the name") << u"x.mdb?mode=rwc"_s;
        QTest::newRow("quoted with ;") << u"a;b.mdb"_s;
    }
    void missingFile()
    {
        FILE_ONLY();
        QFETCH(QString, dataSource);
        RegisterFixture f;
        TADOConnection connection;
        if (!dataSource.isEmpty())
            connection.ConnectionString = TADOConnection::ConnectionStringFor(dataSource);
        TADOTable table;
        table.setObjectName(u"ADOTable1"_s);
        table.SetConnection(&connection);
        // The engine's words, and the file they are about on a line of its own.
        const QString engine = u"unable to open database file\n"_s
            + QFileInfo(dataSource.isEmpty() ? u"Vorbany.mdb"_s : dataSource).absoluteFilePath();
        QCOMPARE(errorOf([&] { connection.Open(); }), engine);
        QCOMPARE(errorOf([&] { table.Open(); }), engine);
        QVERIFY(!table.Active());
        QCOMPARE(QDir(f.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void closedTableRefusesEverything_data()
    {
        // clang-format off
        QTest::addColumn<int>("operation");
        const char *names[] = {"First", "Next", "Eof", "AsString", "AsDateTime", "Value",
                               "Append", "SetAsString", "Post", "Insert", "Edit", "Delete"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
        // clang-format on
    }
    void closedTableRefusesEverything()
    {
        QFETCH(int, operation);
        TADOTable table;
        table.setObjectName(u"ADOTable1"_s);
        TField *name = table.FieldByName(Name);
        // clang-format off
        const std::function<void()> operations[] = {
            [&] { table.First(); }, [&] { table.Next(); }, [&] { table.Eof(); },
            [&] { name->AsString(); }, [&] { name->AsDateTime(); }, [&] { name->Value(); },
            [&] { table.Append(); }, [&] { name->SetAsString(u"x"_s); }, [&] { table.Post(); },
            [&] { table.Insert(); }, [&] { table.Edit(); }, [&] { table.Delete(); },
        };
        // clang-format on
        QCOMPARE(errorOf(operations[operation]), Closed);
    }

    void binding_data()
    {
        // clang-format off
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("error");
        const QString ok;
        if (RegisterFixture::server()) {
            // The server's own kinds of column.
            auto table = [](QString idType, QString addressType, QString extra = {}) {
                QString sql = u"CREATE TABLE \"Vorbany\" (\"ID\" "_s + idType;
                for (const TFieldDef &def : RegisterFields) {
                    if (def.DataType != TFieldType::ftAutoInc)
                        sql += u", "_s + QuoteIdentifier(def.FieldName) + u' '
                            + (def.FieldName == RegisterField::Address ? addressType : u"text"_s);
                }
                return sql + extra + u')';
            };
            QTest::newRow("as made") << table(u"bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"_s, u"text"_s) << ok;
            QTest::newRow("sized text, 32-bit ID") << table(u"integer"_s, u"varchar(50)"_s) << ok;
            QTest::newRow("fixed text, 16-bit ID") << table(u"smallint"_s, u"char(10)"_s) << ok;
            QTest::newRow("extra columns") << table(u"bigint"_s, u"text"_s, u", \"Extra\" real, \"Más\" bytea"_s) << ok;
            QTest::newRow("other letter case")
                << table(u"bigint"_s, u"text"_s).replace(Sql(u"{Address}"), u"\"ADRESA:\""_s) << ok;
            QTest::newRow("ID as text") << table(u"text"_s, u"text"_s)
                                        << u"ADOTable1: Type mismatch for field 'ID', expecting: AutoInc actual: WideString"_s;
            QTest::newRow("ID as numeric") << table(u"numeric"_s, u"text"_s)
                                           << u"ADOTable1: Type mismatch for field 'ID', expecting: AutoInc actual: BCD"_s;
            QTest::newRow("address as real") << table(u"bigint"_s, u"real"_s)
                                             << u"ADOTable1: Type mismatch for field 'Adresa:', expecting: WideString actual: Float"_s;
            QTest::newRow("address as bytes") << table(u"bigint"_s, u"bytea"_s)
                                              << u"ADOTable1: Type mismatch for field 'Adresa:', expecting: WideString actual: Blob"_s;
            QTest::newRow("address missing")
                << table(u"bigint"_s, u"text"_s).replace(Sql(u"{Address}"), u"\"Adresa\""_s)
                << u"ADOTable1: Field 'Adresa:' not found"_s;
            QTest::newRow("no such table") << u"CREATE TABLE \"Other\" (x int)"_s
                                           << u"relation \"Vorbany\" does not exist"_s;
            return;
        }
        auto table = [](QString idType, QString addressType, QString extra = {}) {
            QString sql = CreateRegisterTableSql();
            sql.replace(u"\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT"_s, u"\"ID\" "_s + idType);
            sql.replace(Sql(u"{Address} TEXT"), Sql(u"{Address} ") + addressType);
            sql.chop(1);
            return sql + extra + u')';
        };
        QTest::newRow("as made") << CreateRegisterTableSql() << ok;
        QTest::newRow("ANSI and sized text") << table(u"BIGINT"_s, u"VARCHAR(50)"_s) << ok;
        QTest::newRow("Unicode text") << table(u"INT"_s, u"NVARCHAR(255)"_s) << ok;
        QTest::newRow("long text") << table(u"INTEGER"_s, u"LONGTEXT"_s) << ok;
        QTest::newRow("extra columns") << table(u"INTEGER"_s, u"TEXT"_s, u", \"Extra\" REAL, \"Más\" BLOB"_s) << ok;
        QTest::newRow("other letter case") << table(u"INTEGER"_s, u"TEXT"_s).replace(Sql(u"{Address}"), u"\"ADRESA:\""_s) << ok;
        QTest::newRow("ID as text") << table(u"TEXT"_s, u"TEXT"_s)
                                    << u"ADOTable1: Type mismatch for field 'ID', expecting: AutoInc actual: WideString"_s;
        QTest::newRow("address as real") << table(u"INTEGER"_s, u"REAL"_s)
                                         << u"ADOTable1: Type mismatch for field 'Adresa:', expecting: WideString actual: Float"_s;
        QTest::newRow("address untyped") << table(u"INTEGER"_s, QString())
                                         << u"ADOTable1: Type mismatch for field 'Adresa:', expecting: WideString actual: Variant"_s;
        QTest::newRow("address missing")
            << table(u"INTEGER"_s, u"TEXT"_s).replace(Sql(u"{Address}"), u"\"Adresa\""_s)
            << u"ADOTable1: Field 'Adresa:' not found"_s;
        QTest::newRow("no such table") << u"CREATE TABLE Other (x)"_s << u"no such table: Vorbany"_s;
        // clang-format on
    }
    void binding()
    {
        QFETCH(QString, create);
        QFETCH(QString, error);
        RegisterFixture f;
        f.exec({create});
        QString message = errorOf([&] { f.open(); });
        QCOMPARE(message, error);
        QCOMPARE(f.table->Active(), error.isEmpty());
    }

    void extraColumnsKeepTheirValues()
    {
        RegisterFixture f;
        f.exec({registerTableWith(f, u", \"Extra\" TEXT DEFAULT 'kept'"_s)});
        f.addNames({u"A"_s});
        f.open();
        f.table->Edit();
        f.table->FieldByName(Name)->SetAsString(u"B"_s);
        f.table->Append();
        f.table->FieldByName(Name)->SetAsString(u"C"_s);
        f.table->Post();
        QCOMPARE(f.column(u"SELECT \"Extra\" FROM \"Vorbany\""_s), QStringList({u"kept"_s, u"kept"_s}));
    }

    void notARegisterFile()
    {
        FILE_ONLY();
        RegisterFixture f;
        QFile file(f.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        QCOMPARE(errorOf([&] { f.open(); }), u"file is not a database"_s);
        QCOMPARE(QFileInfo(f.path()).size(), 4096);
    }

    void readOnly_data()
    {
        QTest::addColumn<bool>("unwritableFile");
        QTest::newRow("opened for reading") << false;
        QTest::newRow("file not writable") << true;
    }
    void readOnly()
    {
        FILE_ONLY();
        QFETCH(bool, unwritableFile);
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"A"_s, u"B"_s});
        QFile file(f.path());
        const QByteArray before = [&] {
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        file.close();

        const uid_t euid = geteuid();
        if (unwritableFile) {
            QFile::setPermissions(f.path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            QFile::setPermissions(f.dir(),
                                  QFile::permissions(f.dir()) | QFile::ExeGroup | QFile::ReadGroup | QFile::ExeOther
                                      | QFile::ReadOther);
            // root writes whatever the permissions say; act as nobody instead.
            if (euid == 0)
                QVERIFY(seteuid(65534) == 0);
        }
        struct Restore
        {
            uid_t id;
            ~Restore()
            {
                // The tests after this one must not run as nobody.
                if (geteuid() != id && seteuid(id) != 0)
                    qFatal("cannot act as user %u again", unsigned(id));
            }
        } restore{euid};

        f.table.reset();
        f.connection = std::make_unique<TADOConnection>();
        if (!unwritableFile)
            f.connection->Mode = cmRead;
        f.table = std::make_unique<TADOTable>();
        f.table->setObjectName(u"ADOTable1"_s);
        f.table->SetConnection(f.connection.get());
        f.table->Open();
        QVERIFY(f.connection->ReadOnly());
        QCOMPARE(f.walkNames(), QStringList({u"A"_s, u"B"_s}));
        checkRefusesChanges(*f.table);
        QCOMPARE(f.table->State(), dsBrowse);
        f.table.reset();
        f.connection.reset();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void serverReadOnly_data()
    {
        QTest::addColumn<bool>("selectOnly");
        QTest::newRow("role granted only SELECT") << true;
        QTest::newRow("opened for reading") << false;
    }
    void serverReadOnly()
    {
        QFETCH(bool, selectOnly);
        if (!RegisterFixture::server())
            QSKIP("a register on a server only");
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"A"_s, u"B"_s});
        QString uri = f.dataSource();
        if (selectOnly) {
            f.exec({u"DO $$ BEGIN CREATE ROLE vorbany_reader LOGIN; "
                    "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$"_s,
                    u"GRANT USAGE ON SCHEMA "_s + f.schema() + u" TO vorbany_reader"_s,
                    u"GRANT SELECT ON \"Vorbany\" TO vorbany_reader"_s});
            uri += u"&user=vorbany_reader"_s;
        }
        TADOConnection connection;
        connection.ConnectionString = TADOConnection::ConnectionStringFor(uri);
        if (!selectOnly)
            connection.Mode = cmRead;
        TADOTable table;
        table.setObjectName(u"ADOTable1"_s);
        table.SetConnection(&connection);
        table.Open();
        QVERIFY(!table.CanModify());
        QCOMPARE(table.RecordCount(), 2);
        checkRefusesChanges(table);
        QCOMPARE(f.scalar(u"SELECT count(*) FROM \"Vorbany\""_s).toInt(), 2);
    }

    void serverNotThere()
    {
        if (!RegisterFixture::server())
            QSKIP("a register on a server only");
        // A database that is not there, named with a password that must
        // show nowhere.
        QString uri = TestServer();
        uri.replace(u"/vorbany?"_s, u"/nikde?"_s).replace(u"postgres@"_s, u"postgres:Tajne-heslo@"_s);
        QVERIFY(uri.contains(u"Tajne-heslo"_s));
        TADOConnection connection;
        connection.ConnectionString = TADOConnection::ConnectionStringFor(uri);
        TADOTable table;
        table.setObjectName(u"ADOTable1"_s);
        table.SetConnection(&connection);
        const QString error = errorOf([&] { connection.Open(); });
        QVERIFY2(error.contains(u"database \"nikde\" does not exist"_s), qPrintable(error));
        QCOMPARE(errorOf([&] { table.Open(); }), error);
        QVERIFY(!table.Active());
        QVERIFY(!error.contains(u"Tajne-heslo"_s));
    }

    void displayName_data()
    {
        // clang-format off
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("shown");
        QTest::newRow("file") << u"a:b@c.mdb"_s << u"a:b@c.mdb"_s;
        QTest::newRow("no password") << u"postgresql://jan@server/firma"_s << u"postgresql://jan@server/firma"_s;
        QTest::newRow("password") << u"postgresql://jan:tajne@server:5432/firma"_s << u"postgresql://jan@server:5432/firma"_s;
        QTest::newRow("password with @") << u"postgres://jan:ta@jne@server/firma"_s << u"postgres://jan@server/firma"_s;
        QTest::newRow("password option") << u"postgresql:///firma?host=/run/pg&password=tajne&sslmode=disable"_s
                                         << u"postgresql:///firma?host=/run/pg&sslmode=disable"_s;
        QTest::newRow("password option first") << u"postgresql:///firma?password=tajne"_s << u"postgresql:///firma"_s;
        QTest::newRow("password option spelt with an escape")
            << u"postgresql:///db?user=u&pass%77ord=S3cret"_s << u"postgresql:///db?user=u"_s;
        QTest::newRow("password option twice") << u"postgresql:///db?password=x&password=S3cret&host=/run/pg"_s
                                               << u"postgresql:///db?host=/run/pg"_s;
        QTest::newRow("scheme in capitals") << u"POSTGRESQL://jan:tajne@server/firma"_s
                                            << u"POSTGRESQL://jan@server/firma"_s;
        // clang-format on
    }
    void displayName()
    {
        QFETCH(QString, dataSource);
        QFETCH(QString, shown);
        QCOMPARE(DisplayName(dataSource), shown);
        QCOMPARE(WithoutPassword(u"cannot read "_s + dataSource, dataSource), u"cannot read "_s + shown);
    }

    // libpq names the piece of a URI it cannot read, which may be the
    // password, however short.
    void passwordInAnEngineMessage_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("password"); // as it shows in libpq's message
        QTest::newRow("bad escape") << u"postgresql://jan:ta%zzjne@server/firma"_s << u"zzjne"_s;
        QTest::newRow("short password, bad escape") << u"postgresql://jan:%z1@server/firma"_s << u"%z1"_s;
        QTest::newRow("two letters, bad escape in an option")
            << u"postgresql:///firma?host=/nikde&password=a%zb"_s << u"a%zb"_s;
        QTest::newRow("escaped key, bad escape") << u"postgresql:///firma?pass%77ord=Q%"_s << u"Q%"_s;
    }
    void passwordInAnEngineMessage()
    {
        QFETCH(QString, uri);
        QFETCH(QString, password);
        TADOConnection connection;
        connection.ConnectionString = TADOConnection::ConnectionStringFor(uri);
        const QString error = errorOf([&] { connection.Open(); });
        QVERIFY2(!error.isEmpty() && !error.contains(password), qPrintable(error));
    }

    void dateField()
    {
        RegisterFixture f;
        f.createRegister();
        f.open();
        f.table->Append();
        TField *date = f.table->FieldByName(Inspected);
        date->SetAsDateTime({QDate(2025, 3, 15), QTime(0, 0)});
        QCOMPARE(date->AsString(), u"15.3.2025"_s);
        f.table->Post();
        QCOMPARE(date->AsDateTime(), TDateTime({QDate(2025, 3, 15), QTime(0, 0)}));
        f.table->Append();
        f.table->FieldByName(Name)->SetAsString(u"bez data"_s);
        f.table->Post();
        QCOMPARE(errorOf([&] { date->AsDateTime(); }), u"'' is not a valid date and time"_s);
        QCOMPARE(f.table->RecNo(), 2);
    }

    void writeLockOfAnotherProgram_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("refused");
        QTest::newRow("brief") << 150 << false;
        QTest::newRow("longer than the timeout") << 1500 << true;
    }
    void writeLockOfAnotherProgram()
    {
        FILE_ONLY();
        QFETCH(int, holdMs);
        QFETCH(bool, refused);
        RegisterFixture f;
        f.createRegister();
        f.open(600);

        QSemaphore locked, release;
        const QString path = f.path();
        std::thread other([&] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
                db.setDatabaseName(path);
                db.open();
                QSqlQuery q(db);
                q.exec(u"BEGIN IMMEDIATE"_s);
                locked.release();
                release.tryAcquire(1, holdMs);
                q.exec(u"COMMIT"_s);
            }
            QSqlDatabase::removeDatabase(u"other"_s);
        });
        locked.acquire();
        f.table->Append();
        f.table->FieldByName(Name)->SetAsString(u"Čekající"_s);
        const QString error = errorOf([&] { f.table->Post(); });
        release.release();
        other.join();
        if (refused) {
            QCOMPARE(error, u"database is locked"_s);
            QCOMPARE(f.table->State(), dsInsert);
            f.table->First(); // the lock is gone: the settle stores it
        } else {
            QCOMPARE(error, QString());
        }
        QCOMPARE(f.scalar(u"SELECT count(*) FROM \"Vorbany\""_s).toInt(), 1);
    }

    // Texts another program stored that QString would not give back as they
    // are: the update must compare with the bytes read, or no row matches.
    void oddTextsCanBeEdited_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("fileOnly"); // a server holds only UTF-8
        QTest::newRow("U+FEFF at the start") << QByteArray("\xEF\xBB\xBFNovák") << false;
        QTest::newRow("U+FEFF inside") << QByteArray("Nov\xEF\xBB\xBFák") << false;
        QTest::newRow("not UTF-8") << QByteArray("Nov\xE1k") << true;
        QTest::newRow("not UTF-8, cut short") << QByteArray("Nov\xC3") << true;
    }
    void oddTextsCanBeEdited()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, fileOnly);
        if (fileOnly && RegisterFixture::server())
            QSKIP("a register file only");
        RegisterFixture f;
        f.createRegister();
        const auto storedName = [&] {
            const auto engine = f.other();
            const auto select = engine->Prepare(Sql(u"SELECT {Name} FROM \"Vorbany\""));
            return select->Step() ? select->Text(0).toByteArray() : QByteArray();
        };
        {
            const auto engine = f.other();
            const auto insert = engine->Prepare(Sql(u"INSERT INTO \"Vorbany\" ({Name}) VALUES (?)"));
            insert->Bind(1, std::optional<QByteArrayView>(stored));
            insert->Run();
        }
        QCOMPARE(storedName(), stored);
        f.open();

        // Another field changed: the odd text stays as it was, byte for byte.
        f.table->Edit();
        f.table->FieldByName(Address)->SetAsString(u"Zlín"_s);
        QCOMPARE(errorOf([&] { f.table->Post(); }), QString());
        QCOMPARE(storedName(), stored);
        // The odd text itself typed over.
        f.table->Edit();
        f.table->FieldByName(Name)->SetAsString(u"Novák Jan"_s);
        QCOMPARE(errorOf([&] { f.table->Post(); }), QString());
        QCOMPARE(f.table->State(), dsBrowse);
        QCOMPARE(f.scalar(Sql(u"SELECT {Name} FROM \"Vorbany\"")).toString(), u"Novák Jan"_s);
    }

    // Another workstation keeps the row locked in an open transaction: the
    // post waits as long as the connection's timeout says, is then refused
    // in plain words and stays pending; a lock released in time is waited
    // for.
    void rowLockOfAnotherWorkstation_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("refused");
        QTest::newRow("brief") << 150 << false;
        QTest::newRow("longer than the timeout") << 3000 << true;
    }
    void rowLockOfAnotherWorkstation()
    {
        if (!RegisterFixture::server())
            QSKIP("a register on a server only");
        QFETCH(int, holdMs);
        QFETCH(bool, refused);
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s});
        f.open(600);

        QSemaphore locked, release;
        auto other = f.other();
        std::thread holder([&] {
            other->Begin(TEngine::TTransaction::Write);
            other->Execute(Sql(u"UPDATE \"Vorbany\" SET {Address} = 'Brno'"));
            locked.release();
            release.tryAcquire(1, holdMs);
            other->Commit();
        });
        locked.acquire();
        f.table->Edit();
        f.table->FieldByName(Name)->SetAsString(u"Čekající"_s);
        const QString error = errorOf([&] { f.table->Post(); });
        release.release();
        holder.join();
        if (refused) {
            QVERIFY2(error.startsWith(u"Another user of the register is changing the same data and holds it "
                                      "locked; gave up after 0.6 s"_s),
                     qPrintable(error));
            QCOMPARE(f.table->State(), dsEdit);
            QCOMPARE(f.table->FieldByName(Name)->AsString(), u"Čekající"_s);
            f.table->First(); // the lock is gone: the settle stores it
        } else {
            QCOMPARE(error, QString());
        }
        QCOMPARE(f.table->State(), dsBrowse);
        QCOMPARE(f.scalar(Sql(u"SELECT {Name} || ' ' || {Address} FROM \"Vorbany\"")).toString(), u"Čekající Brno"_s);
    }

    // While a post waits for a row another workstation holds locked, the
    // hook runs again and again and the event loop with it (a timer fires);
    // the hook may give the post up, which the server then cancels: nothing
    // of it is stored and it stays pending. The lock timeout is far longer
    // than either, so only the hook can end the wait.
    void serverWaitRunsHook_data()
    {
        QTest::addColumn<bool>("giveUp");
        QTest::newRow("lock released from a timer") << false;
        QTest::newRow("given up by the hook") << true;
    }
    void serverWaitRunsHook()
    {
        if (!RegisterFixture::server())
            QSKIP("a register on a server only");
        QFETCH(bool, giveUp);
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s, u"Černý"_s});
        f.open(60000);
        auto *engine = dynamic_cast<TPgEngine *>(f.connection->Engine());
        QVERIFY(engine);

        const auto other = f.other();
        other->Begin(TEngine::TTransaction::Write);
        other->Execute(Sql(u"UPDATE \"Vorbany\" SET {Address} = 'Brno' WHERE \"ID\" = 2"));
        bool holding = true;
        const auto release = [&] {
            if (holding)
                other->Commit();
            holding = false;
        };
        int calls = 0;
        bool fired = false;
        QTimer::singleShot(50, [&] {
            fired = true;
            if (!giveUp)
                release();
        });
        engine->SetWaitHook([&] {
            ++calls;
            QCoreApplication::processEvents();
            return !(giveUp && fired);
        });

        f.table->First();
        f.table->Next();
        QCOMPARE(f.table->FieldByName(u"ID"_s)->AsString(), u"2"_s);
        f.table->Edit();
        f.table->FieldByName(Name)->SetAsString(u"Čekající"_s);
        const QString error = errorOf([&] { f.table->Post(); });
        engine->SetWaitHook({});
        QVERIFY(calls > 0);
        QVERIFY(fired);
        if (giveUp) {
            QCOMPARE(error, u"Stopped while waiting for the register's server; nothing was changed"_s);
            QCOMPARE(f.table->State(), dsEdit);
            release();
            QCOMPARE(f.scalar(Sql(u"SELECT {Name} || ' ' || {Address} FROM \"Vorbany\" WHERE \"ID\" = 2")).toString(),
                     u"Černý Brno"_s);
            // Pending still, and stored by the next settle.
            f.table->First();
        } else {
            QCOMPARE(error, QString());
        }
        QCOMPARE(f.table->State(), dsBrowse);
        QCOMPARE(f.scalar(Sql(u"SELECT {Name} || ' ' || {Address} FROM \"Vorbany\" WHERE \"ID\" = 2")).toString(),
                 u"Čekající Brno"_s);
        release();
    }

    // libpq's own words and the system's reasons it quotes follow the
    // locale; the program's data-access errors are English.
    void serverMessagesInEnglish()
    {
        const QByteArray previous = setlocale(LC_ALL, nullptr);
        if (!setlocale(LC_ALL, "cs_CZ.UTF-8"))
            QSKIP("no cs_CZ.UTF-8 locale here");
        // Nothing listens on port 1 of this machine.
        const QString error = errorOf([] { TPgEngine(u"postgresql://127.0.0.1:1/vorbany"_s, true); });
        setlocale(LC_ALL, previous.constData());
        QVERIFY2(error.contains(u"Connection refused"_s), qPrintable(error));
        QVERIFY2(!error.contains(u"Spojení"_s), qPrintable(error));
    }

    void connectionGoesFirst()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"A"_s});
        f.open();
        f.connection.reset();
        QVERIFY(!f.table->Active());
        QCOMPARE(errorOf([&] { f.table->Open(); }), u"ADOTable1: Missing Connection or ConnectionString"_s);
        f.table.reset();
    }

    void accessRegister_data()
    {
        // clang-format off
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("error");
        QTest::newRow("Jet 4 file without the register") << u"DateTestDatabase.mdb"_s << u"Vorbany"_s
                                                         << u"no such table: Vorbany"_s;
        QTest::newRow("Jet 3 table of other fields") << u"nwind.mdb"_s << u"Customers"_s
                                                     << u"ADOTable1: Field 'ID' not found"_s;
        // clang-format on
    }
    void accessRegister()
    {
        FILE_ONLY();
        QFETCH(QString, fixture);
        QFETCH(QString, table);
        QFETCH(QString, error);
        const QString source = QStringLiteral(VORBANY_FIXTURES "/access/") + fixture;
        if (!QFile::exists(source))
            QSKIP("the Access fixtures are not here");
        RegisterFixture f;
        QVERIFY(QFile::copy(source, f.path()));
        QFile::setPermissions(f.path(), QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray before = [&] {
            QFile in(f.path());
            in.open(QIODevice::ReadOnly);
            return in.readAll();
        }();

        TADOConnection connection;
        connection.Open();
        QVERIFY(connection.AccessFile());
        QVERIFY(connection.ReadOnly());
        TADOTable t;
        t.setObjectName(u"ADOTable1"_s);
        t.TableName = table;
        t.SetConnection(&connection);
        QCOMPARE(errorOf([&] { t.Open(); }), error);
        QVERIFY(!t.Active());
        t.SetConnection(nullptr);
        connection.Close();
        QFile in(f.path());
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), before);
    }

    void componentNames_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("component");
        QTest::newRow("accents and spaces") << u"Příjmení a jméno:"_s << u"ADOTable1Pjmenajmno"_s;
        QTest::newRow("leading accent") << u"Číslo zprávy:"_s << u"ADOTable1slozprvy"_s;
        QTest::newRow("plain") << u"ID"_s << u"ADOTable1ID"_s;
    }
    void componentNames()
    {
        QFETCH(QString, field);
        QFETCH(QString, component);
        TADOTable table;
        table.setObjectName(u"ADOTable1"_s);
        QCOMPARE(table.FieldByName(field)->Name(), component);
    }
};

QTEST_GUILESS_MAIN(TestTable)
#include "tst_table.moc"
