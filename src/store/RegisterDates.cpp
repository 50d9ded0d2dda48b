// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegisterDates.h"

#include "Errors.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "Statement.h"

#include <QDateTime>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

// glibc's cs_CZ, en_US and the ISO form.
const QString CzechPattern = u"%-d.%-m.%Y"_s;
const QString UsPattern = u"%m/%d/%Y"_s;
const QString IsoPattern = u"%Y-%m-%d"_s;

} // namespace

// Starts with the session's own pattern and adds each fixed one only when SameDateForm finds
// nothing like it in the list. A session of %m/%d/%Y therefore yields three candidates, itself,
// the Czech and the ISO one, since the US one would only repeat it. The order matters:
// TDatePatternFinder takes the first candidate that reads.
QStringList CandidateDatePatterns(const TFormatSettings &session)
{
    QStringList patterns{session.ShortDateFormat};
    for (const QString &pattern : {CzechPattern, UsPattern, IsoPattern}) {
        if (!std::any_of(patterns.cbegin(), patterns.cend(),
                         [&](const QString &known) { return SameDateForm(known, pattern); }))
            patterns << pattern;
    }
    return patterns;
}

TDatePatternFinder::TDatePatternFinder(const TFormatSettings &session)
    : m_session(session)
    , m_candidates(CandidateDatePatterns(session))
{
}

// A text that reads in two candidates goes to the earlier one, so the session's reading wins:
// under a %d/%m/%Y session, 03/04/2020 settles that pattern before the US one is tried. Once a
// pattern is found it stays, and later texts return true unread.
bool TDatePatternFinder::Offer(QStringView text)
{
    if (Found())
        return true;
    if (text.trimmed().isEmpty() || m_tried >= MaxTries)
        return false;
    // Counted before it is tried, so a text that reads in no candidate still uses up one of the
    // MaxTries; a blank one has returned above and costs nothing.
    ++m_tried;
    const QString date = text.toString();
    for (const QString &pattern : std::as_const(m_candidates)) {
        if (ReadsAsDate(date, pattern, m_session)) {
            m_found = pattern;
            return true;
        }
    }
    return false;
}

TFormatSettings WithDatePattern(const TFormatSettings &session, const QString &pattern)
{
    // A copy, so the caller's settings stay as they are.
    TFormatSettings settings = session;
    settings.ShortDateFormat = pattern;
    return settings;
}

bool ReadsAsDate(const QString &text, const QString &pattern, const TFormatSettings &session)
{
    // StrToDateTime tells failure by throwing, and the value it parses is dropped here. Only
    // EConvertError means no; another exception would reach the caller.
    try {
        StrToDateTime(text, WithDatePattern(session, pattern));
        return true;
    } catch (const EConvertError &) {
        return false;
    }
}

bool SameDateForm(const QString &a, const QString &b)
{
    // Compared in Qt's notation, where two strftime spellings of one form can become the same
    // text.
    const auto qtForm = [](const QString &pattern) { return QtDateFormat(WithDatePattern({}, pattern)); };
    return a == b || qtForm(a) == qtForm(b);
}

QString DateExample(const QString &pattern)
{
    return DateToStr({QDate(Date().date.year(), 12, 31)}, WithDatePattern({}, pattern));
}

std::optional<QString> StoredSetting(TEngine &engine, QStringView key)
{
    // Asked first because a SELECT from a table that does not exist is an error, and on PostgreSQL
    // an error also aborts the transaction the caller may be in.
    if (!engine.TableExists(RegisterSettings::Table.toString()))
        return std::nullopt;
    const auto select = engine.Prepare(u"SELECT "_s + QuoteIdentifier(RegisterSettings::Value) + u" FROM "_s
                                       + QuoteIdentifier(RegisterSettings::Table) + u" WHERE "_s
                                       + QuoteIdentifier(RegisterSettings::Key) + u" = ?"_s);
    select->Bind(1, std::optional<QString>(key.toString()));
    if (!select->Step())
        return std::nullopt;
    // Taken out before Run() is called on the same statement. The key is the primary key in the
    // table StoreSetting makes, so one row at most is expected.
    const std::optional<QString> value = select->Value(0);
    select->Run();
    return value;
}

std::optional<QString> StoredDatePattern(TEngine &engine)
{
    const std::optional<QString> pattern = StoredSetting(engine, RegisterSettings::DateFormat);
    // Written by hand into something that is no date: the dates decide.
    if (!pattern || !IsDatePattern(*pattern))
        return std::nullopt;
    return pattern;
}

void StoreSetting(TEngine &engine, QStringView key, const QString &value)
{
    const QString table = QuoteIdentifier(RegisterSettings::Table);
    const QString keyColumn = QuoteIdentifier(RegisterSettings::Key);
    const QString valueColumn = QuoteIdentifier(RegisterSettings::Value);
    // Two workstations storing their first dates at once would both make
    // the table, and a server refuses the second with a duplicate key; they
    // queue here instead, as the flue tables' writers do.
    engine.LockForNewTables();
    // Does nothing when the table exists. The PRIMARY KEY is what ON CONFLICT below relies on:
    // without a unique key on that column the engine refuses the upsert.
    engine.Execute(u"CREATE TABLE IF NOT EXISTS "_s + table + u" ("_s + keyColumn + u" TEXT NOT NULL PRIMARY KEY, "_s
                   + valueColumn + u" TEXT)"_s);
    // "excluded" is the row that was to be inserted, so storing a key again replaces its value and
    // leaves one row.
    const auto store = engine.Prepare(u"INSERT INTO "_s + table + u" ("_s + keyColumn + u", "_s + valueColumn
                                      + u") VALUES (?, ?) ON CONFLICT ("_s + keyColumn + u") DO UPDATE SET "_s
                                      + valueColumn + u" = excluded."_s + valueColumn);
    store->Bind(1, std::optional<QString>(key.toString()));
    store->Bind(2, std::optional<QString>(value));
    store->Run();
}

void StoreDatePattern(TEngine &engine, const QString &pattern)
{
    StoreSetting(engine, RegisterSettings::DateFormat, pattern);
}

void MarkRestored(TEngine &engine)
{
    // The moment and a random part: two restores in one moment differ too.
    StoreSetting(engine, RegisterSettings::Restored,
                 QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' '
                     + QString::number(QRandomGenerator::global()->generate64(), 16));
}

void ForgetDatePattern(TEngine &engine)
{
    if (!engine.TableExists(RegisterSettings::Table.toString()))
        return;
    // Only the date format's row goes; the table and its other settings, such as the restore mark,
    // stay.
    const auto forget = engine.Prepare(u"DELETE FROM "_s + QuoteIdentifier(RegisterSettings::Table) + u" WHERE "_s
                                       + QuoteIdentifier(RegisterSettings::Key) + u" = ?"_s);
    forget->Bind(1, std::optional<QString>(RegisterSettings::DateFormat.toString()));
    forget->Run();
}

// The origin returned tells the caller which source answered. A kept pattern wins without a look
// at the dates, even if they are written differently.
TRegisterDateFormat FindRegisterDateFormat(TEngine &engine, const TFormatSettings &session)
{
    if (const std::optional<QString> stored = StoredDatePattern(engine))
        return {*stored, TRegisterDateFormat::Stored};
    for (const QStringView field : {RegisterField::InspectionDate, RegisterField::IssueDate}) {
        // A new finder for each column, so the issue dates get their full MaxTries even when the
        // inspection dates used up theirs.
        TDatePatternFinder finder(session);
        const QString column = QuoteIdentifier(field);
        // No more rows than the finder tries; a walk cut short would leave
        // a server's cursor behind in the caller's transaction.
        const auto dates
            = engine.Prepare(u"SELECT "_s + column + u" FROM "_s + QuoteIdentifier(RegisterTableName) + u" WHERE "_s
                             + column + u" <> '' ORDER BY "_s + QuoteIdentifier(RegisterFields[0].FieldName)
                             + u" LIMIT "_s + QString::number(TDatePatternFinder::MaxTries));
        // Searching() is asked before Step(), so no further row is fetched once a date has
        // decided.
        while (finder.Searching() && dates->Step()) {
            if (!dates->IsNull(0))
                finder.Offer(QString::fromUtf8(dates->Text(0)));
        }
        if (finder.Found())
            return {finder.Pattern(), TRegisterDateFormat::Learned};
    }
    // Reached when neither column gave a readable date, as in a register without rows.
    return {session.ShortDateFormat, TRegisterDateFormat::Session};
}
