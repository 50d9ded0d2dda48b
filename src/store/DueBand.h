// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateText.h"

#include <functional>

class EConvertError;
class TADOTable;

// How many months since the inspection date `inspected` make the customer
// due on `today`: 12, 11 or 10 (on or after the date plus that many months),
// or 0 when not yet due. A list reads today once, so that a walk across
// midnight still judges every record on the same day.
int DueBand(const TDateTime &inspected, const TDateTime &today);

// Where a customer stands; the app gives each its colour, the report its
// words.
enum class TDueBand {
    None,            // not yet due
    WithinTwoMonths, // 10 months since the inspection
    WithinMonth,     // 11 months
    Overdue,         // a year or more
    NeverInspected,  // no inspection date at all
};

// 12, 11 or 10 for the dated bands, 0 otherwise.
int DueMonths(TDueBand band);

// The band of one "Datum kontroly:" text: empty (or only blanks) means
// never inspected; a text that does not read as a date throws
// EConvertError.
// `dates`: the register's own date format.
TDueBand DueBandOf(const QString &inspected, const TDateTime &today, const TFormatSettings &dates);

// Walks `table` from its first record and calls `due` for every customer
// due on `today`, the table standing on that record. A record whose date
// does not read goes to `unreadable` with its ID and is passed over;
// without `unreadable` the conversion error is thrown. The table is left
// wherever the walk ended.
void WalkDue(TADOTable &table, const TDateTime &today, const std::function<void(TDueBand band)> &due,
             const std::function<void(qint64 id, const EConvertError &)> &unreadable = {});
