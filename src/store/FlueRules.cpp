// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlueRules.h"

#include "DateText.h"
#include "Errors.h"

#include <algorithm>

// Turns a flue's appliances and its past visits into the dates when its next cleaning and next
// check fall due. Each appliance gives a pair of intervals in months, the strictest values among
// them make the flue's pair, and NextDue adds that pair to the last matching dates of the history.
// Today's date comes in as an argument and nothing is stored here.
int TimesAYearToMonths(int times)
{
    return times > 0 ? 12 / times : 0;
}

TFlueIntervals ApplianceIntervals(const TAppliance &appliance)
{
    // Up to 50 kW inclusive the smaller row of the decree applies.
    const bool large = appliance.powerKw > 50.0;
    int cleanings = 1;
    int checks = 1;
    switch (appliance.fuel) {
    case TFuel::Solid:
        // Solid fuel at exactly 50.0 kW, seasonal: 2 cleanings and 1 check a year, so 6 and 12
        // months. At 50.1 kW both are 2, so 6 and 6, and the season no longer matters.
        if (large)
            cleanings = checks = 2;
        else
            cleanings = appliance.seasonal ? 2 : 3;
        break;
    case TFuel::Liquid:
        if (!large)
            cleanings = appliance.seasonal ? 1 : 2;
        break;
    case TFuel::Gas: break;
    }
    TFlueIntervals intervals{TimesAYearToMonths(cleanings), TimesAYearToMonths(checks)};
    // Set directly in months, because 12 / times cannot give more than 12.
    if (appliance.fuel == TFuel::Gas && appliance.condensing)
        intervals.checkMonths = 24;
    return intervals;
}

TFlueIntervals FlueIntervals(const TFlue &flue)
{
    if (!flue.inService)
        return {};
    if (flue.appliances.isEmpty())
        return {0, 12};
    TFlueIntervals strictest;
    // The shortest interval wins; 0 (none due) loses to any.
    const auto shorter = [](int a, int b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); };
    // Cleaning and check are compared separately, so the result can join two appliances: {4, 12}
    // and {6, 6} give {4, 6}.
    for (const TAppliance &appliance : flue.appliances) {
        const TFlueIntervals own = ApplianceIntervals(appliance);
        strictest.cleaningMonths = shorter(strictest.cleaningMonths, own.cleaningMonths);
        strictest.checkMonths = shorter(strictest.checkMonths, own.checkMonths);
    }
    return strictest;
}

TDueDate NextDueDate(const QDate &last, int months, const QDate &today)
{
    // Tested before `last`: a flue with no cleaning interval is not due even if it was never
    // cleaned.
    if (months <= 0)
        return {};
    if (!last.isValid())
        return {today, true};
    try {
        return {IncMonth(TDateTime{last}, months).date, false};
    } catch (const Exception &) {
        return {}; // beyond the calendar: not due in any year this program sees
    }
}

namespace {
QDate lastWhere(qint64 flueId, const QList<TFlueCheck> &history, bool (*covers)(TTask))
{
    QDate last;
    for (const TFlueCheck &row : history) {
        if (row.flueId == flueId && row.task && covers(*row.task) && row.date.isValid()
            && (!last.isValid() || row.date > last))
            last = row.date;
    }
    return last;
}
} // namespace

QDate LastCleaning(qint64 flueId, const QList<TFlueCheck> &history)
{
    return lastWhere(flueId, history, TaskCleans);
}

QDate LastCheck(qint64 flueId, const QList<TFlueCheck> &history)
{
    return lastWhere(flueId, history, TaskChecks);
}

TFlueDue NextDue(const TFlueIntervals &intervals, const QDate &lastCleaning, const QDate &lastCheck, const QDate &today,
                 const QDate &customerInspected)
{
    // One dated task of either kind switches the customer's date off for both: a flue checked but
    // never cleaned has its cleaning due today, marked as never done.
    if (!lastCleaning.isValid() && !lastCheck.isValid() && customerInspected.isValid()) {
        TFlueDue due{NextDueDate(customerInspected, intervals.cleaningMonths, today),
                     NextDueDate(customerInspected, intervals.checkMonths, today)};
        // The flag follows the date: an interval of 0 leaves the date invalid and the flag unset.
        due.cleaning.fromCustomer = due.cleaning.isDue();
        due.check.fromCustomer = due.check.isDue();
        return due;
    }
    return {NextDueDate(lastCleaning, intervals.cleaningMonths, today),
            NextDueDate(lastCheck, intervals.checkMonths, today)};
}

TFlueDue NextDue(const TFlue &flue, const QList<TFlueCheck> &history, const QDate &today)
{
    QDate inspected = flue.customerInspected;
    // A date of the customer's visits on record that left this flue out says
    // nothing of it.
    if (inspected.isValid()
        && std::any_of(history.cbegin(), history.cend(), [&](const TFlueCheck &row) { return row.date == inspected; }))
        inspected = {};
    return NextDue(FlueIntervals(flue), LastCleaning(flue.id, history), LastCheck(flue.id, history), today, inspected);
}
