// SPDX-License-Identifier: GPL-3.0-or-later
// The flue tables beside the register table: made by the first write only,
// read as another program made them, visits stored whole or not at all,
// report numbers never twice and without gaps.
#include "DateText.h"
#include "FieldSql.h"
#include "FlueStore.h"
#include "RegisterFixture.h"

#include <QtTest>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Two names here are easy to mix up: Inspected holds the inspection date field, while the
// register's own Inspected field, the count of flues checked, is kept as CheckedCount.
const QString Inspected = RegisterField::InspectionDate.toString();
const QString Issued = RegisterField::IssueDate.toString();
const QString Number = RegisterField::ReportNumber.toString();
const QString Chimneys = RegisterField::Chimneys.toString();
const QString CheckedCount = RegisterField::Inspected.toString();
const QString Suitable = RegisterField::Suitable.toString();

// The id stays unset: AddFlue fills it in, which fluesRoundTrip checks. Fuel, power and the
// condensing flag are the parameters because the intervals between visits are judged from the
// flue's appliances; in these tests 20 kW of solid fuel gives cleaning after 4 months, 55 kW gives
// 6.
TAppliance appliance(TFuel fuel, double kw, bool condensing = false)
{
    TAppliance a;
    a.kind = u"kotel"_s;
    a.type = u"Viadrus U22"_s;
    a.fuel = fuel;
    a.powerKw = kw;
    a.condensing = condensing;
    a.location = u"sklep"_s;
    return a;
}

// Builds a flue that is not stored yet. inService is left at its default, and AddFlue writes the
// new id into the object passed, so callers keep the variable and use its id in visits and later
// changes.
TFlue flue(qint64 customer, const QString &label, const QList<TAppliance> &appliances)
{
    TFlue f;
    f.customerId = customer;
    f.label = label;
    f.construction = u"zděný"_s;
    f.effectiveHeight = u"8 m"_s;
    f.appliances = appliances;
    return f;
}

// Every check gets the same task and verdict, so a test that needs a mixed visit changes single
// entries of checks afterwards. The issue date is left unset, and storing then takes the day of
// the visit for it. An empty flue list gives a visit without checks.
TVisit visitOf(qint64 customer, const QDate &date, const QList<qint64> &flues, TVerdict verdict = TVerdict::Passes)
{
    TVisit v;
    v.customerId = customer;
    v.date = date;
    for (qint64 id : flues) {
        TFlueCheck check;
        check.flueId = id;
        check.task = TTask::CleaningAndCheck;
        check.verdict = verdict;
        check.recommendation = u"vyměnit vložku"_s;
        v.checks.append(check);
    }
    return v;
}

// Opens a further connection to the fixture's register, apart from the one behind the grid, as the
// tool or a second workstation would have. The tests pass 1000 for lockMs, and 30000 where two
// writers compete for the same register.
std::unique_ptr<TEngine> engineFor(const RegisterFixture &f, int lockMs)
{
    if (RegisterFixture::server())
        return std::make_unique<TPgEngine>(f.dataSource(), false, lockMs);
    return std::make_unique<TSqliteEngine>(f.path(), false, lockMs);
}

// Both queries are sorted, so that lists taken before and after can be compared as they are. On
// SQLite sqlite_master also names indexes, triggers and views, so an index left behind shows up
// too; on the server the list keeps to the current schema.
QString tableListSql()
{
    return RegisterFixture::server()
        ? u"SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() ORDER BY 1"_s
        : u"SELECT name FROM sqlite_master ORDER BY 1"_s;
}

} // namespace

// Each test builds its own RegisterFixture and shares no rows with the others; only the clock and
// the date format, set once in initTestCase, hold for all of them. Qt Test finds the tests as
// private slots, and a slot ending in _data supplies the rows for the slot of the same name
// without that ending.
class TestFlueStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. Expected values throughout the class rest on what is set
    // here.
    void initTestCase()
    {
        // Day and month without a leading zero: 30 September 2026 is written 30.9.2026, the form
        // visitThroughGrid expects in the register's fields.
        SetFormatSettings({u"%-d.%-m.%Y"_s, u"%H:%M:%S"_s, {}, {}});
        // A fixed today keeps the due dates and the refusal of future visits the same on whatever
        // day the tests run. Visits up to 17 December 2026 can be stored; visitRefused uses the
        // 18th as tomorrow.
        SetClock([] { return QDateTime(QDate(2026, 12, 17), QTime(9, 0)); });
    }

    // Opening and reading leave the register as it was: no table is made,
    // every list is empty, the customers are judged by the yearly rule.
    void readingMakesNothing()
    {
        RegisterFixture f;
        f.createRegister();
        f.addRecords({RegisterField::Name, RegisterField::InspectionDate},
                     {{u"Novák"_s, u"10.1.2026"_s}, {u"Dvořák"_s, u"5.6.2020"_s}});
        // Taken after the register table is made and before the store first touches it, so that
        // anything added by opening or reading shows as a difference at the end.
        const QStringList before = f.column(tableListSql());
        f.open();
        TFlueRegister store(*f.connection);
        QVERIFY(!store.HasFlueTables());
        QVERIFY(store.Sweep().isEmpty());
        QVERIFY(store.Flues(1).isEmpty());
        QVERIFY(store.Visits(1).isEmpty());
        QVERIFY(!store.Visit(1, QDate(2026, 1, 10)));
        QVERIFY(store.History(1).isEmpty());
        // Peeking shows the number the next visit would get without taking it; with no number
        // table yet, the year starts at 0001.
        QCOMPARE(store.PeekReportNumber(2026), u"2026/0001"_s);
        QStringList due;
        store.WalkDue(QDate(2026, 12, 17), QDate(2027, 2, 15), [&](const TFlueRegister::TDueItem &item) {
            due << item.customerName + u' ' + item.due.date.toString(Qt::ISODate);
        });
        // One year is added to each date: 10.1.2026 gives 2027-01-10, inside the window, and
        // 5.6.2020 gives 2021-06-05. The second lies long before the window's start and is still
        // reported, so overdue customers are not lost. The order is neither by date nor by name.
        QCOMPARE(due, (QStringList{u"Novák 2027-01-10"_s, u"Dvořák 2021-06-05"_s}));
        QCOMPARE(f.column(tableListSql()), before);
    }

    // A flue with no visit on record, in a register kept before flues: the
    // customer's last inspection counts for both tasks; without a date that
    // reads, the flue is due now. The card and the due walk agree.
    void flueWithoutVisitsFromCustomerDate_data()
    {
        // The column names must match the QFETCH names in the test below. The fuel travels as an
        // int and is cast back to TFuel there.
        QTest::addColumn<QString>("inspected");
        QTest::addColumn<int>("fuel");
        QTest::addColumn<QDate>("cleaning");
        QTest::addColumn<QDate>("check");
        QTest::addColumn<bool>("fromCustomer");
        const QDate now(2026, 12, 17);
        const int solid = int(TFuel::Solid), gas = int(TFuel::Gas);
        // Solid fuel at 20 kW: cleaning after 4 months, check after 12. Four months after 31
        // October would be 31 February, so the date falls back to the month's last day, 28
        // February 2027.
        QTest::newRow("solid, readable") << u"31.10.2026"_s << solid << QDate(2027, 2, 28) << QDate(2027, 10, 31) << true;
        // Gas has 12 months for both tasks. The result, 5 June 2026, is already past and must stay
        // that date instead of being moved up to today.
        QTest::newRow("gas, readable") << u"5.6.2025"_s << gas << QDate(2026, 6, 5) << QDate(2026, 6, 5) << true;
        QTest::newRow("solid, empty") << QString() << solid << now << now << false;
        QTest::newRow("gas, blank") << u"  "_s << gas << now << now << false;
        QTest::newRow("solid, unreadable") << u"loni v říjnu"_s << solid << now << now << false;
        // This one has the shape of a date but a month 13, so it must count as unreadable and must
        // not roll over into the next year.
        QTest::newRow("gas, unreadable") << u"31.13.2026"_s << gas << now << now << false;
    }
    // Three customers keep the cases apart: the first has no visit and takes the date of the data
    // row, the second has a visit for his only flue, the third a visit that covers one flue of
    // two. NextDue judges single flues, then WalkDue must come to the same dates.
    void flueWithoutVisitsFromCustomerDate()
    {
        QFETCH(QString, inspected);
        QFETCH(int, fuel);
        QFETCH(QDate, cleaning);
        QFETCH(QDate, check);
        QFETCH(bool, fromCustomer);
        RegisterFixture f;
        f.createRegister();
        f.addRecords({RegisterField::Name, RegisterField::InspectionDate},
                     {{u"Novák"_s, inspected}, {u"Dvořák"_s, u"1.12.2026"_s}, {u"Svoboda"_s, QString()}});
        f.open();
        TFlueRegister store(*f.connection);
        TFlue own = flue(1, u"Komín"_s, {appliance(TFuel(fuel), 20)});
        store.AddFlue(own);
        // Dvořák's flue was visited: his own date gives way to the visit.
        TFlue visited = flue(2, u"Komín"_s, {appliance(TFuel::Solid, 20)});
        store.AddFlue(visited);
        TVisit visit = visitOf(2, QDate(2026, 3, 1), {visited.id});
        store.StoreVisit(visit);
        // Written after StoreVisit, which sets this field itself, so that the register surely
        // holds the later date. Were it used, cleaning would be due on 1 April 2027; the visit of
        // 1 March 2026 makes it 1 July 2026.
        f.exec({u"UPDATE \"Vorbany\" SET \"Datum kontroly:\" = '1.12.2026' WHERE \"ID\" = 2"_s});
        // Svoboda's date is that of a visit that left his second flue out:
        // it says nothing of that flue, due now.
        TFlue checked = flue(3, u"Komín A"_s, {appliance(TFuel::Solid, 20)});
        store.AddFlue(checked);
        TFlue left = flue(3, u"Komín B"_s, {appliance(TFuel::Solid, 20)});
        store.AddFlue(left);
        TVisit partial = visitOf(3, QDate(2026, 3, 1), {checked.id});
        store.StoreVisit(partial);

        const QDate today(2026, 12, 17);
        // The store supplies the flue and the history, and NextDue works out the dates from these
        // two and the day given.
        const TFlueDue due = NextDue(store.Flues(1)[0], store.History(1), today);
        QCOMPARE(due.cleaning.date, cleaning);
        QCOMPARE(due.check.date, check);
        QCOMPARE(due.cleaning.fromCustomer, fromCustomer);
        QCOMPARE(due.check.fromCustomer, fromCustomer);
        // With no visit on record exactly one of two things holds: the date comes from the
        // customer, or the flue counts as never checked.
        QCOMPARE(due.check.never, !fromCustomer);
        const TFlueDue other = NextDue(store.Flues(2)[0], store.History(2), today);
        QCOMPARE(other.cleaning.date, QDate(2026, 7, 1));
        QVERIFY(!other.cleaning.fromCustomer);
        // Index 1 is the flue added second, the one the visit left out. The customer has a date by
        // now, yet it must not be lent to this flue.
        const TFlueDue leftOut = NextDue(store.Flues(3)[1], store.History(3), today);
        QVERIFY(leftOut.check.never && !leftOut.check.fromCustomer);

        QStringList walked;
        // The end of the window lies beyond the latest date expected, 31 October 2027, so each
        // task of each flue appears and the whole list can be compared.
        store.WalkDue(today, QDate(2028, 1, 1), [&](const TFlueRegister::TDueItem &item) {
            walked << QString::number(item.customerId) + u' ' + DueWhatText(item.what) + u' '
                    + item.due.date.toString(Qt::ISODate) + (item.due.never ? u" never"_s : QString());
        });
        const QString never = fromCustomer ? QString() : u" never"_s;
        // The walk goes customer by customer and flue by flue, the check before the cleaning,
        // whichever falls due first. The last two entries carry today's date because the flue was
        // never visited.
        QCOMPARE(walked, (QStringList{u"1 kontrola "_s + check.toString(Qt::ISODate) + never,
                                      u"1 čištění "_s + cleaning.toString(Qt::ISODate) + never,
                                      u"2 kontrola 2027-03-01"_s, u"2 čištění 2026-07-01"_s,
                                      u"3 kontrola 2027-03-01"_s, u"3 čištění 2026-07-01"_s,
                                      u"3 kontrola 2026-12-17 never"_s, u"3 čištění 2026-12-17 never"_s}));
    }

    // Writes flues, appliances and the sweep's own data, reads them back, and then changes them to
    // see that a change replaces the old rows without piling up new ones.
    void fluesRoundTrip()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s, u"Dvořák"_s});
        f.open();
        TFlueRegister store(*f.connection);
        TFlue kitchen = flue(1, u"Komín 1 – kuchyň"_s, {appliance(TFuel::Gas, 24, true), appliance(TFuel::Solid, 8)});
        TFlue other = flue(2, u"Komín A"_s, {appliance(TFuel::Liquid, 60)});
        store.AddFlue(kitchen);
        store.AddFlue(other);
        // AddFlue must hand the new ids back in the object passed, for the flue and for its
        // appliances; the other tests build their visits from them.
        QVERIFY(kitchen.id > 0 && other.id > kitchen.id);
        QVERIFY(kitchen.appliances[0].id > 0);

        QList<TFlue> flues = store.Flues(1);
        QCOMPARE(flues.size(), 1);
        QCOMPARE(flues[0].label, u"Komín 1 – kuchyň"_s);
        QCOMPARE(flues[0].effectiveHeight, u"8 m"_s);
        QVERIFY(flues[0].inService);
        QCOMPARE(flues[0].appliances.size(), 2);
        // Appliances come back in the order they were given, so the gas boiler stays first.
        QCOMPARE(flues[0].appliances[0].fuel, TFuel::Gas);
        QCOMPARE(flues[0].appliances[0].powerKw, 24.0);
        QVERIFY(flues[0].appliances[0].condensing);
        QCOMPARE(flues[0].appliances[1].fuel, TFuel::Solid);

        flues[0].note = u"vložka 2025"_s;
        // The new appliance has no id. ChangeFlue takes the list as the full new state, so the two
        // stored before must go.
        flues[0].appliances = {appliance(TFuel::Solid, 50.5)};
        store.ChangeFlue(flues[0]);
        store.PutOutOfService(other.id);
        // Read again from the register, so the checks below see what was stored and not the object
        // just changed.
        flues = store.Flues(1);
        QCOMPARE(flues[0].note, u"vložka 2025"_s);
        QCOMPARE(flues[0].appliances.size(), 1);
        QCOMPARE(flues[0].appliances[0].powerKw, 50.5);
        // A flue put out of service stays in the list with its flag cleared; earlier visits still
        // refer to it.
        QVERIFY(!store.Flues(2)[0].inService);
        // Two rows in all: one left for the first customer's flue, whose two were replaced, and
        // one for the other flue. If the old rows stayed, this would be 4.
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM \"Spotřebiče\""_s).toInt(), 2);

        TSweep sweep{u"Jan Kominík"_s, u"Hlavní 1, Brno"_s, u"00216208"_s,
                     u"777 123 456"_s, u"jan@example.cz"_s, u"ŽL 123"_s};
        store.SaveSweep(sweep);
        sweep.phone = u"777 000 111"_s;
        // The second save must overwrite the first. There is one sweep per register, hence the
        // count of one row below.
        store.SaveSweep(sweep);
        QCOMPARE(store.Sweep().phone, u"777 000 111"_s);
        QCOMPARE(store.Sweep().licence, u"ŽL 123"_s);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM \"Kominík\""_s).toInt(), 1);
    }

    // Through the grid: the rows, the customer's fields in the register
    // table and in the grid at once, the numbers in order.
    void visitThroughGrid()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s, u"Dvořák"_s});
        f.open();
        TFlueRegister store(*f.connection);
        TFlue a = flue(2, u"Komín 1"_s, {appliance(TFuel::Solid, 18)});
        TFlue b = flue(2, u"Komín 2"_s, {appliance(TFuel::Gas, 24, true)});
        // Put out of service before the first visit, this flue must not appear in the customer's
        // number of chimneys.
        TFlue c = flue(2, u"Komín 3"_s, {});
        store.AddFlue(a);
        store.AddFlue(b);
        store.AddFlue(c);
        store.PutOutOfService(c.id);

        TVisit first = visitOf(2, QDate(2026, 3, 4), {a.id, b.id});
        // One of the two flues fails, so that the number of passed checks, 1, differs from the
        // number of checks, 2, when the visit is read back.
        first.checks[1].verdict = TVerdict::Fails;
        first.checks[1].danger = true;
        QCOMPARE(TFlueRegister::StoreVisit(*f.table, first), u"2026/0001"_s);
        TVisit second = visitOf(2, QDate(2026, 9, 30), {a.id});
        // An issue date of its own, a day after the visit, shows that the two dates go to separate
        // fields. The first visit has none and must read back with its visit date.
        second.issued = QDate(2026, 10, 1);
        second.checks[0].task = TTask::Cleaning;
        QCOMPARE(TFlueRegister::StoreVisit(*f.table, second), u"2026/0002"_s);

        const int row = f.table->RowOfId(2);
        QCOMPARE(row, 1);
        // A null field reads as empty text here, so a field that was not written fails the
        // comparison instead of passing unnoticed.
        const auto gridValue = [&](const QString &field) {
            return f.table->RowValue(row, f.table->FieldByName(field)->Index()).value_or(QString());
        };
        QCOMPARE(gridValue(Inspected), u"30.9.2026"_s);
        QCOMPARE(gridValue(Issued), u"1.10.2026"_s);
        QCOMPARE(gridValue(Number), u"2026/0002"_s);
        // Two flues are in service out of three stored. The two values after it describe the
        // latest visit alone, which checked one flue and passed it.
        QCOMPARE(gridValue(Chimneys), u"2"_s);
        QCOMPARE(gridValue(CheckedCount), u"1"_s);
        QCOMPARE(gridValue(Suitable), u"1"_s);
        // Asked of the database directly, since a grid that was only refreshed on screen would
        // pass the checks above. The other customer's row must stay untouched.
        QCOMPARE(f.scalar(Sql(u"SELECT {ReportNumber} FROM \"Vorbany\" WHERE \"ID\" = 2")).toString(), u"2026/0002"_s);
        QVERIFY(f.scalar(Sql(u"SELECT {ReportNumber} FROM \"Vorbany\" WHERE \"ID\" = 1")).isNull());

        const QList<TVisit> visits = store.Visits(2);
        QCOMPARE(visits.size(), 2);
        // Visits come newest first, so index 0 is September and index 1 is March.
        QCOMPARE(visits[0].reportNumber, u"2026/0002"_s);
        QCOMPARE(visits[1].checks.size(), 2);
        QCOMPARE(visits[1].passedCount(), 1);
        QVERIFY(visits[1].checks[1].danger);
        QCOMPARE(visits[1].issued, QDate(2026, 3, 4));
        // The flue tables keep dates in ISO form whatever format the register uses for its own:
        // 2026-09-30 here, 30.9.2026 there.
        QCOMPARE(f.scalar(u"SELECT \"Datum\" FROM \"Kontroly\" WHERE \"Číslo zprávy\" = '2026/0002'"_s).toString(),
                 u"2026-09-30"_s);
        const std::optional<TVisit> march = store.Visit(2, QDate(2026, 3, 4));
        QVERIFY(march);
        QCOMPARE(march->checks[0].flueId, a.id);
        QCOMPARE(march->checks[1].verdict, TVerdict::Fails);

        // The cleaning in September moved the cleaning on, not the check.
        const TFlueDue due = NextDue(store.Flues(2)[0], store.History(2), QDate(2026, 12, 17));
        // Cleaning counts from 30 September, 4 months on; the check still counts from 4 March, 12
        // months on. Taking the newest visit for both tasks would put the check on 30 September
        // 2027.
        QCOMPARE(due.cleaning.date, QDate(2027, 1, 30));
        QCOMPARE(due.check.date, QDate(2027, 3, 4));
    }

    // The customer's fields show the latest visit: one entered afterwards
    // for an earlier day gets its report but moves nothing back. Dates go
    // into the register in the format its own dates are written in.
    void customerFieldsShowTheLatestVisit()
    {
        RegisterFixture f;
        f.createRegister();
        // The 15 cannot be a month, so this single date settles that the register writes the month
        // first, against the day-first format set in initTestCase.
        f.addRecords({RegisterField::Name, RegisterField::InspectionDate}, {{u"Novák"_s, u"12/15/2025"_s}});
        f.open();
        TFlueRegister store(*f.connection);
        TFlue a = flue(1, u"Komín 1"_s, {appliance(TFuel::Gas, 24)});
        store.AddFlue(a);
        TVisit later = visitOf(1, QDate(2026, 9, 30), {a.id});
        QCOMPARE(TFlueRegister::StoreVisit(*f.table, later), u"2026/0001"_s);
        // Stored second but dated earlier, and failing: had it reached the customer's fields, the
        // date, the number and the count of suitable flues would all show it.
        TVisit earlier = visitOf(1, QDate(2026, 6, 2), {a.id}, TVerdict::Fails);
        QCOMPARE(TFlueRegister::StoreVisit(*f.table, earlier), u"2026/0002"_s);

        const auto gridValue = [&](const QString &field) {
            return f.table->RowValue(0, f.table->FieldByName(field)->Index()).value_or(QString());
        };
        // Month first, as the register's own date; the day and the year's
        // width follow the session's form of that format.
        const auto usDate = [&](const QDate &date) { return DateToStr(TDateTime{date}, f.table->DateSettings()); };
        // Compares only the end of the text because a session may write the month as 09. It guards
        // the helper itself: with day and month swapped the later comparisons could agree on a
        // wrong format.
        QVERIFY2(usDate(QDate(2026, 9, 30)).endsWith(u"9/30/2026"_s), qPrintable(usDate(QDate(2026, 9, 30))));
        QCOMPARE(gridValue(Inspected), usDate(QDate(2026, 9, 30)));
        QCOMPARE(gridValue(Number), u"2026/0001"_s);
        QCOMPARE(gridValue(Suitable), u"1"_s);
        QCOMPARE(f.scalar(Sql(u"SELECT {InspectionDate} FROM \"Vorbany\" WHERE \"ID\" = 1")).toString(),
                 usDate(QDate(2026, 9, 30)));
        QCOMPARE(store.Visits(1).size(), 2);

        // The tool's path, without a grid, keeps to the same rule.
        auto engine = engineFor(f, 1000);
        TFlueRegister tool(*engine);
        TVisit older = visitOf(1, QDate(2026, 1, 5), {a.id});
        // The number follows the order of storing, not the date of the visit: January gets 0003
        // although two later visits already have lower numbers.
        QCOMPARE(tool.StoreVisit(older), u"2026/0003"_s);
        QCOMPARE(f.scalar(Sql(u"SELECT {ReportNumber} FROM \"Vorbany\" WHERE \"ID\" = 1")).toString(), u"2026/0001"_s);
        TVisit newest = visitOf(1, QDate(2026, 11, 3), {a.id});
        // The counterpart to the older visit: 3 November is later than 30 September, so now the
        // customer's fields must move.
        QCOMPARE(tool.StoreVisit(newest), u"2026/0004"_s);
        QCOMPARE(f.scalar(Sql(u"SELECT {InspectionDate} FROM \"Vorbany\" WHERE \"ID\" = 1")).toString(),
                 usDate(QDate(2026, 11, 3)));
    }

    // An issued report is never changed: a second report on the same day is
    // refused, a correction gets a number of its own and names the first.
    void correction()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s});
        f.open();
        TFlueRegister store(*f.connection);
        TFlue a = flue(1, u"Komín 1"_s, {appliance(TFuel::Gas, 20)});
        store.AddFlue(a);
        TVisit visit = visitOf(1, QDate(2026, 5, 5), {a.id});
        store.StoreVisit(visit);

        TVisit again = visitOf(1, QDate(2026, 5, 5), {a.id});
        // The message has to name the report already standing for that day and point to the way of
        // correcting it, so the texts looked for are part of what the user relies on.
        const QString refused = errorOf([&] { store.StoreVisit(again); });
        QVERIFY2(refused.contains(u"2026/0001"_s) && refused.contains(u"nahrazuje"_s)
                     && refused.contains(u"„Opravit zprávu…“"_s),
                 qPrintable(refused));

        TVisit fix = visitOf(1, QDate(2026, 5, 5), {a.id}, TVerdict::Fails);
        // With the replaced number set, the same customer and the same day are accepted; without
        // it the visit above was refused.
        fix.replaces = u"2026/0001"_s;
        QCOMPARE(store.StoreVisit(fix), u"2026/0002"_s);
        // Two visits now share the day, and asking for that day must give the one that stands, not
        // the one it replaced.
        QCOMPARE(store.Visit(1, QDate(2026, 5, 5))->reportNumber, u"2026/0002"_s);
        QCOMPARE(store.Visit(1, QDate(2026, 5, 5))->replaces, u"2026/0001"_s);
        const QList<TVisit> visits = store.Visits(1);
        QCOMPARE(visits.size(), 2);
        QCOMPARE(visits[1].replacedBy, u"2026/0002"_s);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM \"Kontroly\""_s).toInt(), 2);
        // Both reports kept, each naming the other; the old one printed
        // again is what it said, marked as replaced.
        const auto issuedColumn = [&](const QString &column, const QString &number) {
            return f.scalar(u"SELECT \""_s + column + u"\" FROM \"Vydané zprávy\" WHERE \"Číslo zprávy\" = '"_s + number
                            + u"'"_s);
        };
        // The link is kept in both directions: the old report's row is marked with the new number,
        // the new row names the old. The other two columns stay null, which shows that neither row
        // got the wrong half.
        QCOMPARE(issuedColumn(u"Nahrazena"_s, u"2026/0001"_s).toString(), u"2026/0002"_s);
        QVERIFY(issuedColumn(u"Nahrazuje"_s, u"2026/0001"_s).isNull());
        QCOMPARE(issuedColumn(u"Nahrazuje"_s, u"2026/0002"_s).toString(), u"2026/0001"_s);
        QVERIFY(issuedColumn(u"Nahrazena"_s, u"2026/0002"_s).isNull());
        const TVisitReport old = store.Report(visits[1]);
        QCOMPARE(old.replacedBy, u"2026/0002"_s);
        // The conclusion still comes from the first visit's verdict; only the mark of replacement
        // was added to it.
        QCOMPARE(old.flues[0].conclusion, TConclusion::Fit);
        const TVisitReport fixed = store.Report(visits[0]);
        QCOMPARE(fixed.replaces, u"2026/0001"_s);
        QCOMPARE(fixed.replacedBy, QString());
        QCOMPARE(fixed.flues[0].conclusion, TConclusion::Unfit);

        // Report 0001 already has a replacement, and a second one would leave two corrections
        // standing side by side. The day differs from the first visit's, so the rule of one report
        // a day does not come into play.
        TVisit twice = visitOf(1, QDate(2026, 5, 6), {a.id});
        twice.replaces = u"2026/0001"_s;
        QVERIFY(!errorOf([&] { store.StoreVisit(twice); }).isEmpty());
        TVisit unknown = visitOf(1, QDate(2026, 5, 6), {a.id});
        unknown.replaces = u"2026/0099"_s;
        QVERIFY(!errorOf([&] { store.StoreVisit(unknown); }).isEmpty());
        // Only two visits were stored. The refused ones must not have used up a number, or the
        // series would have a gap.
        QCOMPARE(store.PeekReportNumber(2026), u"2026/0003"_s);
    }

    // What the report says is kept with the visit: printed again it is what
    // was handed over, though the flue, the sweep and the customer change
    // afterwards and later visits move the flue's next check.
    void issuedReportIsKept()
    {
        RegisterFixture f;
        f.createRegister();
        f.addRecords({RegisterField::Name, RegisterField::Address}, {{u"Novák Jan"_s, u"Vsetín 12"_s}});
        f.open();
        TFlueRegister store(*f.connection);
        store.SaveSweep({u"Jan Kominík"_s, u"Hlavní 1, Brno"_s, u"00216208"_s, u"777 123 456"_s, {}, u"ŽL 123"_s});
        TFlue a = flue(1, u"Komín 1"_s, {appliance(TFuel::Solid, 18)});
        store.AddFlue(a);
        TVisit visit = visitOf(1, QDate(2026, 3, 4), {a.id});
        TFlueRegister::StoreVisit(*f.table, visit);

        // Read back from the register before anything changes, this is the reference for the
        // comparison at the end.
        const TVisitReport issued = store.Report(store.Visits(1)[0]);
        QVERIFY(!issued.fromTodaysData);
        QCOMPARE(issued.number, u"2026/0001"_s);
        QCOMPARE(issued.clientName, u"Novák Jan"_s);
        QCOMPARE(issued.sweep.name, u"Jan Kominík"_s);
        QCOMPARE(issued.flues[0].designation, u"Komín 1"_s);
        // Twelve months from 4 March 2026. Worked out anew after the September visit it would be 1
        // September 2027, so this field shows whether the kept report is used.
        QCOMPARE(issued.flues[0].nextCheck, QDate(2027, 3, 4));
        QCOMPARE(f.scalar(u"SELECT \"Vydáno\" FROM \"Vydané zprávy\""_s).toString(), u"2026-03-04"_s);

        a.label = u"Komín 1 – přestavěný"_s;
        a.appliances = {appliance(TFuel::Gas, 24, true)};
        store.ChangeFlue(a);
        // The new sweep leaves fields empty that the old one had filled, so a report mixing kept
        // and present data would differ from the one issued.
        store.SaveSweep({u"Petr Nástupce"_s, u"Jiná 2, Zlín"_s, {}, {}, {}, {}});
        f.exec({Sql(u"UPDATE \"Vorbany\" SET {Name} = 'Nováková Jana', {Address} = 'Zlín 1'")});
        TVisit later = visitOf(1, QDate(2026, 9, 1), {a.id});
        store.StoreVisit(later);

        const QList<TVisit> visits = store.Visits(1);
        QCOMPARE(visits.size(), 2);
        // Compares the whole report at once. The two checks after it show that the changes did
        // reach the register and that a report issued later picks them up; without them, changes
        // that were never stored would pass as well.
        QCOMPARE(store.Report(visits[1]), issued);
        QCOMPARE(store.Report(visits[0]).clientName, u"Nováková Jana"_s);
        QCOMPARE(store.Report(visits[0]).flues[0].designation, u"Komín 1 – přestavěný"_s);
    }

    // The register's rules, each refused for its reason before anything is
    // written: no row, no report kept, no number used up.
    void visitRefused_data()
    {
        using enum EVisitRefused::TReason;
        // The fault is a word that the test turns into one change to an otherwise valid visit. The
        // reason is compared as well, so a refusal for some other cause does not pass.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<EVisitRefused::TReason>("reason");
        QTest::newRow("dated tomorrow") << u"tomorrow"_s << FutureDate;
        // An unknown customer owns no flue either, so this visit breaks two rules. The reason
        // expected fixes their order: the customer is looked up before the flues are compared.
        QTest::newRow("unknown customer") << u"customer"_s << UnknownCustomer;
        QTest::newRow("no flue") << u"no flue"_s << NoFlue;
        QTest::newRow("another customer's flue") << u"foreign"_s << ForeignFlue;
        QTest::newRow("flue out of service") << u"retired"_s << FlueOutOfService;
        QTest::newRow("flue twice") << u"twice"_s << FlueTwice;
        // The day holds a replaced report and its correction: the
        // correction stands.
        QTest::newRow("second report of the day") << u"same day"_s << SecondOnTheDay;
        QTest::newRow("correcting an unknown report") << u"unknown report"_s << UnknownReport;
        QTest::newRow("correcting a replaced report") << u"replaced report"_s << AlreadyReplaced;
    }
    // Starts from a register holding one report and its correction, spoils a valid visit in one
    // way, and checks the reason, the row counts and the next number.
    void visitRefused()
    {
        QFETCH(QString, fault);
        QFETCH(EVisitRefused::TReason, reason);
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s, u"Dvořák"_s});
        auto engine = engineFor(f, 1000);
        TFlueRegister store(*engine);
        TFlue own = flue(1, u"Komín 1"_s, {appliance(TFuel::Gas, 20)});
        TFlue retired = flue(1, u"Komín 2"_s, {});
        TFlue other = flue(2, u"Komín A"_s, {});
        store.AddFlue(own);
        store.AddFlue(retired);
        store.AddFlue(other);
        store.PutOutOfService(retired.id);
        TVisit first = visitOf(1, QDate(2026, 5, 5), {own.id});
        store.StoreVisit(first);
        TVisit fix = visitOf(1, QDate(2026, 5, 5), {own.id}, TVerdict::Fails);
        // StoreVisit writes the new number into the visit passed, so it can be taken from there.
        fix.replaces = first.reportNumber;
        store.StoreVisit(fix);

        // As it stands this visit would be accepted: a past day with no report, the customer's own
        // flue in service. Each branch below changes one thing in it.
        TVisit visit = visitOf(1, QDate(2026, 6, 1), {own.id});
        if (fault == u"tomorrow"_s)
            visit.date = QDate(2026, 12, 18);
        else if (fault == u"customer"_s)
            visit.customerId = 9;
        else if (fault == u"no flue"_s)
            visit.checks.clear();
        else if (fault == u"foreign"_s)
            visit.checks[0].flueId = other.id;
        else if (fault == u"retired"_s)
            visit.checks[0].flueId = retired.id;
        else if (fault == u"twice"_s)
            visit.checks.append(visit.checks[0]);
        else if (fault == u"same day"_s)
            visit.date = first.date;
        else if (fault == u"unknown report"_s)
            visit.replaces = u"2026/0099"_s;
        else if (fault == u"replaced report"_s)
            visit.replaces = first.reportNumber;

        // Joins visit rows, kept reports and the last number used into one text, so a single
        // comparison covers all three. The last subquery gives one value because only the year
        // 2026 has been used.
        const QString counts = u"SELECT (SELECT COUNT(*) FROM \"Kontroly\") || '/' || "
                               "(SELECT COUNT(*) FROM \"Vydané zprávy\") || '/' || "
                               "(SELECT \"Poslední\" FROM \"Čísla zpráv\")"_s;
        const QString before = f.scalar(counts).toString();
        // Makes sure the starting state is the one intended; two visits with one check each give
        // two rows.
        QCOMPARE(before, u"2/2/2"_s);
        // Stays empty if nothing is thrown, so a visit that is wrongly accepted fails the
        // comparison with the reason.
        std::optional<EVisitRefused::TReason> refused;
        try {
            store.StoreVisit(visit);
        } catch (const EVisitRefused &e) {
            refused = e.Reason();
            QVERIFY(!e.Message().isEmpty());
        }
        QCOMPARE(refused, std::optional(reason));
        QCOMPARE(f.scalar(counts).toString(), before);
        QCOMPARE(store.PeekReportNumber(2026), u"2026/0003"_s);
    }

    // A correction may still describe a flue its report covered, though it
    // has been put out of service since; a new visit may not.
    void correctionOfARetiredFlue()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s});
        auto engine = engineFor(f, 1000);
        TFlueRegister store(*engine);
        TFlue a = flue(1, u"Komín 1"_s, {appliance(TFuel::Solid, 10)});
        // The order matters: the flue has to be in service for the first visit and out of service
        // before the two that follow.
        store.AddFlue(a);
        TVisit visit = visitOf(1, QDate(2026, 6, 1), {a.id});
        store.StoreVisit(visit);
        store.PutOutOfService(a.id);
        TVisit fresh = visitOf(1, QDate(2026, 6, 2), {a.id});
        // Names the exception type, so an error of the database would not be taken for a refusal
        // by the rules.
        QVERIFY(!errorOf<EVisitRefused>([&] { store.StoreVisit(fresh); }).isEmpty());
        TVisit fix = visitOf(1, QDate(2026, 6, 1), {a.id}, TVerdict::Fails);
        // This is the only thing that tells the accepted visit's kind from the refused one above:
        // it replaces a report that covered the flue.
        fix.replaces = visit.reportNumber;
        QCOMPARE(store.StoreVisit(fix), u"2026/0002"_s);
    }

    // Refused at its last step (the register table's row) or at its first
    // (a flue of another customer): nothing of it stays, not even the
    // tables the first write made, and its number goes to the next visit.
    void refusedVisitLeavesNothing_data()
    {
        // The same test runs for both ways of storing a visit, since each has to undo its own
        // work.
        QTest::addColumn<bool>("throughGrid");
        QTest::newRow("tool") << false;
        QTest::newRow("grid") << true;
    }
    // A trigger on the register table refuses the update of the customer's row, which comes after
    // the visit's rows are written. The test then looks for remains in the tables, in the grid and
    // in the visit itself, lifts the refusal and stores a visit.
    void refusedVisitLeavesNothing()
    {
        QFETCH(bool, throughGrid);
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s, u"Dvořák"_s});
        // The trigger fires while the note is null, as it is in records made with names alone, so
        // filling in the note later lifts it without dropping the trigger. PostgreSQL needs a
        // function for it; SQLite takes the statement inline.
        if (RegisterFixture::server()) {
            f.exec({Sql(u"CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.{Note} IS NULL THEN "
                        "RAISE EXCEPTION 'refused by the register'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"),
                    u"CREATE TRIGGER refuse BEFORE UPDATE ON \"Vorbany\" FOR EACH ROW EXECUTE FUNCTION refuse()"_s});
        } else {
            // RAISE(ABORT) undoes the failing statement only and leaves the transaction open with
            // the earlier inserts in it. The visit's rows vanish only if the store rolls back
            // itself, which is what is tested here.
            f.exec({Sql(u"CREATE TRIGGER refuse BEFORE UPDATE ON \"Vorbany\" WHEN NEW.{Note} IS NULL "
                        "BEGIN SELECT RAISE(ABORT, 'refused by the register'); END")});
        }
        f.open();
        TFlueRegister store(*f.connection);
        const auto storeVisit = [&](TVisit &visit) {
            if (throughGrid)
                TFlueRegister::StoreVisit(*f.table, visit);
            else
                store.StoreVisit(visit);
        };
        {
            // The flue is added over a second connection, so the store under test meets tables
            // that another connection has made.
            auto other = f.other();
            TFlueRegister direct(*other);
            TFlue a = flue(1, u"Komín 1"_s, {appliance(TFuel::Solid, 10)});
            direct.AddFlue(a);
            TVisit visit = visitOf(1, QDate(2026, 4, 1), {a.id});
            const QString refused = errorOf([&] { storeVisit(visit); });
            QVERIFY2(refused.contains(u"refused by the register"_s), qPrintable(refused));
            // The number is taken before the last step fails. It must not stay in the caller's
            // object, where it would pass for a report that was issued.
            QVERIFY(visit.reportNumber.isEmpty());
            QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM \"Kontroly\""_s).toInt(), 0);
            // The number row goes with the rollback, too; this is why the visit stored at the end
            // gets 0001 again.
            QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM \"Čísla zpráv\""_s).toInt(), 0);
            QVERIFY(f.scalar(Sql(u"SELECT {InspectionDate} FROM \"Vorbany\" WHERE \"ID\" = 1")).isNull());
            // The grid's first row must not show a date that the register refused; an empty
            // optional means the field is null.
            QVERIFY(!f.table->RowValue(0, f.table->FieldByName(Inspected)->Index()));

            // A flue of another customer: refused before anything is written.
            TVisit foreign = visitOf(2, QDate(2026, 4, 1), {a.id});
            QVERIFY(errorOf([&] { storeVisit(foreign); }).contains(u"nepatří"_s));

            // Setting the note passes the trigger itself, because it looks at the new row.
            f.exec({Sql(u"UPDATE \"Vorbany\" SET {Note} = 'ok'")});
            // The notes were written past the grid. Opening the table again loads the rows as they
            // are now, before a visit is stored through it.
            f.table->Close();
            f.table->Open();
            TVisit stored = visitOf(1, QDate(2026, 4, 2), {a.id});
            storeVisit(stored);
            QCOMPARE(stored.reportNumber, u"2026/0001"_s);
        }
    }

    // The tables made by the first write of a visit are gone again when it
    // is refused.
    void refusedFirstWriteMakesNoTable()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s});
        const QStringList before = f.column(tableListSql());
        f.open();
        TFlueRegister store(*f.connection);
        // No flue has been added, so the flue tables do not exist yet and flue 7 belongs to
        // nobody. StoreVisit is the first write and must take back whatever it made before
        // refusing.
        TVisit visit = visitOf(1, QDate(2026, 4, 1), {7});
        QVERIFY(errorOf([&] { store.StoreVisit(visit); }).contains(u"nepatří"_s));
        QCOMPARE(f.column(tableListSql()), before);
    }

    // A pending record the register refuses stops the visit before it
    // begins.
    void refusedPendingRecordStoresNoVisit()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s});
        f.open();
        TFlueRegister store(*f.connection);
        TFlue a = flue(1, u"Komín 1"_s, {appliance(TFuel::Gas, 20)});
        store.AddFlue(a);
        f.table->First();
        // The edit is left open on purpose, without a post: storing a visit through the grid has
        // to deal with the pending record first.
        f.table->Edit();
        f.table->FieldByName(RegisterField::Name)->SetAsString(u"Novák Jan"_s);
        // Changes the same field behind the grid's back. The record was read as Novák and is now
        // Nováková, so posting the pending edit no longer finds what it started from.
        f.exec({Sql(u"UPDATE \"Vorbany\" SET {Name} = 'Nováková'")});
        TVisit visit = visitOf(1, QDate(2026, 4, 1), {a.id});
        QVERIFY(!errorOf([&] { TFlueRegister::StoreVisit(*f.table, visit); }).isEmpty());
        // Checks both sides: no visit row, and no inspection date in the customer's record.
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM \"Kontroly\""_s).toInt(), 0);
        QVERIFY(f.scalar(Sql(u"SELECT {InspectionDate} FROM \"Vorbany\"")).isNull());
    }

    // Tables another program made with only the documented columns, and
    // rows naming only those, are read and written as they are.
    void tablesOfAnotherProgram()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s});
        const bool pg = RegisterFixture::server();
        // Either key lets the inserts below leave out the ID, and the first row gets 1; the
        // appliance and the visit rely on that when they refer to flue 1.
        const QString key = pg ? u"bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"_s : u"INTEGER PRIMARY KEY"_s;
        // Only three tables are made: none for issued reports and none for the numbers. The store
        // has to get along without them when reading and add them when it writes.
        f.exec({u"CREATE TABLE \"Spalinové cesty\" (\"ID\" "_s + key
                    + u", \"Zákazník\" INTEGER, \"Označení\" TEXT, \"Adresa objektu\" TEXT, \"Podlaží\" TEXT, "
                      "\"Provedení\" TEXT, \"Vložka\" TEXT, \"Účinná výška\" TEXT, \"Kouřovod\" TEXT, \"Revize\" TEXT, "
                      "\"V provozu\" INTEGER, \"Poznámka\" TEXT)"_s,
                u"CREATE TABLE \"Spotřebiče\" (\"ID\" "_s + key
                    + u", \"Spalinová cesta\" INTEGER, \"Druh\" TEXT, \"Typ\" TEXT, \"Palivo\" TEXT, \"Výkon\" REAL, "
                      "\"Kondenzační\" INTEGER, \"Sezónní\" INTEGER, \"Umístění\" TEXT)"_s,
                u"CREATE TABLE \"Kontroly\" (\"ID\" "_s + key
                    + u", \"Zákazník\" INTEGER, \"Spalinová cesta\" INTEGER, \"Datum\" TEXT, \"Úkon\" TEXT, "
                      "\"Číslo zprávy\" TEXT, \"Odstraněné nedostatky\" TEXT, \"Neodstraněné nedostatky\" TEXT, "
                      "\"Termín odstranění\" TEXT, \"Závěr\" TEXT, \"Doporučení\" TEXT, \"Ohrožení\" INTEGER, "
                      "\"Vydáno\" TEXT)"_s,
                u"INSERT INTO \"Spalinové cesty\" (\"Zákazník\", \"Označení\") VALUES (1, 'Komín u sousedů')"_s,
                u"INSERT INTO \"Spotřebiče\" (\"Spalinová cesta\", \"Palivo\", \"Výkon\") VALUES (1, 'pevné', 55)"_s,
                u"INSERT INTO \"Kontroly\" (\"Zákazník\", \"Spalinová cesta\", \"Datum\", \"Úkon\", \"Číslo zprávy\") "
                "VALUES (1, 1, '2026-02-01', 'kontrola', '2026/0007')"_s});
        f.open();
        TFlueRegister store(*f.connection);
        const QList<TFlue> flues = store.Flues(1);
        QCOMPARE(flues.size(), 1);
        QVERIFY(flues[0].inService); // nobody said otherwise
        // 55 kW of solid fuel, given by the fuel and the power alone, has 6 months for both tasks,
        // where the 20 kW used elsewhere has 4 and 12.
        QCOMPARE(FlueIntervals(flues[0]), (TFlueIntervals{6, 6}));
        QCOMPARE(store.Visits(1).size(), 1);
        // No conclusion was written. It must read as absent, not as passed or failed.
        QCOMPARE(store.Visits(1)[0].checks[0].verdict, std::nullopt);
        // No report kept for it: described by today's data, and says so.
        const TVisitReport foreign = store.Report(store.Visits(1)[0]);
        QVERIFY(foreign.fromTodaysData);
        QCOMPARE(foreign.clientName, u"Novák"_s);
        QCOMPARE(foreign.flues[0].designation, u"Komín u sousedů"_s);
        // Its numbers are taken into account.
        QCOMPARE(store.PeekReportNumber(2026), u"2026/0008"_s);
        TVisit visit = visitOf(1, QDate(2026, 8, 1), {flues[0].id});
        QCOMPARE(TFlueRegister::StoreVisit(*f.table, visit), u"2026/0008"_s);
        TVisit fix = visitOf(1, QDate(2026, 8, 1), {flues[0].id}, TVerdict::Fails);
        fix.replaces = u"2026/0008"_s;
        QCOMPARE(store.StoreVisit(fix), u"2026/0009"_s);
        // The visits table made above has no column for the replaced number, so the link must come
        // from what the store itself added.
        QCOMPARE(store.Visit(1, QDate(2026, 8, 1))->replaces, u"2026/0008"_s);
    }

    // Two workstations storing visits at once: every number once, none left
    // out.
    void numbersFromTwoConnections()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s, u"Dvořák"_s});
        // Fifteen visits for each connection give the numbers 0001 to 0030.
        constexpr int PerConnection = 15;
        // Each thread writes only the element of its own index, and the main thread reads them
        // after both have ended, so no lock is needed.
        QStringList numbers[2];
        QString errors[2];
        // Runs in a thread of its own with its own engine. Errors are kept as text and compared
        // after the join: an exception leaving a thread's function would end the whole program.
        const auto work = [&](int who) {
            try {
                // The long limit lets a writer wait for the other's transaction instead of
                // failing; with thirty visits competing, a short one could report an error that
                // has nothing to do with the numbers.
                auto engine = engineFor(f, 30000);
                TFlueRegister store(*engine);
                // Both make the tables at once, too.
                TFlue own = flue(who + 1, u"Komín"_s, {appliance(TFuel::Gas, 20)});
                store.AddFlue(own);
                for (int i = 0; i < PerConnection; ++i) {
                    // Both threads use the same days, 1 to 15 January. This does not break the
                    // rule of one report a day, because each thread has its own customer.
                    TVisit visit = visitOf(who + 1, QDate(2026, 1, 1).addDays(i), {own.id});
                    numbers[who] << store.StoreVisit(visit);
                }
            } catch (const Exception &e) {
                errors[who] = e.Message();
            }
        };
        std::thread one(work, 0), two(work, 1);
        one.join();
        two.join();
        QCOMPARE(errors[0], QString());
        QCOMPARE(errors[1], QString());
        QStringList all = numbers[0] + numbers[1];
        // How the threads take turns is open, so only the set of numbers counts. The padding to
        // four digits makes the order of the text the order of the numbers.
        all.sort();
        QStringList expected;
        for (int i = 1; i <= 2 * PerConnection; ++i)
            expected << u"2026/%1"_s.arg(i, 4, 10, QLatin1Char('0'));
        QCOMPARE(all, expected);
        // Looks at the stored rows as well as the returned numbers; each visit has one check, so
        // there are as many distinct numbers as rows.
        QCOMPARE(f.scalar(u"SELECT COUNT(DISTINCT \"Číslo zprávy\") FROM \"Kontroly\""_s).toInt(), 2 * PerConnection);
    }

    // The server connection lost while the rows are written: nothing of the
    // visit is stored, and the grid still shows what the register holds.
    void serverLostMidway()
    {
        // SQLite works on a file without a server process, so there is no connection to be cut.
        if (!RegisterFixture::server())
            QSKIP("a server connection only");
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s});
        f.open();
        TFlueRegister store(*f.connection);
        TFlue a = flue(1, u"Komín 1"_s, {appliance(TFuel::Gas, 20)});
        // Has to come before the trigger is made: this first write also creates the visits table
        // the trigger is attached to.
        store.AddFlue(a);
        // The insert ends its own server process. Termination is only a signal, acted on at the
        // next point where the process can be interrupted; the sleep gives it one before the
        // trigger returns, so the loss falls within the visit's transaction.
        f.exec({u"CREATE FUNCTION lose() RETURNS trigger AS $$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); "
                "PERFORM pg_sleep(1); RETURN NEW; END $$ LANGUAGE plpgsql"_s,
                u"CREATE TRIGGER lose AFTER INSERT ON \"Kontroly\" FOR EACH ROW EXECUTE FUNCTION lose()"_s});
        TVisit visit = visitOf(1, QDate(2026, 4, 1), {a.id});
        const QString lost = errorOf([&] { TFlueRegister::StoreVisit(*f.table, visit); });
        // The user has to learn that the connection was lost, with the cause after the colon,
        // rather than see a bare database error.
        QVERIFY2(lost.startsWith(u"The connection to the register's server was lost: "_s), qPrintable(lost));
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM \"Kontroly\""_s).toInt(), 0);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM \"Čísla zpráv\""_s).toInt(), 0);
        QVERIFY(f.scalar(Sql(u"SELECT {InspectionDate} FROM \"Vorbany\"")).isNull());
        // The grid's row must not keep the date of a visit that was never committed.
        QVERIFY(!f.table->RowValue(0, f.table->FieldByName(Inspected)->Index()));
    }
};

QTEST_GUILESS_MAIN(TestFlueStore)

#include "tst_fluestore.moc"
