// SPDX-License-Identifier: GPL-3.0-or-later
#include "TableCheck.h"

#include "FieldDefs.h"
#include "FlueData.h"
#include "FlueRows.h"
#include "FlueStore.h"
#include "RegisterDates.h"
#include "ReminderLog.h"
#include "Statement.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;
using FlueRows::TColumnSpec;
using FlueRows::TColumnsRead;

// The reports as issued, kept beside the visits they were made from.
namespace IssuedReports {
// checkIssuedReports brings these names in with a using directive, so its rules can say Number or
// Issued bare; collectReportNumbers takes the table and its number column from here too.
inline constexpr QStringView Table = FlueTable::IssuedReports;
inline constexpr QStringView Number = IssuedColumn::Number;
inline constexpr QStringView Issued = IssuedColumn::Issued;
inline constexpr QStringView Content = IssuedColumn::Content;
inline constexpr QStringView Replaces = IssuedColumn::Replaces;
inline constexpr QStringView Replaced = IssuedColumn::ReplacedBy;
} // namespace IssuedReports

namespace {

// A stored value stands in single quotes and, through Named, a table or column in double quotes,
// so a finding shows which part is data and which is a name. The text goes in as it stands, and an
// empty value shows as ''.
QString Quoted(const QString &text)
{
    return u'\'' + text + u'\'';
}

QString Named(QStringView name)
{
    return u'"' + name.toString() + u'"';
}

// A whole number as the program reads one: digits, or a REAL without a
// fraction that another program wrote.
std::optional<qint64> WholeNumber(const QString &text)
{
    // Blanks around the number are let pass. Empty text fails both conversions below and gives no
    // number.
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The integer reading is tried first because it keeps 64 bits exact, where a double would
    // round a long number.
    const qint64 whole = trimmed.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = trimmed.toDouble(&ok);
    // "12.0" reads as 12 and "12.5" fails the comparison with its own truncation. The bound lies
    // just under 2^53, so a whole number that passes is held exactly by the double and fits the
    // cast to qint64.
    if (ok && std::isfinite(real) && real == std::trunc(real) && std::abs(real) < 9e15)
        return qint64(real);
    return std::nullopt;
}

// As the program reads the dates of its own tables.
QDate IsoDate(const QString &text)
{
    // Text that does not read gives an invalid QDate and no finding; the callers test isValid()
    // and word the finding themselves.
    return QDate::fromString(text.trimmed(), Qt::ISODate);
}

// The year and serial of "RRRR/NNNN", as the report counter counts them.
std::optional<std::pair<int, qint64>> YearAndSerial(const QString &number)
{
    // The form is anchored at both ends, so a number with a prefix is not counted. "2024/0012"
    // gives 2024 and 12. Fifteen digits at most keep the serial within a qint64, so the conversion
    // below cannot overflow.
    static const QRegularExpression form(u"^([0-9]{4})/([0-9]{1,15})$"_s);
    const QRegularExpressionMatch match = form.match(number);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair{match.captured(1).toInt(), match.captured(2).toLongLong()};
}

// E and N are deduced from the text function and the braced list at the call. The words come from
// that same function, so a message follows its wording without a second copy of it here.
template <typename E, size_t N> QString Words(QString (*text)(E), const E (&values)[N])
{
    QStringList words;
    for (const E value : values)
        words << text(value);
    return words.join(u", "_s);
}

// The values are listed by hand. A fuel added to TFuel has to be added here as well, or the
// message would leave it out, since WordIn judges by FuelFromText and takes this list only for its
// wording. The same holds for the two lists below.
QString FuelWords()
{
    return Words(FuelText, {TFuel::Solid, TFuel::Liquid, TFuel::Gas});
}

QString TaskWords()
{
    return Words(TaskText, {TTask::Cleaning, TTask::Check, TTask::CleaningAndCheck, TTask::Revision});
}

QString VerdictWords()
{
    return Words(VerdictText, {TVerdict::Passes, TVerdict::PassesAfterRemedy, TVerdict::Fails});
}

} // namespace

// One row being looked over: its findings are gathered and go out at its
// end, each named by the table, the row and, when it is a customer's still
// in "Vorbany", the customer.
class TCheckedRow
{
public:
    // The columns and rows are held by reference and the texts are read from the statement's
    // current row, so the object must be finished with before the next Step(). The ordinal is the
    // row's name until a check calls SetName with a better one.
    TCheckedRow(QStringView table, const TColumnsRead &columns, const TRows &rows, qint64 ordinal)
        : m_columns(columns)
        , m_rows(rows)
        , m_ordinal(ordinal)
        , m_name(Named(table) + u" row "_s + QString::number(ordinal))
    {
        // A text that is not UTF-8 is told once; the other rules pass it over.
        for (const QString &column : columns.names()) {
            const int i = columns.at(column);
            // A NULL has no text to judge and is skipped here; whether a missing value matters is
            // left to the rule for that column.
            if (!rows.IsNull(i) && !IsUtf8Text(rows.Text(i))) {
                m_notUtf8.insert(column);
                Problem(column, u"not valid UTF-8: "_s + Quoted(Shown(column)));
            }
        }
    }

    // Counted from 1 in the order of the walk, which is not an ID stored in the table.
    qint64 Ordinal() const { return m_ordinal; }
    bool Has(QStringView column) const { return m_columns.has(column); }
    // The stored text, for naming the row: no value reads as empty.
    QString Shown(QStringView column) const { return m_columns.text(m_rows, column); }
    // The stored text to judge; none when the table lacks the column or
    // the text is not UTF-8.
    std::optional<QString> Text(QStringView column) const
    {
        // Callers take no text as nothing to judge. A column that is missing, or was already told
        // as not UTF-8, therefore brings no further finding from them.
        if (!Has(column) || m_notUtf8.contains(column.toString()))
            return std::nullopt;
        return Shown(column);
    }

    // `name` after the table's: "row ID 12".
    void SetName(QStringView table, const QString &name) { m_name = Named(table) + u' ' + name; }
    const QString &Name() const { return m_name; }
    void SetCustomer(qint64 id) { m_customer = id; }

    // A line is kept without the row's name, which Finish puts in front. That way a finding made
    // in the constructor, before SetName, still goes out under the final name.
    void Problem(const QString &what) { m_lines << u": "_s + what; }
    void Problem(QStringView column, const QString &what) { m_lines << u", "_s + Named(column) + u": "_s + what; }

    void Finish(const QSet<qint64> &customers, const TTableCheck::TProblem &problem) const
    {
        // An ID of 0, the mark for no known customer, and the ID of a customer no longer in the
        // set add nothing, so the ending always names a customer that can be opened.
        const QString customer = m_customer > 0 && customers.contains(m_customer)
            ? u" (customer ID "_s + QString::number(m_customer) + u')'
            : QString();
        for (const QString &line : m_lines)
            problem(m_name + line + customer);
    }

private:
    const TColumnsRead &m_columns;
    const TRows &m_rows;
    qint64 m_ordinal;
    QString m_name;
    qint64 m_customer = 0;
    QSet<QString> m_notUtf8;
    QStringList m_lines;
};

namespace {

// The row's own ID names it; one that is not a whole number above 0, or is
// another row's too, is a finding. Returns the ID when it is sound.
std::optional<qint64> OwnId(TCheckedRow &row, QStringView table, QSet<qint64> &seen)
{
    // Without an ID column the row keeps its ordinal as its name, and there is nothing to compare.
    if (!row.Has(u"ID"))
        return std::nullopt;
    // Shown is used instead of Text because the row needs a name even when its ID cannot be read;
    // the raw text is then quoted in the name.
    const QString text = row.Shown(u"ID");
    const std::optional<qint64> id = WholeNumber(text);
    row.SetName(table, u"row ID "_s + (id ? QString::number(*id) : Quoted(text)));
    if (!id) {
        row.Problem(u"the ID is not a whole number"_s);
        return std::nullopt;
    }
    if (*id <= 0) {
        row.Problem(u"the ID is not a positive number"_s);
        return std::nullopt;
    }
    // The numbers are compared, not the texts, so '12' and '12.0' are the same ID. The later row
    // returns none, which keeps checkFlues from putting its customer over that of the first row.
    if (seen.contains(*id)) {
        row.Problem(u"a second row with this ID"_s);
        return std::nullopt;
    }
    seen.insert(*id);
    return id;
}

// A column naming a row of another table by its ID.
std::optional<qint64> Reference(TCheckedRow &row, QStringView column)
{
    // A missing value reads as empty text, which is no whole number, so a reference left empty is
    // a finding, unlike an empty flag or number. This judges the form only; the caller looks up
    // whether the row exists.
    const std::optional<QString> text = row.Text(column);
    if (!text)
        return std::nullopt;
    const std::optional<qint64> id = WholeNumber(*text);
    if (!id || *id <= 0) {
        row.Problem(column, Quoted(*text) + u" is not an ID (a whole number above 0)"_s);
        return std::nullopt;
    }
    return id;
}

void NamesNoRow(TCheckedRow &row, QStringView column, qint64 id, QStringView table)
{
    row.Problem(column, Quoted(QString::number(id)) + u" names no row of "_s + Named(table));
}

// An ISO date; `required`: an empty one is a finding too. Invalid when
// there is none or it does not read.
QDate DateIn(TCheckedRow &row, QStringView column, bool required)
{
    const std::optional<QString> text = row.Text(column);
    // An optional date left empty ends here without a finding. A required one goes on, fails to
    // read and is told as ''.
    if (!text || (!required && text->trimmed().isEmpty()))
        return {};
    const QDate date = IsoDate(*text);
    if (!date.isValid())
        row.Problem(column, Quoted(*text) + u" is not a date (YYYY-MM-DD)"_s);
    return date;
}

void DateTimeIn(TCheckedRow &row, QStringView column)
{
    const std::optional<QString> text = row.Text(column);
    // There is no exception for empty text: an entry without its time is a finding.
    if (text && !QDateTime::fromString(text->trimmed(), Qt::ISODate).isValid())
        row.Problem(column, Quoted(*text) + u" is not a date and time (YYYY-MM-DDThh:mm:ss)"_s);
}

// 1 or 0; no value counts as the program's default.
void FlagIn(TCheckedRow &row, QStringView column)
{
    const std::optional<QString> text = row.Text(column);
    if (!text || text->trimmed().isEmpty())
        return;
    // Reading through WholeNumber lets '1.0' pass as 1, as with the other whole numbers.
    const std::optional<qint64> flag = WholeNumber(*text);
    if (!flag || (*flag != 0 && *flag != 1))
        row.Problem(column, Quoted(*text) + u" is not 1 or 0"_s);
}

void NumberIn(TCheckedRow &row, QStringView column)
{
    const std::optional<QString> text = row.Text(column);
    if (!text || text->trimmed().isEmpty())
        return;
    // Just the success of the conversion counts, and the replacement works on a copy, so the
    // finding quotes the text as stored. '7,5' is read as 7.5 and passes; '1.234,5' turns into
    // '1.234.5' and does not.
    bool ok = false;
    // A comma is what a Czech hand types for the decimal point.
    QString(*text).trimmed().replace(u',', u'.').toDouble(&ok);
    if (!ok)
        row.Problem(column, Quoted(*text) + u" is not a number"_s);
}

// `fromText` alone decides what passes, including whether an empty text does, as nothing is
// trimmed or skipped beforehand. `words` is for the message. E is deduced from the function handed
// in.
template <typename E>
void WordIn(TCheckedRow &row, QStringView column, std::optional<E> (*fromText)(QStringView), const QString &words)
{
    const std::optional<QString> text = row.Text(column);
    if (text && !fromText(*text))
        row.Problem(column, Quoted(*text) + u" is not one of: "_s + words);
}

} // namespace

// The engine and the set of customers are held by reference and must outlive this object; the date
// and the callback are its own.
TTableCheck::TTableCheck(TEngine &engine, const QSet<qint64> &customers, const QDate &today, TProblem problem)
    : m_engine(engine)
    , m_customers(customers)
    , m_today(today)
    , m_problem(std::move(problem))
{
}

// collectReportNumbers fills the two maps that the visits, issued reports and counter are held
// against, and checkFlues the one that appliances, visits and flue reminders look up. Moved after
// their users, these would leave the maps empty and sound references would be told as naming
// nothing. The settings and the sweep share no map and could stand anywhere.
void TTableCheck::Run()
{
    // Tables that rows of others name come first.
    collectReportNumbers();
    checkSettings();
    checkSweep();
    checkFlues();
    checkAppliances();
    checkVisits();
    checkIssuedReports();
    checkCounter();
    checkReminders();
}

void TTableCheck::walk(QStringView table, const QList<TColumnSpec> &columns, QStringView order,
                       const std::function<void(TCheckedRow &)> &each)
{
    // A table that does not exist ends the walk in silence, so the checks need no test of their
    // own.
    if (!m_engine.TableExists(table.toString()))
        return;
    const TColumnsRead c(m_engine, table, columns);
    // With none of the wanted columns present the SELECT below would have an empty list and not be
    // valid SQL.
    if (c.names().isEmpty())
        return;
    QString sql = u"SELECT "_s + c.list() + u" FROM "_s + QuoteIdentifier(table);
    // The order column may be one the table lacks, and naming it would make the statement fail.
    // The rows then come as the engine gives them, as they do when the caller passes no order.
    if (!order.isEmpty() && c.has(order))
        sql += u" ORDER BY "_s + QuoteIdentifier(order);
    const auto rows = m_engine.PrepareWalk(sql);
    for (qint64 ordinal = 1; rows->Step(); ++ordinal) {
        // A fresh object for each row keeps findings, name and customer from carrying over. Finish
        // runs before the next Step(), while the statement still stands on the row that the object
        // reads.
        TCheckedRow row(table, c, *rows, ordinal);
        each(row);
        row.Finish(m_customers, m_problem);
    }
}

void TTableCheck::collectReportNumbers()
{
    // Reads a table for its report numbers alone and makes no findings; the checks that follow
    // walk the same tables again and judge them. An empty `customer` means the table is read
    // without one.
    const auto collect = [&](QStringView table, QStringView number, QStringView customer) {
        if (!m_engine.TableExists(table.toString()))
            return;
        QList<TColumnSpec> wanted{{number, TColumnSpec::Text}};
        if (!customer.isEmpty())
            wanted.append({customer, TColumnSpec::Integer});
        const TColumnsRead c(m_engine, table, wanted);
        if (!c.has(number))
            return;
        const auto rows = m_engine.PrepareWalk(u"SELECT "_s + c.list() + u" FROM "_s + QuoteIdentifier(table));
        while (rows->Step()) {
            const QString text = c.text(*rows, number);
            if (text.isEmpty())
                continue;
            // The index operator enters a number not met before with customer 0, so the number
            // counts as on record even when no customer is found for it.
            qint64 &owner = m_reportCustomer[text];
            // The first customer other than 0 stays. Later rows with the same number, such as the
            // other flues of one visit, do not replace it.
            if (owner == 0 && !customer.isEmpty())
                owner = c.integer(*rows, customer, 0);
            // A number of another form stays in the map above, so it can still be named as
            // replaced, but it has no part in the counter check. After '2024/0007' and '2024/0012'
            // the highest serial for 2024 is 12.
            if (const auto yearAndSerial = YearAndSerial(text)) {
                qint64 &highest = m_highestSerial[yearAndSerial->first];
                highest = std::max(highest, yearAndSerial->second);
            }
        }
    };
    // The visits give the numbers their customers. The issued reports add the numbers that no
    // visit carries, and those stay at 0.
    collect(FlueTable::Checks, CheckColumn::ReportNumber, CheckColumn::Customer);
    collect(IssuedReports::Table, IssuedReports::Number, {});
}

void TTableCheck::checkSettings()
{
    const QList<TColumnSpec> columns{{RegisterSettings::Key, TColumnSpec::Text},
                                     {RegisterSettings::Value, TColumnSpec::Text}};
    QSet<QString> keys;
    walk(RegisterSettings::Table, columns, RegisterSettings::Key, [&](TCheckedRow &row) {
        const QString key = row.Shown(RegisterSettings::Key);
        row.SetName(RegisterSettings::Table, u"key "_s + Quoted(key));
        if (keys.contains(key))
            row.Problem(u"a second row with this key"_s);
        keys.insert(key);
        // For other keys a repeated key is the one thing looked for; their values are not judged
        // here.
        if (key != RegisterSettings::DateFormat)
            return;
        // The program then goes by the dates it finds: a hand's slip.
        const std::optional<QString> pattern = row.Text(RegisterSettings::Value);
        if (pattern && !IsDatePattern(*pattern))
            row.Problem(RegisterSettings::Value, Quoted(*pattern) + u" is not a date format"_s);
    });
}

void TTableCheck::checkSweep()
{
    walk(FlueTable::Sweep, FlueRows::SweepColumns, {}, [&](TCheckedRow &row) {
        // The extra row is told and then checked like the first, so a wrong IČO in it is found as
        // well.
        if (row.Ordinal() > 1)
            row.Problem(u"a second row: the program reads one sweep only"_s);
        const std::optional<QString> ico = row.Text(SweepColumn::Ico);
        // No IČO at all is accepted; one that is filled in has to pass IcoValid.
        if (ico && !ico->isEmpty() && !IcoValid(*ico))
            row.Problem(SweepColumn::Ico, Quoted(*ico) + u" is not an IČO (8 digits, the last the check digit)"_s);
    });
}

void TTableCheck::checkFlues()
{
    QSet<qint64> ids;
    walk(FlueTable::Flues, FlueRows::FlueColumns, FlueColumn::Id, [&](TCheckedRow &row) {
        const std::optional<qint64> id = OwnId(row, FlueTable::Flues, ids);
        const std::optional<qint64> customer = Reference(row, FlueColumn::Customer);
        // Whether the customer still exists is not asked. Finish merely leaves out the ending for
        // one that is gone.
        if (customer)
            row.SetCustomer(*customer);
        FlagIn(row, FlueColumn::InService);
        // A flue whose customer cannot be read is entered with 0, so its appliances and visits
        // still find it and are not told as naming no row. A row without a sound ID of its own is
        // not entered.
        if (id)
            m_flueCustomer.insert(*id, customer.value_or(0));
    });
}

void TTableCheck::checkAppliances()
{
    QSet<qint64> ids;
    walk(FlueTable::Appliances, FlueRows::ApplianceColumns, ApplianceColumn::Id, [&](TCheckedRow &row) {
        // The returned ID is dropped, as no later check looks up an appliance; the call is for the
        // row's name and the findings on the ID.
        OwnId(row, FlueTable::Appliances, ids);
        // The customer of an appliance is reached through its flue. If the flue is unknown, or its
        // own customer is 0, the findings go out without a customer.
        if (const std::optional<qint64> flue = Reference(row, ApplianceColumn::Flue)) {
            const auto found = m_flueCustomer.constFind(*flue);
            if (found == m_flueCustomer.cend())
                NamesNoRow(row, ApplianceColumn::Flue, *flue, FlueTable::Flues);
            else
                row.SetCustomer(*found);
        }
        WordIn(row, ApplianceColumn::Fuel, FuelFromText, FuelWords());
        NumberIn(row, ApplianceColumn::Power);
        FlagIn(row, ApplianceColumn::Condensing);
        FlagIn(row, ApplianceColumn::Seasonal);
    });
}

void TTableCheck::checkVisits()
{
    // A report number is one visit's: one customer's flues on one date.
    struct TVisitSeen
    {
        // Customer and date are kept as trimmed text and not as parsed values, so rows where one
        // of them does not read can still be compared.
        QString customer;
        QString date;
        QString row;
    };
    QHash<QString, TVisitSeen> firstWithNumber;
    // Holds the clashes already told, each as number, customer and date joined by line breaks.
    QSet<QString> told;
    QSet<qint64> ids;
    const QString today = m_today.toString(Qt::ISODate);
    walk(FlueTable::Checks, FlueRows::CheckColumns, CheckColumn::Id, [&](TCheckedRow &row) {
        OwnId(row, FlueTable::Checks, ids);
        const std::optional<qint64> customer = Reference(row, CheckColumn::Customer);
        if (customer)
            row.SetCustomer(*customer);
        // The flue is looked up even when the row's customer did not read; just the comparison of
        // the two customers needs both.
        if (const std::optional<qint64> flue = Reference(row, CheckColumn::Flue)) {
            const auto found = m_flueCustomer.constFind(*flue);
            if (found == m_flueCustomer.cend()) {
                NamesNoRow(row, CheckColumn::Flue, *flue, FlueTable::Flues);
            } else if (customer && *found > 0 && *found != *customer) {
                // Reached when both customers are known. A visit of customer 5 on flue 12, which
                // belongs to customer 7, is told as '5' is not the customer of flue 12 (customer
                // 7).
                row.Problem(CheckColumn::Customer,
                            Quoted(QString::number(*customer))
                                + u" is not the customer of flue %1 (customer %2)"_s.arg(*flue).arg(*found));
            }
        }
        const QDate date = DateIn(row, CheckColumn::Date, true);
        // A visit dated today passes. The test for a valid date keeps an unreadable one, told by
        // DateIn already, from being compared.
        if (date.isValid() && date > m_today)
            row.Problem(CheckColumn::Date,
                        Quoted(row.Shown(CheckColumn::Date)) + u" is after today ("_s + today + u')');
        // These two dates may be empty and the values returned are not needed; the calls are for
        // their findings.
        DateIn(row, CheckColumn::RemedyBy, false);
        DateIn(row, CheckColumn::Issued, false);
        WordIn(row, CheckColumn::Task, TaskFromText, TaskWords());
        WordIn(row, CheckColumn::Verdict, VerdictFromText, VerdictWords());
        FlagIn(row, CheckColumn::Danger);

        if (const std::optional<QString> number = row.Text(CheckColumn::ReportNumber); number && !number->isEmpty()) {
            const TVisitSeen seen{row.Shown(CheckColumn::Customer).trimmed(), row.Shown(CheckColumn::Date).trimmed(),
                                  row.Name()};
            // The first row met with a number sets the visit that later rows are compared with.
            // Three flues of customer 5 on 2024-03-01 under one number agree and bring no finding.
            // Two flues of customer 6 under that number clash with the first row: the first of
            // them is told, the second has the same clash key and is passed over.
            const auto first = firstWithNumber.constFind(*number);
            if (first == firstWithNumber.cend()) {
                firstWithNumber.insert(*number, seen);
            } else if (first->customer != seen.customer || first->date != seen.date) {
                // Told once for each visit sharing it, not for each flue.
                const QString clash = *number + u'\n' + seen.customer + u'\n' + seen.date;
                if (!told.contains(clash)) {
                    told.insert(clash);
                    row.Problem(CheckColumn::ReportNumber,
                                Quoted(*number) + u" is also another visit's number ("_s + first->row + u')');
                }
            }
        }
        // The map holds the numbers of both the visits and the issued reports, so it is enough for
        // the replaced report to be in either table.
        const std::optional<QString> replaces = row.Text(CheckColumn::Replaces);
        if (replaces && !replaces->isEmpty() && !m_reportCustomer.contains(*replaces))
            row.Problem(CheckColumn::Replaces, Quoted(*replaces) + u" names no report"_s);
    });
}

void TTableCheck::checkIssuedReports()
{
    using namespace IssuedReports;
    const QList<TColumnSpec> columns{{Number, TColumnSpec::Text},
                                     {Issued, TColumnSpec::Text},
                                     {Content, TColumnSpec::Text},
                                     {Replaces, TColumnSpec::Text},
                                     {Replaced, TColumnSpec::Text}};
    QSet<QString> numbers;
    walk(Table, columns, Number, [&](TCheckedRow &row) {
        // Without the number column the rows keep their ordinals as names and have no customer;
        // their other columns are still checked.
        if (row.Has(Number)) {
            const QString number = row.Shown(Number);
            row.SetName(Table, u"report "_s + Quoted(number));
            // The empty case is tested first, so several rows without a number are each told as
            // lacking one and not as repeats of each other.
            if (number.isEmpty())
                row.Problem(u"no report number"_s);
            else if (numbers.contains(number))
                row.Problem(u"a second row with this number"_s);
            numbers.insert(number);
            // A number that no visit gave a customer yields 0, and the findings then go out
            // without the ending.
            row.SetCustomer(m_reportCustomer.value(number));
        }
        DateIn(row, Issued, true);
        // This is a test of syntax and not of what the report says. Missing content reads as empty
        // text, which is not JSON, and so is a finding. The text is turned into UTF-8 for the
        // parser, so the offset told counts bytes and not characters.
        if (const std::optional<QString> content = row.Text(Content)) {
            QJsonParseError error;
            QJsonDocument::fromJson(content->toUtf8(), &error);
            if (error.error != QJsonParseError::NoError)
                row.Problem(Content,
                            u"not JSON: "_s + error.errorString() + u" at byte "_s + QString::number(error.offset));
        }
        // Both directions follow one rule, each looked up by itself among the numbers collected at
        // the start.
        for (const QStringView column : {Replaces, Replaced}) {
            const std::optional<QString> other = row.Text(column);
            if (other && !other->isEmpty() && !m_reportCustomer.contains(*other))
                row.Problem(column, Quoted(*other) + u" names no report"_s);
        }
    });
}

void TTableCheck::checkCounter()
{
    using FlueRows::LastNumberColumn;
    using FlueRows::YearColumn;
    QSet<qint64> years;
    walk(FlueTable::ReportNumbers, FlueRows::NumberColumns, YearColumn, [&](TCheckedRow &row) {
        if (!row.Has(YearColumn))
            return;
        const QString yearText = row.Shown(YearColumn);
        const std::optional<qint64> year = WholeNumber(yearText);
        row.SetName(FlueTable::ReportNumbers, u"year "_s + (year ? QString::number(*year) : Quoted(yearText)));
        // Without a year there is no highest serial to compare with, so the rest of the row is
        // left alone.
        if (!year) {
            row.Problem(YearColumn, Quoted(yearText) + u" is not a year"_s);
            return;
        }
        // A repeated year does not end the check: its last number is compared as well, since
        // either row may be the one that is too low.
        if (years.contains(*year))
            row.Problem(u"a second row for this year"_s);
        years.insert(*year);
        const std::optional<QString> lastText = row.Text(LastNumberColumn);
        if (!lastText)
            return;
        const std::optional<qint64> last = WholeNumber(*lastText);
        // A year without reports on record gives 0, so a counter of 0 or more passes there. With
        // 12 as the highest, a last number of 12 or above passes and 11 is a finding.
        const qint64 highest = m_highestSerial.value(int(*year));
        if (!last)
            row.Problem(LastNumberColumn, Quoted(*lastText) + u" is not a whole number"_s);
        else if (*last < highest)
            row.Problem(LastNumberColumn,
                        Quoted(*lastText) + u" is below %1, the highest number issued in %2"_s.arg(highest).arg(*year));
    });
}

void TTableCheck::checkReminders()
{
    // Both logs have the same shape and differ in table and in the column that says what the
    // reminder was about. `flue` turns on the rules for the three-part text, which the other log
    // does not use.
    const auto log = [&](QStringView table, QStringView about, bool flue) {
        const QList<TColumnSpec> columns{{ReminderLog::CustomerId, TColumnSpec::Integer},
                                         {about, TColumnSpec::Text},
                                         {ReminderLog::When, TColumnSpec::Text}};
        walk(table, columns, ReminderLog::CustomerId, [&](TCheckedRow &row) {
            // Rows are one customer's and one thing reminded of.
            const QString idText = row.Shown(ReminderLog::CustomerId);
            const std::optional<qint64> id = WholeNumber(idText);
            // A customer may have several rows here, so the ID alone would not tell which one is
            // meant; the text goes into the name with it.
            row.SetName(table,
                        u"row ID "_s + (id ? QString::number(*id) : Quoted(idText)) + u' ' + Quoted(row.Shown(about)));
            if (id)
                row.SetCustomer(*id);
            else
                row.Problem(ReminderLog::CustomerId, Quoted(idText) + u" is not a whole number"_s);
            DateTimeIn(row, ReminderLog::When);
            const std::optional<QString> what = row.Text(about);
            if (!flue || !what)
                return;
            // "flue ID|task|due date", the date empty for a task never done.
            const QStringList parts = what->split(u'|');
            // The count is tested before the first part is read, and a wrong count returns below,
            // so the later uses of parts[1] and parts[2] stay in range. split keeps empty parts,
            // so a text ending in '|' after the task still has three.
            const std::optional<qint64> flueId = parts.size() == 3 ? WholeNumber(parts[0]) : std::nullopt;
            if (!flueId) {
                row.Problem(about, Quoted(*what) + u" is not 'flue ID|task|due date'"_s);
                return;
            }
            // An unknown flue does not end the check; the task and the date are judged as well, so
            // one row can bring several findings.
            if (!m_flueCustomer.contains(*flueId))
                NamesNoRow(row, about, *flueId, FlueTable::Flues);
            // The words come from DueWhatText, the text of the register's due items, and not from
            // the TaskText that names the tasks of visits. The comparison is exact.
            const QStringList tasks{DueWhatText(TFlueRegister::TDueItem::TWhat::Cleaning),
                                    DueWhatText(TFlueRegister::TDueItem::TWhat::Check)};
            if (!tasks.contains(parts[1]))
                row.Problem(about, Quoted(parts[1]) + u" is not one of: "_s + tasks.join(u", "_s));
            if (!parts[2].isEmpty() && !IsoDate(parts[2]).isValid())
                row.Problem(about, Quoted(parts[2]) + u" is not a date (YYYY-MM-DD)"_s);
        });
    };
    log(ReminderLog::Table, ReminderLog::About, false);
    log(ReminderLog::FlueTable, ReminderLog::Task, true);
}
