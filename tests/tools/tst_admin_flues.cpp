// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin sweep, due --flues and export --visits, run as a user
// would on a fixed day (VORBANY_TODAY).

#include "AdminTest.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "FlueStore.h"
#include "SqliteEngine.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

const QString Name = RegisterField::Name.toString();
const QString Inspected = RegisterField::InspectionDate.toString();
const QString Today = u"2026-12-17"_s;

Outcome Admin(const QString &dir, const QStringList &args)
{
    return RunAdmin(dir, args, {{u"VORBANY_TODAY"_s, Today}});
}

TFlue flueOf(qint64 customer, const QString &label, TFuel fuel, double kw, bool condensing = false)
{
    TFlue flue;
    flue.customerId = customer;
    flue.label = label;
    TAppliance appliance;
    appliance.fuel = fuel;
    appliance.powerKw = kw;
    appliance.condensing = condensing;
    flue.appliances = {appliance};
    return flue;
}

TVisit visitOf(qint64 customer, const QDate &date, qint64 flue, TTask task)
{
    TVisit visit;
    visit.customerId = customer;
    visit.date = date;
    TFlueCheck check;
    check.flueId = flue;
    check.task = task;
    check.recommendation = u"=SUM(A1)"_s;
    visit.checks = {check};
    return visit;
}

QStringList tables(const QString &path)
{
    Reader reader(path);
    QStringList names;
    for (const QVariantList &row : reader.Rows(u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY 1"_s))
        names << row[0].toString();
    return names;
}

} // namespace

class TestAdminFlues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // What the tool writes in its locale (C.UTF-8).
        SetFormatSettings({u"%m/%d/%Y"_s, u"%H:%M:%S"_s, {}, {}});
    }

    void sweep()
    {
        QTemporaryDir dir;
        QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {}));
        const QString path = dir.filePath(u"Vorbany.mdb"_s);
        const QStringList before = tables(path);

        Outcome shown = Admin(dir.path(), {u"sweep"_s, u"Vorbany.mdb"_s});
        QCOMPARE(shown.err, QByteArray());
        QCOMPARE(shown.out, QByteArray("Jméno: \nAdresa: \nIČO: \nTelefon: \nEmail: \nOprávnění: \n"));
        QCOMPARE(tables(path), before);

        const Outcome wrong
            = Admin(dir.path(), {u"sweep"_s, u"Vorbany.mdb"_s, u"--name"_s, u"Jan"_s, u"--ico"_s, u"00216207"_s});
        QCOMPARE(wrong.exitCode, 1);
        QVERIFY2(IsOneErrorLine(wrong.err) && wrong.err.contains("00216207"), wrong.err.constData());
        QCOMPARE(tables(path), before);

        const Outcome stored = Admin(dir.path(),
                                     {u"sweep"_s, u"--name"_s, u"Jan Kominík"_s, u"--ico=00216208"_s, u"--address"_s,
                                      u"Hlavní 1\nBrno"_s, u"--phone"_s, u"777 1"_s, u"--email"_s, u"jan@example.cz"_s,
                                      u"--licence"_s, u"ŽL 5"_s, u"Vorbany.mdb"_s});
        QCOMPARE(stored.err, QByteArray());
        QCOMPARE(stored.exitCode, 0);
        // One option later changes that one field only.
        QCOMPARE(Admin(dir.path(), {u"sweep"_s, u"Vorbany.mdb"_s, u"--phone"_s, u"777 2"_s}).exitCode, 0);
        shown = Admin(dir.path(), {u"sweep"_s, u"Vorbany.mdb"_s});
        QCOMPARE(shown.out,
                 QByteArray("Jméno: Jan Kominík\nAdresa: Hlavní 1 Brno\nIČO: 00216208\nTelefon: 777 2\n"
                            "Email: jan@example.cz\nOprávnění: ŽL 5\n"));
    }

    void dueByFlue_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray never = "1\tNovák Jan\tKomín 1\tkontrola\t2026-12-17\tdosud neprovedeno\n"
                                 "1\tNovák Jan\tKomín 1\tčištění\t2026-12-17\tdosud neprovedeno\n";
        const QByteArray solid = "2\tDvořák Petr\tKotelna\tkontrola\t2026-09-10\tpo termínu\n"
                                 "2\tDvořák Petr\tKotelna\tčištění\t2026-09-10\tpo termínu\n";
        const QByteArray gasCleaning = "2\tDvořák Petr\tPlyn\tčištění\t2027-01-20\t\n";
        const QByteArray yearly = "3\tSvoboda Karel\t\tkontrola\t2027-01-05\t\n";
        QTest::newRow("default 60 days") << QStringList{} << never + solid + gasCleaning + yearly;
        QTest::newRow("within 30 days") << QStringList{u"--within"_s, u"30"_s} << never + solid + yearly;
        QTest::newRow("within 0 days") << QStringList{u"--within=0"_s} << never + solid;
        QTest::newRow("a year and more") << QStringList{u"--within"_s, u"400"_s}
                                         << never + solid + "2\tDvořák Petr\tPlyn\tkontrola\t2028-01-20\t\n"
                + gasCleaning + yearly + "4\tSvobodová Eva\t\tkontrola\t2027-12-01\t\n";
    }
    void dueByFlue()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        // clang-format off
        QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {
            {{Name, u"Novák Jan"_s}},
            {{Name, u"Dvořák Petr"_s}, {Inspected, u"01/01/2020"_s}},
            {{Name, u"Svoboda Karel"_s}, {Inspected, u"01/05/2026"_s}},
            {{Name, u"Svobodová Eva"_s}, {Inspected, u"12/01/2026"_s}},
        }));
        // clang-format on
        {
            auto engine = std::make_unique<TSqliteEngine>(dir.filePath(u"Vorbany.mdb"_s), false, 3000);
            TFlueRegister store(*engine);
            TFlue never = flueOf(1, u"Komín 1"_s, TFuel::Liquid, 20, false);
            store.AddFlue(never);
            TFlue solid = flueOf(2, u"Kotelna"_s, TFuel::Solid, 60);
            store.AddFlue(solid);
            TFlue gas = flueOf(2, u"Plyn"_s, TFuel::Gas, 24, true);
            store.AddFlue(gas);
            TFlue unused = flueOf(2, u"Starý"_s, TFuel::Solid, 10);
            store.AddFlue(unused);
            store.PutOutOfService(unused.id);
            TVisit first = visitOf(2, QDate(2026, 3, 10), solid.id, TTask::CleaningAndCheck);
            store.StoreVisit(first);
            TVisit second = visitOf(2, QDate(2026, 1, 20), gas.id, TTask::CleaningAndCheck);
            store.StoreVisit(second);
        }
        const Outcome outcome = Admin(dir.path(), QStringList{u"due"_s, u"--flues"_s, u"Vorbany.mdb"_s} + options);
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, expected);
    }

    // A flue with no visit yet is due by its customer's last inspection
    // where that reads as a date, and now otherwise.
    void dueByFlueFromCustomerDate_data()
    {
        QTest::addColumn<QString>("inspected");
        QTest::addColumn<int>("fuel");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("solid, readable") << u"10/31/2026"_s << int(TFuel::Solid)
                                         << QByteArray("1\tNovák Jan\tKomín\tkontrola\t2027-10-31\t\n"
                                                       "1\tNovák Jan\tKomín\tčištění\t2027-02-28\t\n");
        QTest::newRow("gas, readable, overdue") << u"06/05/2025"_s << int(TFuel::Gas)
                                                << QByteArray("1\tNovák Jan\tKomín\tkontrola\t2026-06-05\tpo termínu\n"
                                                              "1\tNovák Jan\tKomín\tčištění\t2026-06-05\tpo termínu\n");
        const QByteArray never = "1\tNovák Jan\tKomín\tkontrola\t2026-12-17\tdosud neprovedeno\n"
                                 "1\tNovák Jan\tKomín\tčištění\t2026-12-17\tdosud neprovedeno\n";
        QTest::newRow("solid, empty") << QString() << int(TFuel::Solid) << never;
        QTest::newRow("gas, unreadable") << u"loni"_s << int(TFuel::Gas) << never;
    }
    void dueByFlueFromCustomerDate()
    {
        QFETCH(QString, inspected);
        QFETCH(int, fuel);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {{{Name, u"Novák Jan"_s}, {Inspected, inspected}}}));
        {
            auto engine = std::make_unique<TSqliteEngine>(dir.filePath(u"Vorbany.mdb"_s), false, 3000);
            TFlueRegister store(*engine);
            TFlue flue = flueOf(1, u"Komín"_s, TFuel(fuel), 20);
            store.AddFlue(flue);
        }
        const Outcome outcome
            = Admin(dir.path(), {u"due"_s, u"--flues"_s, u"--within"_s, u"400"_s, u"Vorbany.mdb"_s});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, expected);
    }

    void dueByFlueCsvAndErrors()
    {
        QTemporaryDir dir;
        // clang-format off
        QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {
            {{Name, u"Novák, Jan"_s}, {Inspected, u"01/05/2025"_s}},
            {{Name, u"Dvořák"_s}, {Inspected, u"zítra"_s}},
        }));
        // clang-format on
        const Outcome csv = Admin(dir.path(), {u"due"_s, u"--flues"_s, u"--format"_s, u"csv"_s, u"Vorbany.mdb"_s});
        QCOMPARE(csv.exitCode, 1);
        QVERIFY2(IsOneErrorLine(csv.err) && csv.err.startsWith("vorbany-admin: record ID 2: "), csv.err.constData());
        QCOMPARE(csv.out,
                 QByteArray("ID,Zákazník,Spalinová cesta,Úkon,Termín,Stav\r\n"
                            "1,\"Novák, Jan\",\"\",kontrola,2026-01-05,po termínu\r\n"));
        QCOMPARE(Admin(dir.path(), {u"due"_s, u"--within"_s, u"5"_s, u"Vorbany.mdb"_s}).exitCode, 2);
        QCOMPARE(Admin(dir.path(), {u"due"_s, u"--flues"_s, u"--within"_s, u"soon"_s, u"Vorbany.mdb"_s}).exitCode, 2);
        // Reading made no table.
        QCOMPARE(tables(dir.filePath(u"Vorbany.mdb"_s)), QStringList{u"Vorbany"_s} + QStringList{u"sqlite_sequence"_s});
    }

    void exportVisits_data()
    {
        QTest::addColumn<bool>("excel");
        QTest::newRow("plain") << false;
        QTest::newRow("excel") << true;
    }
    void exportVisits()
    {
        QFETCH(bool, excel);
        QTemporaryDir dir;
        QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {{{Name, u"Novák"_s}}}));
        {
            auto engine = std::make_unique<TSqliteEngine>(dir.filePath(u"Vorbany.mdb"_s), false, 3000);
            TFlueRegister store(*engine);
            TFlue flue = flueOf(1, u"Komín"_s, TFuel::Gas, 20);
            store.AddFlue(flue);
            TVisit visit = visitOf(1, QDate(2026, 2, 3), flue.id, TTask::Revision);
            visit.checks[0].openDefects = u"chybí dvířka; \"do jara\""_s;
            store.StoreVisit(visit);
        }
        QStringList args{u"export"_s};
        if (excel)
            args << u"--excel"_s;
        args << u"--visits"_s << u"visits.csv"_s << u"Vorbany.mdb"_s;
        const Outcome outcome = Admin(dir.path(), args);
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.out, QByteArray("Exported 1 visit row to visits.csv.\n"));
        const QByteArray s = excel ? ";" : ",";
        const QByteArray expected = (excel ? QByteArray("\xEF\xBB\xBF") : QByteArray())
            + QByteArray("ID,Zákazník,Spalinová cesta,Datum,Úkon,Číslo zprávy,Odstraněné nedostatky,Neodstraněné "
                         "nedostatky,Termín odstranění,Závěr,Doporučení,Ohrožení,Vydáno,Nahrazuje")
                  .replace(",", s)
            + "\r\n1" + s + "1" + s + "1" + s + "2026-02-03" + s + "revize" + s + "2026/0001" + s + "\"\"" + s
            + "\"chybí dvířka; \"\"do jara\"\"\"" + s + "\"\"" + s + "vyhovuje" + s + (excel ? "'=SUM(A1)" : "=SUM(A1)")
            + s + "0" + s + "2026-02-03" + s + "\"\"\r\n";
        QCOMPARE(ReadAll(dir.filePath(u"visits.csv"_s)), expected);
        // Never over an existing file.
        QCOMPARE(Admin(dir.path(), args).exitCode, 1);
    }

    // What the program cannot read goes out as stored, and each row holding
    // it is named on stderr; the export still succeeds.
    void exportVisitsKeepsWhatDoesNotRead()
    {
        QTemporaryDir dir;
        QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {{{Name, u"Novák"_s}}}));
        {
            auto engine = std::make_unique<TSqliteEngine>(dir.filePath(u"Vorbany.mdb"_s), false, 3000);
            TFlueRegister store(*engine);
            TFlue flue = flueOf(1, u"Komín"_s, TFuel::Gas, 20);
            store.AddFlue(flue);
            for (const QDate &date : {QDate(2026, 2, 3), QDate(2026, 5, 6)}) {
                TVisit visit = visitOf(1, date, flue.id, TTask::Check);
                store.StoreVisit(visit);
            }
            engine->Execute(u"UPDATE \"Kontroly\" SET \"Datum\" = '2026-13-45', \"Úkon\" = 'mytí' WHERE \"ID\" = 1"_s);
            engine->Execute(u"UPDATE \"Kontroly\" SET \"Vydáno\" = '6.5.2026' WHERE \"ID\" = 2"_s);
        }
        const Outcome outcome = Admin(dir.path(), {u"export"_s, u"--visits"_s, u"visits.csv"_s, u"Vorbany.mdb"_s});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray("Exported 2 visit rows to visits.csv.\n"));
        // In the order of the stored dates' texts.
        QCOMPARE(outcome.err,
                 QByteArray("vorbany-admin: \"Kontroly\" row ID 2: \"Vydáno\" '6.5.2026' is not a date (YYYY-MM-DD); "
                            "written as stored\n"
                            "vorbany-admin: \"Kontroly\" row ID 1: \"Datum\" '2026-13-45' is not a date (YYYY-MM-DD); "
                            "\"Úkon\" 'mytí' is not a task this program knows; written as stored\n"));
        const QList<QByteArray> lines = ReadAll(dir.filePath(u"visits.csv"_s)).split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[1].startsWith("2,1,1,2026-05-06,kontrola,2026/0002,"), lines[1].constData());
        QVERIFY2(lines[1].endsWith(",6.5.2026,\"\"\r"), lines[1].constData());
        QVERIFY2(lines[2].startsWith("1,1,1,2026-13-45,mytí,2026/0001,"), lines[2].constData());
    }

    // The demo's customers with flues, and a register made empty without
    // any flue table.
    void demo()
    {
        QTemporaryDir dir;
        QCOMPARE(Admin(dir.path(), {u"create"_s, u"empty.mdb"_s}).exitCode, 0);
        QVERIFY(!tables(dir.filePath(u"empty.mdb"_s)).contains(u"Kontroly"_s));
        QCOMPARE(Admin(dir.path(), {u"create"_s, u"--demo"_s, u"120"_s, u"Vorbany.mdb"_s}).exitCode, 0);
        Reader reader(dir.filePath(u"Vorbany.mdb"_s));
        QCOMPARE(reader.Value(u"SELECT COUNT(*) FROM \"Spalinové cesty\""_s).toInt(), 6);
        QCOMPARE(reader.Value(u"SELECT COUNT(DISTINCT \"Číslo zprávy\") FROM \"Kontroly\""_s).toInt(), 9);
        // Each customer's last report is the one the register names.
        QCOMPARE(reader
                     .Value(Sql(u"SELECT COUNT(*) FROM \"Vorbany\" v WHERE {ReportNumber} = (SELECT MAX(\"Číslo "
                                "zprávy\") FROM \"Kontroly\" k WHERE k.\"Zákazník\" = v.\"ID\")"))
                     .toInt(),
                 3);
        const Outcome due = Admin(dir.path(), {u"due"_s, u"--flues"_s, u"--within"_s, u"400"_s, u"Vorbany.mdb"_s});
        QCOMPARE(due.exitCode, 0);
        QVERIFY(due.out.contains("Komín 2 – kotelna"));
        const Outcome again = Admin(dir.path(), {u"create"_s, u"--demo"_s, u"120"_s, u"again.mdb"_s});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(Admin(dir.path(), {u"export"_s, u"--visits"_s, u"a.csv"_s, u"Vorbany.mdb"_s}).exitCode, 0);
        QCOMPARE(Admin(dir.path(), {u"export"_s, u"--visits"_s, u"b.csv"_s, u"again.mdb"_s}).exitCode, 0);
        QCOMPARE(ReadAll(dir.filePath(u"a.csv"_s)), ReadAll(dir.filePath(u"b.csv"_s)));
    }
};

QTEST_GUILESS_MAIN(TestAdminFlues)

#include "tst_admin_flues.moc"
