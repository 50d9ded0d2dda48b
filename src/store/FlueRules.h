// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FlueData.h"

#include <QDate>
#include <QList>

// How often a flue must be cleaned and checked, by the appliances on it, as
// the decree on cleaning and checking flues sets it. Pure functions: no
// register, no clock.

// Months between two cleanings and between two checks; 0 where none is due.
struct TFlueIntervals
{
    int cleaningMonths = 0;
    int checkMonths = 0;

    friend bool operator==(const TFlueIntervals &, const TFlueIntervals &) = default;
};

// Times a year → months: 3 → 4, 2 → 6, 1 → 12.
int TimesAYearToMonths(int times);

TFlueIntervals ApplianceIntervals(const TAppliance &appliance);
// The strictest of the flue's appliances; none for a flue out of service.
// A flue in service with no appliance on record is checked once a year and
// has no cleaning set.
TFlueIntervals FlueIntervals(const TFlue &flue);

// When a task is next due: `last` plus `months` by the register's month
// arithmetic (the day clamped to the month's end). A flue never cleaned or
// checked (`last` invalid) is due on `today`, with `never` set; `months` 0
// gives an invalid date (nothing due).
struct TDueDate
{
    QDate date;         // invalid: not due at all
    bool never = false; // not done before: due now
    bool fromCustomer = false; // counted from the customer's inspection date

    bool isDue() const { return date.isValid(); }
};
TDueDate NextDueDate(const QDate &last, int months, const QDate &today);

// The last visit of `history` (any order, any flues: only this flue's rows
// count) whose task cleans, resp. checks the flue; invalid for none.
QDate LastCleaning(qint64 flueId, const QList<TFlueCheck> &history);
QDate LastCheck(qint64 flueId, const QList<TFlueCheck> &history);

struct TFlueDue
{
    TDueDate cleaning;
    TDueDate check;
};
// A flue with neither a cleaning nor a check on record counts both from
// `flue.customerInspected` where that is valid and not the day of one of
// the customer's visits in `history` (the customer's rows), with
// `fromCustomer` set.
TFlueDue NextDue(const TFlue &flue, const QList<TFlueCheck> &history, const QDate &today);
// The same from the last dates, for walks that do not gather a history.
TFlueDue NextDue(const TFlueIntervals &intervals, const QDate &lastCleaning, const QDate &lastCheck,
                 const QDate &today, const QDate &customerInspected = {});
