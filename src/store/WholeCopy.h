// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class TEngine;

// A register copied whole, between registers on either engine: every table
// it holds, whatever its name, with the report counter and the ID counters.
// The tables this program knows keep their meaning (report numbers never go
// back, the history an import brings is tied to the customers' new IDs); a
// table it does not know is carried as it is made where the target's engine
// takes its rows, else with text columns, else named in `notes`. Each runs
// in the callers' transactions, `from` reading one snapshot and `to`
// writing, so that a failure, an EOleException, leaves `to` to be rolled
// back whole.
namespace WholeCopy {

// Into a register just made, holding an empty register table at most:
// every row as `from` has it, and ID counters that go on above any `from`
// gave. Returns the number of customers.
qint64 CopyInto(TEngine &from, TEngine &to, QStringList &notes);

struct TRestored
{
    qint64 customers = 0;
    // The report numbers `to` had and `from` has not: issued after the copy.
    QStringList reportsSince;
};
// `to` becomes what `from` holds, table by table, but for what must never
// go back: the report counter keeps the higher number of each year, the
// reminder logs keep the mails `to` recorded as sent, and ID counters stay
// above any either gave. Tables `from` lacks are emptied. The customers
// are `from`'s as stored; the caller has checked them.
TRestored Replace(TEngine &from, TEngine &to, QStringList &notes);

// What an import of a register brings beside its customers, which the
// caller stored itself.
struct TCustomerIds
{
    QHash<qint64, qint64> given; // each of `from`'s customers' ID in `to`
    qint64 usedBefore = 0;       // CustomerIdsUsed(to) before the customers went in
};
enum class TMerge {
    Fill,  // a register new or without customers: IDs kept where nothing in `to` had them
    Append // a register in use: the history gets new IDs after the largest
};
// The flues, appliances, visits and issued reports of `from`, their keys
// tied to the customers' and the flues' IDs in `to`; a history row whose
// customer `from` does not hold is tied to nobody. Report numbers are kept
// as issued: one that `to` has already refuses the whole merge naming it.
// The report counter ends at the higher of the two, the reminders sent to
// the customers brought come along, and so does the sweep when `to` has
// none. With Fill, the settings and the tables `to` lacks are carried too;
// with Append, `to` keeps its own settings, and a table this program does
// not know is named in `notes`.
void Merge(TEngine &from, TEngine &to, const TCustomerIds &customers, TMerge how, QStringList &notes);

// The largest customer ID the register has given or any of its tables
// names: a record stored with one at or below it would be taken for one
// of those.
qint64 CustomerIdsUsed(TEngine &engine);

} // namespace WholeCopy
