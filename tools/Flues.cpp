// SPDX-License-Identifier: GPL-3.0-or-later
// sweep: the sweep's details; due --flues and export --visits: the flues'
// due dates and the visits, for scripts and spreadsheets.

#include "Flues.h"

#include "AdminSupport.h"
#include "Commands.h"
#include "Csv.h"
#include "DateText.h"
#include "DueList.h"
#include "Errors.h"
#include "Files.h"
#include "FlueRows.h"
#include "RegisterEngine.h"
#include "RegisterName.h"

#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// An invalid date becomes an empty text, so a date that is not there leaves an empty cell in
// either CSV.
QString Iso(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

} // namespace

// With no option set, this prints the stored details; otherwise it writes the options over what is
// stored. The table pairs each option with a member pointer, so that one loop collects, another
// checks and a third assigns the values without naming the fields again.
int Sweep(const TArguments &args)
{
    const QList<std::pair<QString, QString TSweep::*>> options{
        {u"name"_s, &TSweep::name},   {u"ico"_s, &TSweep::ico},     {u"address"_s, &TSweep::address},
        {u"phone"_s, &TSweep::phone}, {u"email"_s, &TSweep::email}, {u"licence"_s, &TSweep::licence},
    };
    // Chosen by IsSet, not by the value: an option set to an empty text counts as given and blanks
    // its field, while one left out keeps what is stored.
    QList<std::pair<QString TSweep::*, QString>> given;
    for (const auto &[name, field] : options) {
        if (args.IsSet(name))
            given.append({field, args.Value(name)});
    }
    const QString file = args.Operands(u"sweep"_s, {u"the REGISTER"_s})[0];

    // Checked before the register is opened, so a wrong number stops the command with nothing
    // stored, the other options included. An empty value passes, since it clears the field.
    for (const auto &[field, value] : given) {
        if (field == &TSweep::ico && !value.isEmpty() && !IcoValid(value)) {
            throw Failure{ExitFailure,
                          u"the IČO '%1' is wrong: an IČO is 8 digits, the last one the check digit of the "
                          "first seven; nothing was stored"_s.arg(value)};
        }
    }

    // Opened read-only when there is nothing to store, so that merely showing the details needs no
    // write access.
    const std::unique_ptr<TEngine> engine = OpenRegisterEngine(file, given.isEmpty());
    RequireRegisterTable(*engine, file);
    TFlueRegister store(*engine);
    // Read even when storing: SaveSweep gets the whole record, so a field not given must already
    // hold its stored value or it would be replaced by an empty one.
    TSweep sweep;
    WithEngine(u"cannot read the sweep's details from"_s, file, [&] { sweep = store.Sweep(); });
    if (given.isEmpty()) {
        const QList<std::pair<QStringView, QString>> lines{
            {SweepColumn::Name, sweep.name},   {SweepColumn::Address, sweep.address},
            {SweepColumn::Ico, sweep.ico},     {SweepColumn::Phone, sweep.phone},
            {SweepColumn::Email, sweep.email}, {SweepColumn::Licence, sweep.licence},
        };
        for (const auto &[label, value] : lines)
            Print(label.toUtf8() + ": " + Flat(value) + '\n');
        // Output to stdout is buffered, so a full disk or a closed pipe may show only at the
        // flush; without it the command could return 0 for lines that never arrived.
        if (std::fflush(stdout) != 0)
            FailWriting();
        return 0;
    }
    for (const auto &[field, value] : given)
        sweep.*field = value;
    WithEngine(u"cannot store the sweep's details in"_s, file, [&] { store.SaveSweep(sweep); });
    std::printf("Stored the sweep's details in %s.\n", qUtf8Printable(DisplayName(file)));
    return 0;
}

QList<TFlueRegister::TDueItem> DueFlues(const QString &file, int withinDays, int &skipped)
{
    const std::unique_ptr<TEngine> engine = OpenRegisterEngine(file, true);
    RequireRegisterTable(*engine, file);
    TFlueRegister store(*engine);
    // Today is read once: a walk across midnight still judges every record
    // on the same day.
    const QDate today = Date().date;
    QList<TFlueRegister::TDueItem> items;
    // Reset here, so the count covers this walk alone, whatever the caller's variable held.
    skipped = 0;
    WithEngine(u"cannot read"_s, file, [&] {
        // The return in the error branch leaves only this callback: the walk goes on, and one
        // unreadable date costs its own item, not the rest of the list.
        store.WalkDue(today, today.addDays(withinDays), [&](const TFlueRegister::TDueItem &item) {
            if (!item.error.isEmpty()) {
                PrintError(u"record ID "_s + QString::number(item.customerId) + u": "_s + item.error);
                ++skipped;
                return;
            }
            items.append(item);
        });
    });
    return items;
}

QString FlueDueLine(const TFlueRegister::TDueItem &item)
{
    return DueItemText(item, Date().date);
}

// Readable items are printed even when others were skipped; the exit status then tells a script
// that the list is incomplete.
int PrintDueFlues(const QString &file, int withinDays, bool csv)
{
    int skipped = 0;
    const QList<TFlueRegister::TDueItem> items = DueFlues(file, withinDays, skipped);
    const QDate today = Date().date;
    if (csv)
        Print("ID,Zákazník,Spalinová cesta,Úkon,Termín,Stav\r\n");
    // The order of the tests matters: an item never done is settled before its date is compared.
    // The comparison is strict, so one due on 17 June has an empty state on that day and is past
    // its date from 18 June.
    for (const TFlueRegister::TDueItem &item : items) {
        // Never done and past the date are told apart from what is coming.
        const QString state = item.due.never
            ? (item.what == TFlueRegister::TDueItem::TWhat::Inspection ? u"dosud bez kontroly"_s
                                                                       : u"dosud neprovedeno"_s)
            : item.due.date < today ? u"po termínu"_s
                                    : QString();
        // These follow the order of the column names printed above; a column added to one has to
        // be added to the other.
        const QList<QString> cells{QString::number(item.customerId), item.customerName,  item.flueLabel,
                                   DueWhatText(item.what),           Iso(item.due.date), state};
        QByteArray line;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (csv) {
                if (i > 0)
                    line += ',';
                AppendCsvField(line, CsvText(cells[i]));
            } else {
                if (i > 0)
                    line += '\t';
                line += Flat(cells[i]);
            }
        }
        Print(line + (csv ? "\r\n" : "\n"));
    }
    if (std::fflush(stdout) != 0)
        FailWriting();
    return skipped > 0 ? ExitFailure : 0;
}

int ExportVisits(const QString &source, const QString &target, bool excel)
{
    // Comes before the register is opened, so a target already taken stops the command at once.
    RequireNothingAt(target);
    const std::unique_ptr<TEngine> engine = OpenRegisterEngine(source, true);
    RequireRegisterTable(*engine, source);

    const char separator = excel ? ';' : ',';
    // This gives a value for every cell, an empty one for an empty text. Export passes nullopt for
    // NULL instead; here NULL and an empty text are not told apart.
    const auto field = [excel](const QString &text) -> std::optional<QByteArray> {
        const QByteArray utf8 = text.toUtf8();
        return excel ? ProtectFromFormula(utf8) : utf8;
    };
    // The cells of each row below are listed in this same order, 14 of each, and nothing but the
    // order ties a value to its heading.
    const QList<QStringView> header{
        CheckColumn::Id,       CheckColumn::Customer,     CheckColumn::Flue,           CheckColumn::Date,
        CheckColumn::Task,     CheckColumn::ReportNumber, CheckColumn::FixedDefects,   CheckColumn::OpenDefects,
        CheckColumn::RemedyBy, CheckColumn::Verdict,      CheckColumn::Recommendation, CheckColumn::Danger,
        CheckColumn::Issued,   CheckColumn::Replaces,
    };
    Fs::NewFile out(target);
    QByteArray buffer = excel ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (i > 0)
            buffer += separator;
        AppendCsvField(buffer, field(header[i].toString()), separator);
    }
    buffer += "\r\n";
    qint64 rows = 0;
    WithEngine(u"cannot export the visits of"_s, source, [&] {
        // A register without the table still gives a file with the header line alone, reported as
        // 0 visit rows.
        if (!engine->TableExists(FlueTable::Checks.toString()))
            return;
        // Read here rather than through the store's walk: a value the
        // program cannot read goes out as stored, so nothing is lost.
        const FlueRows::TColumnsRead c(*engine, FlueTable::Checks, FlueRows::CheckColumns);
        // The ID comes last to settle visits of one customer on the same date, so the same data
        // exports in the same order each time.
        const auto walk
            = engine->PrepareWalk(u"SELECT "_s + c.list() + u" FROM "_s + FlueRows::Q(FlueTable::Checks)
                                  + u" ORDER BY "_s + FlueRows::Q(CheckColumn::Customer) + u", "_s
                                  + FlueRows::Q(CheckColumn::Date) + u", "_s + FlueRows::Q(CheckColumn::Id));
        while (walk->Step()) {
            const TFlueCheck check = FlueRows::ReadCheck(c, *walk);
            QStringList unread;
            // Gives `value` when the column was read, or when it is blank, which is no error.
            // Otherwise the stored text itself goes out and is noted in `unread`: a date stored as
            // "soon" is written as "soon", not as an empty cell.
            const auto orStored = [&](QStringView column, bool read, const QString &value, const char *what) {
                const QString stored = c.text(*walk, column);
                if (read || stored.trimmed().isEmpty())
                    return value;
                unread << u"\""_s + column.toString() + u"\" '"_s + stored + u"' is not "_s + QLatin1StringView(what);
                return stored;
            };
            // Tries a whole number first, then a floating-point one: "12" passes at once, "12.0"
            // only at the second try, and "abc" at neither.
            const auto numeric = [&](QStringView column) {
                const QByteArray stored = c.text(*walk, column).trimmed().toUtf8();
                bool read = false;
                stored.toLongLong(&read);
                if (!read)
                    stored.toDouble(&read);
                return read;
            };
            const auto number = [&](QStringView column, qint64 value) {
                return orStored(column, numeric(column), QString::number(value), "a whole number");
            };
            const auto date = [&](QStringView column, const QDate &value) {
                return orStored(column, value.isValid(), Iso(value), "a date (YYYY-MM-DD)");
            };
            // A braced list is evaluated from left to right, so the notes gather in column order.
            // Task and verdict are optionals, empty when the stored text was not recognised; the
            // plain text columns need no such check.
            const QList<QString> cells{
                number(CheckColumn::Id, check.id),
                number(CheckColumn::Customer, check.customerId),
                number(CheckColumn::Flue, check.flueId),
                date(CheckColumn::Date, check.date),
                orStored(CheckColumn::Task, bool(check.task), check.task ? TaskText(*check.task) : QString(),
                         "a task this program knows"),
                check.reportNumber,
                check.fixedDefects,
                check.openDefects,
                date(CheckColumn::RemedyBy, check.remedyBy),
                orStored(CheckColumn::Verdict, bool(check.verdict),
                         check.verdict ? VerdictText(*check.verdict) : QString(), "a verdict this program knows"),
                check.recommendation,
                orStored(CheckColumn::Danger, numeric(CheckColumn::Danger), check.danger ? u"1"_s : u"0"_s, "1 or 0"),
                date(CheckColumn::Issued, check.issued),
                check.replaces,
            };
            // Has to follow the building of the cells, which is what fills `unread`. All notes of
            // a row share one message, and the export goes on and still returns 0.
            if (!unread.isEmpty())
                PrintError(u'"' + FlueTable::Checks.toString() + u"\" row ID "_s + c.text(*walk, CheckColumn::Id)
                           + u": "_s + unread.join(u"; "_s) + u"; written as stored"_s);
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (i > 0)
                    buffer += separator;
                AppendCsvField(buffer, field(cells[i]), separator);
            }
            buffer += "\r\n";
            ++rows;
            // Written out in pieces of about 64 KiB, so memory use does not grow with the
            // register. The size is tested only after a whole row, so a piece may run over by part
            // of one.
            if (buffer.size() >= (1 << 16)) {
                out.Write(buffer);
                buffer.clear();
            }
        }
    });
    // Writes what is left since the last full piece, or the header alone. Commit comes only after
    // the whole walk: an exception on the way leaves the function before it.
    out.Write(buffer);
    out.Commit();
    std::printf("Exported %lld %s to %s.\n", static_cast<long long>(rows), rows == 1 ? "visit row" : "visit rows",
                qUtf8Printable(target));
    return 0;
}

// Goes through the register once, however many customers are wanted, and looks up the fields once
// before the loop. The other details are read only for an ID that `customer` answers with a
// record; the table is left at its end.
void ReadFlueCustomers(TADOTable &table, const std::function<TDueCustomer *(qint64 id)> &customer)
{
    const TDueCustomerFields fields(table);
    for (table.First(); !table.Eof(); table.Next()) {
        if (TDueCustomer *wanted = customer(fields.CurrentId()))
            fields.ReadCurrent(*wanted);
    }
}
