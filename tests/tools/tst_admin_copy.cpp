// SPDX-License-Identifier: GPL-3.0-or-later
// Every way vorbany-admin copies a register carries every table it holds:
// backup, backup --daily, restore and the copy a restore keeps, import of a
// register file; compared table by table and row by row, whatever tables
// the register holds. What must never go back (report numbers, mails sent,
// IDs given) does not go back. With a test server, the same against its
// register.

#include "AdminTest.h"
#include "DailyBackup.h"
#include "FlueData.h"
#include "FlueStore.h"
#include "PgEngine.h"
#include "RegisterFixture.h"
#include "RegisterName.h"
#include "ReminderTables.h"
#include "SqliteEngine.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Rows = QList<QStringList>;
using Tables = QMap<QString, Rows>;

const QString Unknown = u"Tabulka jiného programu"_s;

std::unique_ptr<TEngine> engineOf(const QString &registerName)
{
    if (IsServerRegister(registerName))
        return std::make_unique<TPgEngine>(registerName, false);
    return std::make_unique<TSqliteEngine>(registerName, false, 3000);
}

// The fixture's register by a name that holds wherever the current folder is.
QString registerOf(const RegisterFixture &f)
{
    return f.server() ? f.dataSource() : f.path();
}

// Every table of the register: its column names, then its rows sorted, each
// value as text ("<null>" for none, a real number as a number, which the
// engines write differently). A table added to the program later is
// compared as well.
Tables tablesOf(const QString &registerName)
{
    const auto engine = engineOf(registerName);
    Tables tables;
    for (const QString &table : engine->Tables()) {
        QList<TColumnInfo> columns = engine->Columns(table);
        std::sort(columns.begin(), columns.end(),
                  [](const TColumnInfo &a, const TColumnInfo &b) { return a.name < b.name; });
        QStringList names;
        for (const TColumnInfo &column : std::as_const(columns))
            names << column.name;
        const auto select = engine->Prepare(u"SELECT "_s + ColumnList(names) + u" FROM "_s + QuoteIdentifier(table));
        Rows rows;
        while (select->Step()) {
            QStringList row;
            for (int i = 0; i < columns.size(); ++i) {
                std::optional<QString> value = select->Value(i);
                if (value && columns[i].kindName == u"Float"_s)
                    value = QString::number(value->toDouble(), 'g', 15);
                row << value.value_or(u"<null>"_s);
            }
            rows << row;
        }
        std::sort(rows.begin(), rows.end());
        rows.prepend(names);
        tables.insert(table, rows);
    }
    return tables;
}

// Names the first table and row that differ.
void compareTables(const Tables &actual, const Tables &expected)
{
    QCOMPARE(actual.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const Rows &got = actual[it.key()];
        QCOMPARE(got.first(), it->first());
        for (qsizetype i = 1; i < std::max(got.size(), it->size()); ++i) {
            const QString have = i < got.size() ? got[i].join(u" | "_s) : u"(none)"_s;
            const QString want = i < it->size() ? it->at(i).join(u" | "_s) : u"(none)"_s;
            QVERIFY2(have == want, qPrintable(it.key() + u", row "_s + QString::number(i) + u": "_s + have
                                              + u"\n   expected: "_s + want));
        }
    }
}

Tables withoutRestoreMark(Tables tables)
{
    Rows &settings = tables[RegisterSettings::Table.toString()];
    settings.removeIf([](const QStringList &row) { return row.contains(RegisterSettings::Restored.toString()); });
    return tables;
}

// A register of the program's making: 60 demo customers, some with flues,
// appliances and visits under report numbers, and the report counter; the
// sweep; reminders sent; a table of another program's; the last customer
// deleted (so that the ID counter is above every ID) with a flue left
// behind, tied to nobody now.
void makeFixture(const QString &dir, const QString &registerName)
{
    const Outcome made = RunAdmin(dir, {u"create"_s, u"--demo"_s, u"60"_s, registerName});
    QVERIFY2(made.exitCode == 0, made.err.constData());
    const auto engine = engineOf(registerName);
    TFlueRegister flues(*engine);
    TSweep sweep;
    sweep.name = u"Jan Kominík"_s;
    sweep.address = u"Zlín, Dlouhá 1"_s;
    sweep.ico = u"25596641"_s;
    flues.SaveSweep(sweep);
    TFlue left;
    left.customerId = 60;
    left.label = u"Komín u garáže"_s;
    flues.AddFlue(left);
    const QList<TFlue> own = flues.Flues(4);
    QVERIFY(!own.isEmpty());
    const QString flueReminder = QString::number(own[0].id) + u"|čištění|2026-05-01"_s;
    const QStringList statements{
        u"DELETE FROM \"Vorbany\" WHERE \"ID\" = 60"_s,
        u"CREATE TABLE \"Připomínky\" (\"ID\" INTEGER NOT NULL, \"Datum kontroly:\" TEXT NOT NULL, \"Kdy\" TEXT NOT "
        "NULL, \"Jak\" TEXT NOT NULL, PRIMARY KEY (\"ID\", \"Datum kontroly:\"))"_s,
        u"INSERT INTO \"Připomínky\" VALUES (4, '03/15/2026', '2026-03-01T08:00:00', 'e-mail')"_s,
        u"CREATE TABLE \"Připomínky spalinových cest\" (\"ID\" INTEGER NOT NULL, \"Úkon\" TEXT NOT NULL, \"Kdy\" "
        "TEXT NOT NULL, \"Jak\" TEXT NOT NULL, PRIMARY KEY (\"ID\", \"Úkon\"))"_s,
        u"INSERT INTO \"Připomínky spalinových cest\" VALUES (4, '"_s + flueReminder
            + u"', '2026-04-20T08:00:00', 'dopis')"_s,
        u"CREATE TABLE \""_s + Unknown + u"\" (\"Číslo\" INTEGER, \"Text\" TEXT, \"Částka\" REAL)"_s,
        u"INSERT INTO \""_s + Unknown + u"\" VALUES (1, 'první', 1.25), (2, NULL, 3), (NULL, '', NULL)"_s,
    };
    for (const QString &sql : statements)
        engine->Execute(sql);
}

void run(const QString &dir, const QStringList &args, const QMap<QString, QString> &env = {})
{
    const Outcome outcome = RunAdmin(dir, args, env);
    QVERIFY2(outcome.exitCode == 0, qPrintable(args.join(u' ') + u": "_s + QString::fromUtf8(outcome.err)));
    QCOMPARE(outcome.err, QByteArray());
}

TVisit visitOf(qint64 customer, const QDate &date, const QList<TFlue> &flues)
{
    TVisit visit;
    visit.customerId = customer;
    visit.date = date;
    for (const TFlue &flue : flues) {
        TFlueCheck check;
        check.flueId = flue.id;
        visit.checks.append(check);
    }
    return visit;
}

qint64 serialOf(const QString &number)
{
    return number.section(u'/', 1).toLongLong();
}

} // namespace

class TestAdminCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetFormatSettings(czechSettings()); }

    void everyTableTravels_data();
    void everyTableTravels();
    void restoreNeverTakesBackWhatWentOut();
    void appendBringsTheHistory();
    void customerIdsNeverGivenTwice();
};

void TestAdminCopy::everyTableTravels_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("backup") << u"backup"_s;
    QTest::newRow("backup --daily") << u"daily"_s;
    QTest::newRow("restore") << u"restore"_s;
    QTest::newRow("restore's safety copy") << u"safety copy"_s;
    // A register file goes into a new file by a copy, not by import.
    if (RegisterFixture::server()) {
        QTest::newRow("backup of a file to a server") << u"backup to server"_s;
        QTest::newRow("import into a new register") << u"import new"_s;
    }
    QTest::newRow("import into an empty register") << u"import empty"_s;
}

void TestAdminCopy::everyTableTravels()
{
    QFETCH(QString, path);
    RegisterFixture f;
    const QString reg = registerOf(f);
    makeFixture(f.dir(), f.dataSource());
    if (QTest::currentTestFailed())
        return;
    const Tables original = tablesOf(reg);
    for (QStringView table : {RegisterTableName, RegisterSettings::Table, FlueTable::Sweep, FlueTable::Flues,
                              FlueTable::Appliances, FlueTable::Checks, FlueTable::ReportNumbers,
                              ReminderTable::Customers, ReminderTable::Flues, QStringView(Unknown)})
        QVERIFY2(original.value(table.toString()).size() > 1, qPrintable(table.toString()));
    const QString copy = f.dir() + u"/copy.mdb"_s;

    if (path == u"backup"_s) {
        run(f.dir(), {u"backup"_s, f.dataSource(), u"copy.mdb"_s});
        compareTables(tablesOf(copy), original);
    } else if (path == u"daily"_s) {
        QTemporaryDir data;
        run(f.dir(), {u"backup"_s, u"--daily"_s, f.dataSource()},
            {{u"XDG_DATA_HOME"_s, data.path()}, {u"VORBANY_TODAY"_s, u"2026-12-15"_s}});
        compareTables(tablesOf(QDir(BackupFolderFor(reg, data.path()))
                                   .filePath(DailyBackupName(BackupBaseName(reg), QDate(2026, 12, 15)))),
                      original);
    } else if (path == u"restore"_s || path == u"safety copy"_s) {
        run(f.dir(), {u"backup"_s, f.dataSource(), u"copy.mdb"_s});
        f.exec({u"DELETE FROM \"Spalinové cesty\" WHERE \"Zákazník\" = 4"_s,
                u"UPDATE \"Vorbany\" SET \"Příjmení a jméno:\" = 'Změněný' WHERE \"ID\" = 1"_s,
                u"DELETE FROM \"Kominík\""_s, u"DELETE FROM \"Nastavení\""_s,
                u"INSERT INTO \""_s + Unknown + u"\" VALUES (9, 'později', 9.5)"_s});
        const Tables changed = tablesOf(reg);
        const Outcome restored = RunAdmin(f.dir(), {u"restore"_s, u"copy.mdb"_s, f.dataSource()});
        QCOMPARE(restored.err, QByteArray());
        QCOMPARE(restored.exitCode, 0);
        if (path == u"restore"_s) {
            compareTables(withoutRestoreMark(tablesOf(reg)), tablesOf(copy));
        } else {
            const QRegularExpressionMatch kept
                = QRegularExpression(u"^Kept a copy of .+ as it was in (.+)\\.$"_s, QRegularExpression::MultilineOption)
                      .match(QString::fromUtf8(restored.out));
            QVERIFY2(kept.hasMatch(), restored.out.constData());
            compareTables(tablesOf(kept.captured(1)), changed);
        }
    } else {
        // From a register file, into a register of its own.
        QString source = f.path();
        if (f.server()) {
            run(f.dir(), {u"backup"_s, f.dataSource(), u"copy.mdb"_s});
            source = copy;
        }
        const Tables expected = tablesOf(source);
        RegisterFixture into;
        const QString target = registerOf(into);
        if (path == u"import empty"_s)
            run(into.dir(), {u"create"_s, into.dataSource()});
        run(into.dir(), {path == u"backup to server"_s ? u"backup"_s : u"import"_s, source, into.dataSource()});
        compareTables(tablesOf(target), expected);
    }
}

// A report issued after the copy stays issued: the restore names it (it is
// now only in the safety copy), and its number is never given again;
// reminders sent meanwhile stay recorded, and IDs given meanwhile are not
// given again.
void TestAdminCopy::restoreNeverTakesBackWhatWentOut()
{
    RegisterFixture f;
    const QString reg = registerOf(f);
    makeFixture(f.dir(), f.dataSource());
    if (QTest::currentTestFailed())
        return;
    run(f.dir(), {u"backup"_s, f.dataSource(), u"copy.mdb"_s});
    QString issued;
    qint64 flueAdded = 0;
    {
        const auto engine = engineOf(reg);
        TFlueRegister flues(*engine);
        TVisit visit = visitOf(4, QDate(2026, 12, 10), flues.Flues(4));
        issued = flues.StoreVisit(visit);
        TFlue flue;
        flue.customerId = 4;
        flue.label = u"Nový komín"_s;
        flueAdded = flues.AddFlue(flue);
        engine->Execute(u"INSERT INTO \"Připomínky\" VALUES (5, '12/01/2026', '2026-12-10T09:00:00', 'e-mail')"_s);
    }
    const Tables before = tablesOf(reg);

    const Outcome restored = RunAdmin(f.dir(), {u"restore"_s, u"copy.mdb"_s, f.dataSource()});
    QCOMPARE(restored.err, QByteArray());
    QCOMPARE(restored.exitCode, 0);
    const QList<QByteArray> lines = restored.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[2], "Reports issued since the backup, now only in the safety copy: " + issued.toUtf8() + '.');
    const QString kept = QRegularExpression(u"in (.+)\\.$"_s).match(QString::fromUtf8(lines[0])).captured(1);
    compareTables(tablesOf(kept), before);

    const auto engine = engineOf(reg);
    const auto count = [&](const QString &sql) {
        const auto select = engine->Prepare(sql);
        return select->Step() ? select->Int64(0) : -1;
    };
    QCOMPARE(count(u"SELECT count(*) FROM \"Kontroly\" WHERE \"Číslo zprávy\" = '"_s + issued + u'\''), 0);
    QCOMPARE(count(u"SELECT count(*) FROM \"Připomínky\""_s), 2);
    TFlueRegister flues(*engine);
    TVisit again = visitOf(4, QDate(2026, 12, 11), flues.Flues(4));
    const QString next = flues.StoreVisit(again);
    QVERIFY2(next.startsWith(u"2026/"_s) && serialOf(next) > serialOf(issued), qPrintable(next + u" after "_s + issued));
    TFlue flue;
    flue.customerId = 4;
    flue.label = u"Ještě jeden"_s;
    QVERIFY(flues.AddFlue(flue) > flueAdded);
}

// A register file added to a register in use brings its customers' flues,
// appliances and visits, tied to the customers' new IDs; report numbers
// stay as issued, and a number both registers have refuses the whole
// append.
void TestAdminCopy::appendBringsTheHistory()
{
    RegisterFixture f;
    const QString reg = registerOf(f);
    run(f.dir(), {u"create"_s, u"--demo"_s, u"3"_s, f.dataSource()});
    run(f.dir(), {u"create"_s, u"--demo"_s, u"10"_s, u"source.mdb"_s});
    const QString source = f.dir() + u"/source.mdb"_s;
    struct Customer
    {
        QString name;
        QList<TFlue> flues;
        QList<TVisit> visits;
    };
    const auto historyOf = [](TEngine &engine, qint64 id) {
        TFlueRegister flues(engine);
        const auto name = engine.Prepare(u"SELECT \"Příjmení a jméno:\" FROM \"Vorbany\" WHERE \"ID\" = ?"_s);
        name->Bind(1, id);
        Customer customer{name->Step() ? name->Value(0).value_or(QString()) : QString(), flues.Flues(id),
                          flues.Visits(id)};
        return customer;
    };
    Customer brought;
    {
        const auto engine = engineOf(source);
        brought = historyOf(*engine, 4);
        TFlue left;
        left.customerId = 99;
        left.label = u"Komín nikoho"_s;
        TFlueRegister(*engine).AddFlue(left);
        engine->Execute(u"CREATE TABLE \"Připomínky\" (\"ID\" INTEGER NOT NULL, \"Datum kontroly:\" TEXT NOT NULL, "
                        "\"Kdy\" TEXT NOT NULL, \"Jak\" TEXT NOT NULL, PRIMARY KEY (\"ID\", \"Datum kontroly:\"))"_s);
        engine->Execute(u"INSERT INTO \"Připomínky\" VALUES (4, '03/15/2026', '2026-03-01T08:00:00', 'e-mail')"_s);
    }
    QCOMPARE(brought.flues.size(), 2);
    QVERIFY(!brought.visits.isEmpty());

    const Outcome added = RunAdmin(f.dir(), {u"import"_s, u"--append"_s, u"source.mdb"_s, f.dataSource()});
    QCOMPARE(added.err, QByteArray());
    QCOMPARE(added.exitCode, 0);
    const Tables after = tablesOf(reg);
    {
        const auto engine = engineOf(reg);
        const auto find = engine->Prepare(u"SELECT \"ID\" FROM \"Vorbany\" WHERE \"Příjmení a jméno:\" = ?"_s);
        find->Bind(1, std::optional<QString>(brought.name));
        QVERIFY(find->Step());
        const qint64 id = find->Int64(0);
        QVERIFY2(id > 3, qPrintable(QString::number(id)));
        const Customer arrived = historyOf(*engine, id);
        QCOMPARE(arrived.flues.size(), brought.flues.size());
        QHash<qint64, QString> labels;
        for (qsizetype i = 0; i < arrived.flues.size(); ++i) {
            QCOMPARE(arrived.flues[i].label, brought.flues[i].label);
            QCOMPARE(arrived.flues[i].appliances.size(), brought.flues[i].appliances.size());
            QCOMPARE(arrived.flues[i].appliances[0].type, brought.flues[i].appliances[0].type);
            labels.insert(arrived.flues[i].id, arrived.flues[i].label);
            labels.insert(-brought.flues[i].id, brought.flues[i].label);
        }
        QCOMPARE(arrived.visits.size(), brought.visits.size());
        for (qsizetype v = 0; v < arrived.visits.size(); ++v) {
            QCOMPARE(arrived.visits[v].reportNumber, brought.visits[v].reportNumber);
            QCOMPARE(arrived.visits[v].date, brought.visits[v].date);
            QCOMPARE(arrived.visits[v].checks.size(), brought.visits[v].checks.size());
            for (qsizetype c = 0; c < arrived.visits[v].checks.size(); ++c)
                QCOMPARE(labels.value(arrived.visits[v].checks[c].flueId),
                         labels.value(-brought.visits[v].checks[c].flueId));
        }
        // The reminder sent is recorded for the customer's new ID: not sent again.
        const auto reminded = engine->Prepare(u"SELECT \"ID\" FROM \"Připomínky\""_s);
        QVERIFY(reminded->Step());
        QCOMPARE(reminded->Int64(0), id);
        QVERIFY(!reminded->Step());
        // The flue the source kept of a customer it no longer has is nobody's.
        const auto nobody = engine->Prepare(
            u"SELECT \"Zákazník\" IS NULL FROM \"Spalinové cesty\" WHERE \"Označení\" = 'Komín nikoho'"_s);
        QVERIFY(nobody->Step());
        QVERIFY(nobody->Int64(0) != 0 || nobody->Text(0) == "t");
        // The next report of the year comes after the source's.
        TFlueRegister flues(*engine);
        const QString last = brought.visits.first().reportNumber;
        QCOMPARE(flues.PeekReportNumber(last.left(4).toInt()),
                 u"%1/%2"_s.arg(last.left(4)).arg(serialOf(last) + 1, 4, 10, QLatin1Char('0')));
    }

    const Outcome twice = RunAdmin(f.dir(), {u"import"_s, u"--append"_s, u"source.mdb"_s, f.dataSource()});
    QCOMPARE(twice.exitCode, 1);
    QVERIFY(IsOneErrorLine(twice.err));
    QVERIFY2(twice.err.contains("both registers have issued reports " + brought.visits.last().reportNumber.toUtf8())
                 && twice.err.contains("nothing was stored"),
             twice.err.constData());
    compareTables(tablesOf(reg), after);
}

// After every customer was deleted, customers imported with IDs the
// register gave before get new ones, and the next record one never given:
// the flues and visits of the customers that were stay theirs.
void TestAdminCopy::customerIdsNeverGivenTwice()
{
    RegisterFixture f;
    run(f.dir(), {u"create"_s, u"--demo"_s, u"10"_s, f.dataSource()});
    f.exec({u"DELETE FROM \"Vorbany\""_s});
    QVERIFY(WriteAll(f.dir() + u"/ids.csv"_s, "ID,Příjmení a jméno:\r\n1,A\r\n2,B\r\n3,C\r\n"));
    const Outcome imported = RunAdmin(f.dir(), {u"import"_s, u"ids.csv"_s, f.dataSource()});
    QCOMPARE(imported.err, QByteArray());
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(imported.out, "Imported 3 customers into " + DisplayName(f.dataSource()).toUtf8()
                               + "; 3 came with IDs the register had given or named before (up to 10) and got new "
                                 "ones.\n");
    f.open();
    f.table->Append();
    f.table->FieldByName(RegisterField::Name)->SetAsString(u"D"_s);
    f.table->Post();
    QStringList ids = f.column(u"SELECT \"ID\" FROM \"Vorbany\" ORDER BY \"ID\""_s);
    QCOMPARE(f.walkNames(), QStringList({u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
    const QStringList named = f.column(u"SELECT \"Zákazník\" FROM \"Spalinové cesty\" UNION SELECT \"Zákazník\" "
                                       "FROM \"Kontroly\""_s);
    QCOMPARE(named, QStringList{u"4"_s});
    for (const QString &id : std::as_const(ids))
        QVERIFY2(id.toLongLong() > 10, qPrintable(ids.join(u',')));
    std::sort(ids.begin(), ids.end());
    QCOMPARE(std::unique(ids.begin(), ids.end()), ids.end());
}

QTEST_GUILESS_MAIN(TestAdminCopy)
#include "tst_admin_copy.moc"
