// SPDX-License-Identifier: GPL-3.0-or-later
// The decree's intervals, the next due dates and Czech working days: pure
// functions, checked against tables worked out by hand.
#include "FlueRules.h"
#include "WorkingDays.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Registers the list as a type for table columns and QFETCH; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(QList<TAppliance>)
Q_DECLARE_METATYPE(QList<TFlueCheck>)

namespace {

// The defaults describe a year-round, non-condensing appliance, so a row names a flag just where
// it matters.
TAppliance appliance(TFuel fuel, double kw, bool seasonal = false, bool condensing = false)
{
    TAppliance a;
    a.fuel = fuel;
    a.powerKw = kw;
    a.seasonal = seasonal;
    a.condensing = condensing;
    return a;
}

// Passing std::nullopt makes a visit whose task is not known, which nextDueFromHistory expects to
// count for nothing.
TFlueCheck visit(qint64 flue, const QDate &date, std::optional<TTask> task)
{
    TFlueCheck check;
    check.flueId = flue;
    check.date = date;
    check.task = task;
    return check;
}

} // namespace

// Every function tested here gets its inputs as arguments, today's date included, so the expected
// dates hold whatever day the tests run.
class TestFlueRules : public QObject
{
    Q_OBJECT

private slots:
    void intervals_data()
    {
        QTest::addColumn<QList<TAppliance>>("appliances");
        QTest::addColumn<bool>("inService");
        // Both results are in months between visits, and 0 means none is required.
        QTest::addColumn<int>("cleaning");
        QTest::addColumn<int>("check");
        using L = QList<TAppliance>;
        const auto solid = TFuel::Solid;
        const auto liquid = TFuel::Liquid;
        const auto gas = TFuel::Gas;
        // Exactly 50 kW belongs to the lower band. Solid fuel there is cleaned every 4 months, or
        // 6 if seasonal, and checked every 12.
        QTest::newRow("solid 50 kW year-round") << L{appliance(solid, 50)} << true << 4 << 12;
        QTest::newRow("solid 50 kW seasonal") << L{appliance(solid, 50, true)} << true << 6 << 12;
        // Above 50 kW solid fuel goes to 6 and 6, and seasonal use no longer changes anything.
        QTest::newRow("solid 50.1 kW year-round") << L{appliance(solid, 50.1)} << true << 6 << 6;
        QTest::newRow("solid 50.1 kW seasonal") << L{appliance(solid, 50.1, true)} << true << 6 << 6;
        QTest::newRow("liquid 50 kW year-round") << L{appliance(liquid, 50)} << true << 6 << 12;
        QTest::newRow("liquid 50 kW seasonal") << L{appliance(liquid, 50, true)} << true << 12 << 12;
        QTest::newRow("liquid 50.1 kW year-round") << L{appliance(liquid, 50.1)} << true << 12 << 12;
        QTest::newRow("liquid 50.1 kW seasonal") << L{appliance(liquid, 50.1, true)} << true << 12 << 12;
        QTest::newRow("gas 50 kW") << L{appliance(gas, 50)} << true << 12 << 12;
        QTest::newRow("gas 50.1 kW") << L{appliance(gas, 50.1)} << true << 12 << 12;
        QTest::newRow("gas seasonal") << L{appliance(gas, 20, true)} << true << 12 << 12;
        // Condensing gas stretches the check to 24 months but leaves cleaning at 12, at either
        // power.
        QTest::newRow("gas condensing") << L{appliance(gas, 24, false, true)} << true << 12 << 24;
        QTest::newRow("gas condensing 50.1 kW") << L{appliance(gas, 50.1, false, true)} << true << 12 << 24;
        // Only gas has a condensing rule: a condensing flag elsewhere is
        // no reason to check less often.
        QTest::newRow("solid marked condensing") << L{appliance(solid, 20, false, true)} << true << 4 << 12;
        // With several appliances on a flue, the shortest interval is taken separately for
        // cleaning and check: 12 and 24 with 6 and 12 gives 6 and 12.
        QTest::newRow("condensing gas and a stove")
            << L{appliance(gas, 24, false, true), appliance(solid, 8, true)} << true << 6 << 12;
        QTest::newRow("gas and liquid") << L{appliance(gas, 24), appliance(liquid, 30)} << true << 6 << 12;
        // The three alone would give 12/12, 6/6 and 12/24, so the solid-fuel one decides both.
        QTest::newRow("three on one flue")
            << L{appliance(liquid, 60), appliance(solid, 70, true), appliance(gas, 10, false, true)} << true << 6 << 6;
        // Being out of service overrides the appliances: nothing is required, even for a
        // solid-fuel one.
        QTest::newRow("out of service") << L{appliance(solid, 20)} << false << 0 << 0;
        QTest::newRow("out of service, no appliance") << L{} << false << 0 << 0;
        // An empty list on a flue in service still needs a yearly check, but no cleaning.
        QTest::newRow("no appliance on record") << L{} << true << 0 << 12;
    }
    void intervals()
    {
        QFETCH(QList<TAppliance>, appliances);
        QFETCH(bool, inService);
        QFETCH(int, cleaning);
        QFETCH(int, check);
        TFlue flue;
        flue.appliances = appliances;
        flue.inService = inService;
        const TFlueIntervals got = FlueIntervals(flue);
        QCOMPARE(got.cleaningMonths, cleaning);
        QCOMPARE(got.checkMonths, check);
    }

    void nextDueDate_data()
    {
        QTest::addColumn<QDate>("last");
        QTest::addColumn<int>("months");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<bool>("never");
        // Must be the same day as the one passed to NextDueDate below, since "never done" expects
        // it back.
        const QDate today(2026, 12, 17);
        // A due date already past is returned as it is, not moved up to today.
        QTest::newRow("a year on") << QDate(2025, 3, 10) << 12 << QDate(2026, 3, 10) << false;
        // The day is cut to the end of a shorter month, so a year after 29 February is the 28th.
        // Four years on, the 29th exists again and is kept.
        QTest::newRow("29 February, a year on") << QDate(2024, 2, 29) << 12 << QDate(2025, 2, 28) << false;
        QTest::newRow("29 February, two years on") << QDate(2024, 2, 29) << 24 << QDate(2026, 2, 28) << false;
        QTest::newRow("29 February, four years on") << QDate(2024, 2, 29) << 48 << QDate(2028, 2, 29) << false;
        QTest::newRow("31 August, half a year on") << QDate(2023, 8, 31) << 6 << QDate(2024, 2, 29) << false;
        QTest::newRow("31 October, four months on") << QDate(2025, 10, 31) << 4 << QDate(2026, 2, 28) << false;
        // The last day of a month is not stretched: 30 June leads to 30 October, not the 31st.
        QTest::newRow("30 June, four months on") << QDate(2026, 6, 30) << 4 << QDate(2026, 10, 30) << false;
        QTest::newRow("31 December, half a year on") << QDate(2025, 12, 31) << 6 << QDate(2026, 6, 30) << false;
        // With no earlier visit the work is due today, and the never flag tells this apart from a
        // date that was worked out.
        QTest::newRow("never done") << QDate() << 4 << today << true;
        QTest::newRow("none required") << QDate(2025, 3, 10) << 0 << QDate() << false;
        // An interval of 0 wins over a missing visit: there is no date, and never stays false.
        QTest::newRow("never done, none required") << QDate() << 0 << QDate() << false;
    }
    void nextDueDate()
    {
        QFETCH(QDate, last);
        QFETCH(int, months);
        QFETCH(QDate, due);
        QFETCH(bool, never);
        const TDueDate got = NextDueDate(last, months, QDate(2026, 12, 17));
        QCOMPARE(got.date, due);
        QCOMPARE(got.never, never);
        // isDue tells whether there is a due date at all, not whether it has come: the 2028 row is
        // still ahead of today and counts.
        QCOMPARE(got.isDue(), due.isValid());
    }

    // Which rows count: the flue's own, by the task done.
    void nextDueFromHistory_data()
    {
        QTest::addColumn<QList<TFlueCheck>>("history");
        QTest::addColumn<QDate>("cleaning");
        QTest::addColumn<QDate>("check");
        const QDate today(2026, 12, 17);
        const QDate jan(2026, 1, 15), mar(2026, 3, 31), may(2026, 5, 20);
        using L = QList<TFlueCheck>;
        QTest::newRow("never visited") << L{} << today << today;
        // The flue below needs cleaning every 4 months and a check every 12, so 15 January gives
        // 15 May and 15 January next year.
        QTest::newRow("cleaning and check covers both")
            << L{visit(1, jan, TTask::CleaningAndCheck)} << QDate(2026, 5, 15) << QDate(2027, 1, 15);
        // A revision resets the check but not the cleaning, which stays due today as if never
        // done.
        QTest::newRow("a revision counts as a check")
            << L{visit(1, jan, TTask::Revision)} << today << QDate(2027, 1, 15);
        QTest::newRow("cleaning alone") << L{visit(1, mar, TTask::Cleaning)} << QDate(2026, 7, 31) << today;
        // The rows are out of date order on purpose. The latest cleaning is 20 May, giving 20
        // September; the latest check is 31 March, giving 31 March 2027.
        QTest::newRow("the latest of each, in any order")
            << L{visit(1, may, TTask::Cleaning), visit(1, jan, TTask::CleaningAndCheck), visit(1, mar, TTask::Check)}
            << QDate(2026, 9, 20) << QDate(2027, 3, 31);
        // The visit belongs to flue 2, while the test asks about flue 1.
        QTest::newRow("another flue's visits do not count")
            << L{visit(2, may, TTask::CleaningAndCheck)} << today << today;
        QTest::newRow("a task not known covers nothing") << L{visit(1, may, std::nullopt)} << today << today;
    }
    void nextDueFromHistory()
    {
        QFETCH(QList<TFlueCheck>, history);
        QFETCH(QDate, cleaning);
        QFETCH(QDate, check);
        TFlue flue;
        flue.id = 1;
        flue.appliances = {appliance(TFuel::Solid, 18)}; // cleaning 3×, check 1× a year
        const TFlueDue due = NextDue(flue, history, QDate(2026, 12, 17));
        QCOMPARE(due.cleaning.date, cleaning);
        QCOMPARE(due.check.date, check);
    }

    void ico_data()
    {
        QTest::addColumn<QString>("ico");
        QTest::addColumn<bool>("valid");
        // The first seven digits are weighted 8 down to 2 and summed: 12 + 5 + 24 + 6 = 47. The
        // remainder by 11 is 3, and 11 - 3 = 8 is the last digit.
        QTest::newRow("remainder 3") << u"00216208"_s << true;
        // The sum is 133, remainder 1. Since 11 - 1 = 10 is not a single digit, the check digit is
        // 0.
        QTest::newRow("remainder 1: check digit 0") << u"27082440"_s << true;
        // The sum is 11, remainder 0, and 11 - 0 = 11 is written as 1.
        QTest::newRow("remainder 0: check digit 1") << u"10000101"_s << true;
        QTest::newRow("wrong check digit") << u"00216207"_s << false;
        // Swapping 2 and 1 changes the sum to 46, remainder 2, which calls for a 9 instead of the
        // 8.
        QTest::newRow("digits swapped") << u"00126208"_s << false;
        // A dropped leading zero is not filled in; the number must have exactly eight digits.
        QTest::newRow("seven digits") << u"0216208"_s << false;
        QTest::newRow("nine digits") << u"002162080"_s << false;
        QTest::newRow("a letter") << u"0021620A"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void ico()
    {
        QFETCH(QString, ico);
        QFETCH(bool, valid);
        QCOMPARE(IcoValid(ico), valid);
    }

    void easter_data()
    {
        QTest::addColumn<QDate>("easter");
        // 22 March and 25 April are the earliest and latest days Easter can fall on, so 1818 and
        // 2038 test both ends.
        for (const QDate &date : {QDate(1818, 3, 22), QDate(2000, 4, 23), QDate(2019, 4, 21), QDate(2024, 3, 31),
                                  QDate(2025, 4, 20), QDate(2026, 4, 5), QDate(2038, 4, 25)})
            QTest::newRow(qPrintable(date.toString(Qt::ISODate))) << date;
    }
    void easter()
    {
        QFETCH(QDate, easter);
        QCOMPARE(EasterSunday(easter.year()), easter);
    }

    void holidays_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("holiday");
        QTest::newRow("Good Friday") << QDate(2026, 4, 3) << true;
        QTest::newRow("Easter Monday") << QDate(2026, 4, 6) << true;
        // Easter 2024 is 31 March, so the Monday must be found by adding a day to the date, not to
        // the day number.
        QTest::newRow("Easter Monday in April after a March Easter") << QDate(2024, 4, 1) << true;
        QTest::newRow("Thursday before Easter") << QDate(2026, 4, 2) << false;
        QTest::newRow("Tuesday after Easter") << QDate(2026, 4, 7) << false;
        QTest::newRow("New Year") << QDate(2027, 1, 1) << true;
        QTest::newRow("1 May") << QDate(2026, 5, 1) << true;
        QTest::newRow("8 May") << QDate(2026, 5, 8) << true;
        // This day is a Sunday in 2026: a holiday is reported as one whatever the weekday.
        QTest::newRow("5 July") << QDate(2026, 7, 5) << true;
        QTest::newRow("6 July") << QDate(2026, 7, 6) << true;
        QTest::newRow("28 September") << QDate(2026, 9, 28) << true;
        QTest::newRow("28 October") << QDate(2026, 10, 28) << true;
        QTest::newRow("17 November") << QDate(2026, 11, 17) << true;
        QTest::newRow("24 December") << QDate(2026, 12, 24) << true;
        QTest::newRow("26 December") << QDate(2026, 12, 26) << true;
        QTest::newRow("27 December") << QDate(2026, 12, 27) << false;
        QTest::newRow("31 December") << QDate(2026, 12, 31) << false;
    }
    void holidays()
    {
        QFETCH(QDate, date);
        QFETCH(bool, holiday);
        QCOMPARE(IsCzechPublicHoliday(date), holiday);
    }

    void dangerNotice_data()
    {
        QTest::addColumn<QDate>("found");
        QTest::addColumn<QDate>("deadline");
        // The deadline is the tenth working day, counting from the day after the finding: 2 to 5
        // June make four, 8 to 12 June nine, and Monday the 15th is the tenth.
        QTest::newRow("a plain fortnight") << QDate(2026, 6, 1) << QDate(2026, 6, 15);
        // Good Friday and Easter Monday are skipped along with the weekends, which moves the tenth
        // day from 24 to 28 April.
        QTest::newRow("across Easter") << QDate(2025, 4, 10) << QDate(2025, 4, 28);
        QTest::newRow("across an Easter spanning two months") << QDate(2024, 3, 27) << QDate(2024, 4, 12);
        // 24 to 26 December and 1 January don't count, while 31 December does: the fifth day is
        // the 31st and the tenth 8 January.
        QTest::newRow("across Christmas and New Year") << QDate(2025, 12, 19) << QDate(2026, 1, 8);
        QTest::newRow("found on 24 December") << QDate(2025, 12, 24) << QDate(2026, 1, 12);
        QTest::newRow("across 28 October") << QDate(2026, 10, 19) << QDate(2026, 11, 3);
        // A finding on a day off starts the count on the next working day: Monday 26 October is
        // day one, the 28th is skipped, and 9 November is day ten.
        QTest::newRow("found on a Saturday before 28 October") << QDate(2026, 10, 24) << QDate(2026, 11, 9);
    }
    void dangerNotice()
    {
        QFETCH(QDate, found);
        QFETCH(QDate, deadline);
        QCOMPARE(DangerNoticeDeadline(found), deadline);
        // Also guards the table itself: an expected deadline that fell on a weekend or holiday
        // would fail here.
        QVERIFY(IsWorkingDay(deadline));
    }
};

QTEST_GUILESS_MAIN(TestFlueRules)

#include "tst_flues.moc"
