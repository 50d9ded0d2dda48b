// SPDX-License-Identifier: GPL-3.0-or-later
#include "DueBand.h"

#include "Errors.h"
#include "FieldNames.h"
#include "Fields.h"
#include "Table.h"

#include <algorithm>

// Sorts records by how many calendar months have passed since their inspection date. WalkDue reads
// each record's text and hands it to DueBandOf, which parses it and maps the month count from
// DueBand to a band. The longest span is tried first, because a date twelve months old also passes
// the tests for eleven and ten.
int DueBand(const TDateTime &inspected, const TDateTime &today)
{
    for (int months : {12, 11, 10}) {
        if (today >= IncMonth(inspected, months))
            return months;
    }
    return 0;
}

int DueMonths(TDueBand band)
{
    switch (band) {
    case TDueBand::Overdue: return 12;
    case TDueBand::WithinMonth: return 11;
    case TDueBand::WithinTwoMonths: return 10;
    case TDueBand::None:
    case TDueBand::NeverInspected: break;
    }
    return 0;
}

TDueBand DueBandOf(const QString &inspected, const TDateTime &today, const TFormatSettings &dates)
{
    // Blank, without the copy trimmed() makes of every date read.
    if (std::all_of(inspected.cbegin(), inspected.cend(), [](QChar c) { return c.isSpace(); }))
        return TDueBand::NeverInspected;
    // Inspected 31 March 2023, today 31 January 2024: twelve and eleven months are not reached,
    // ten is, so the band is WithinTwoMonths.
    switch (DueBand(StrToDateTime(inspected, dates), today)) {
    case 12: return TDueBand::Overdue;
    case 11: return TDueBand::WithinMonth;
    case 10: return TDueBand::WithinTwoMonths;
    }
    return TDueBand::None;
}

void WalkDue(TADOTable &table, const TDateTime &today, const std::function<void(TDueBand band)> &due,
             const std::function<void(qint64 id, const EConvertError &)> &unreadable)
{
    const TField &id = *table.FieldByName(RegisterField::Id);
    const int inspected = table.FieldByName(RegisterField::InspectionDate)->Index();
    const TFormatSettings &dates = table.DateSettings();
    for (table.First(); !table.Eof(); table.Next()) {
        TDueBand band = TDueBand::None;
        try {
            // Read once: the overview walks a million of them.
            const std::optional<QString> text = table.CurrentValue(inspected);
            band = text ? DueBandOf(*text, today, dates) : TDueBand::NeverInspected;
        } catch (const EConvertError &e) {
            if (!unreadable)
                throw;
            unreadable(id.AsString().toLongLong(), e);
            continue;
        }
        // Kept outside the try block, so an EConvertError thrown by `due` itself ends the walk
        // instead of passing for an unreadable date.
        if (band != TDueBand::None)
            due(band);
    }
}
