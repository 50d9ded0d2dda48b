// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlueRows.h"

#include "Errors.h"
#include "FieldDefs.h"

using namespace Qt::StringLiterals;

namespace FlueRows {

// Ties the flue tables to the program's structs. The column lists name each table's columns and
// their kinds; PrepareWrite makes missing tables from them, and the Read functions fill a struct
// from a row through a TColumnsRead. Tables may come from other programs, so Replacements and
// InsertRow ask which columns are really there before naming them. IsoDate, Optional, Flag and
// Real produce text in the form InsertRow binds. Table and column names contain spaces and
// accented letters, so the statements put together here quote them through Q.
QString Q(QStringView name)
{
    return QuoteIdentifier(name);
}

// In this and the following lists the order is also the order of the columns in a table made by
// CreateTableSql.
const QList<TColumnSpec> SweepColumns{
    {SweepColumn::Name, TColumnSpec::Text},  {SweepColumn::Address, TColumnSpec::Text},
    {SweepColumn::Ico, TColumnSpec::Text},   {SweepColumn::Phone, TColumnSpec::Text},
    {SweepColumn::Email, TColumnSpec::Text}, {SweepColumn::Licence, TColumnSpec::Text},
};
const QList<TColumnSpec> FlueColumns{
    {FlueColumn::Id, TColumnSpec::Key},
    {FlueColumn::Customer, TColumnSpec::Integer},
    {FlueColumn::Label, TColumnSpec::Text},
    {FlueColumn::ObjectAddress, TColumnSpec::Text},
    {FlueColumn::Floor, TColumnSpec::Text},
    {FlueColumn::Construction, TColumnSpec::Text},
    {FlueColumn::Liner, TColumnSpec::Text},
    {FlueColumn::EffectiveHeight, TColumnSpec::Text},
    {FlueColumn::FluePipe, TColumnSpec::Text},
    {FlueColumn::Revision, TColumnSpec::Text},
    {FlueColumn::InService, TColumnSpec::Integer},
    {FlueColumn::Note, TColumnSpec::Text},
};
const QList<TColumnSpec> ApplianceColumns{
    {ApplianceColumn::Id, TColumnSpec::Key},
    {ApplianceColumn::Flue, TColumnSpec::Integer},
    {ApplianceColumn::Kind, TColumnSpec::Text},
    {ApplianceColumn::Type, TColumnSpec::Text},
    {ApplianceColumn::Fuel, TColumnSpec::Text},
    {ApplianceColumn::Power, TColumnSpec::Real},
    {ApplianceColumn::Condensing, TColumnSpec::Integer},
    {ApplianceColumn::Seasonal, TColumnSpec::Integer},
    {ApplianceColumn::Location, TColumnSpec::Text},
};
// Dates, tasks and verdicts are kept as text, so a foreign row can hold words that ReadCheck does
// not recognise.
const QList<TColumnSpec> CheckColumns{
    {CheckColumn::Id, TColumnSpec::Key},
    {CheckColumn::Customer, TColumnSpec::Integer},
    {CheckColumn::Flue, TColumnSpec::Integer},
    {CheckColumn::Date, TColumnSpec::Text},
    {CheckColumn::Task, TColumnSpec::Text},
    {CheckColumn::ReportNumber, TColumnSpec::Text},
    {CheckColumn::FixedDefects, TColumnSpec::Text},
    {CheckColumn::OpenDefects, TColumnSpec::Text},
    {CheckColumn::RemedyBy, TColumnSpec::Text},
    {CheckColumn::Verdict, TColumnSpec::Text},
    {CheckColumn::Recommendation, TColumnSpec::Text},
    {CheckColumn::Danger, TColumnSpec::Integer},
    {CheckColumn::Issued, TColumnSpec::Text},
    {CheckColumn::Replaces, TColumnSpec::Text},
};
// The year is the table's primary key, so there is one row for each year, with the last number
// beside it.
const QList<TColumnSpec> NumberColumns{
    {YearColumn, TColumnSpec::Integer},
    {LastNumberColumn, TColumnSpec::Integer},
};
// There is no ID here: the report number is the primary key, and InsertRow returns 0 for such a
// table.
const QList<TColumnSpec> IssuedColumns{
    {IssuedColumn::Number, TColumnSpec::Text},     {IssuedColumn::Issued, TColumnSpec::Text},
    {IssuedColumn::Content, TColumnSpec::Text},    {IssuedColumn::Replaces, TColumnSpec::Text},
    {IssuedColumn::ReplacedBy, TColumnSpec::Text},
};

namespace {

// The engine supplies the type for each kind of column. The two tables identified by a year or a
// report number get their primary key as a separate clause after the columns, which also makes a
// second row with the same key fail.
QString CreateTableSql(const TEngine &engine, QStringView table, const QList<TColumnSpec> &columns)
{
    QStringList defs;
    for (const TColumnSpec &column : columns)
        defs.append(Q(column.name) + u' ' + engine.ColumnType(column.kind));
    if (table == FlueTable::ReportNumbers)
        defs.append(u"PRIMARY KEY ("_s + Q(YearColumn) + u')');
    if (table == FlueTable::IssuedReports)
        defs.append(u"PRIMARY KEY ("_s + Q(IssuedColumn::Number) + u')');
    return u"CREATE TABLE "_s + Q(table) + u" ("_s + defs.join(u", "_s) + u')';
}

} // namespace

// An invalid date gives an empty string. The ISO form, such as 2024-03-09, sorts as text in the
// order of the days, which is what an ORDER BY on a text column needs.
QString IsoDate(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// The result holds a value even for an empty text; it is not turned into std::nullopt.
std::optional<QString> Optional(const QString &text)
{
    return text;
}

// Fills what the flue's own row holds. The appliances and customerInspected stay empty, for the
// caller to add if it needs them.
TFlue ReadFlue(const TColumnsRead &c, const TRows &rows)
{
    TFlue flue;
    flue.id = c.integer(rows, FlueColumn::Id, 0);
    flue.customerId = c.integer(rows, FlueColumn::Customer, 0);
    flue.label = c.text(rows, FlueColumn::Label);
    flue.objectAddress = c.text(rows, FlueColumn::ObjectAddress);
    flue.floor = c.text(rows, FlueColumn::Floor);
    flue.construction = c.text(rows, FlueColumn::Construction);
    flue.liner = c.text(rows, FlueColumn::Liner);
    flue.effectiveHeight = c.text(rows, FlueColumn::EffectiveHeight);
    flue.fluePipe = c.text(rows, FlueColumn::FluePipe);
    flue.revision = c.text(rows, FlueColumn::Revision);
    // A flue whose state nobody wrote is taken to be in use.
    flue.inService = c.integer(rows, FlueColumn::InService, 1) != 0;
    flue.note = c.text(rows, FlueColumn::Note);
    return flue;
}

TAppliance ReadAppliance(const TColumnsRead &c, const TRows &rows)
{
    TAppliance appliance;
    appliance.id = c.integer(rows, ApplianceColumn::Id, 0);
    appliance.flueId = c.integer(rows, ApplianceColumn::Flue, 0);
    appliance.kind = c.text(rows, ApplianceColumn::Kind);
    appliance.type = c.text(rows, ApplianceColumn::Type);
    // TAppliance cannot say that a fuel is unknown, so a value is chosen here, while an unknown
    // task or verdict stays empty in ReadCheck.
    appliance.fuel = FuelFromText(c.text(rows, ApplianceColumn::Fuel)).value_or(TFuel::Solid);
    appliance.powerKw = c.real(rows, ApplianceColumn::Power);
    appliance.condensing = c.integer(rows, ApplianceColumn::Condensing, 0) != 0;
    appliance.seasonal = c.integer(rows, ApplianceColumn::Seasonal, 0) != 0;
    appliance.location = c.text(rows, ApplianceColumn::Location);
    return appliance;
}

TFlueCheck ReadCheck(const TColumnsRead &c, const TRows &rows)
{
    TFlueCheck check;
    check.id = c.integer(rows, CheckColumn::Id, 0);
    check.customerId = c.integer(rows, CheckColumn::Customer, 0);
    check.flueId = c.integer(rows, CheckColumn::Flue, 0);
    check.date = c.date(rows, CheckColumn::Date);
    // Assigned even when the text is unknown: this clears the default set in TFlueCheck, which
    // would otherwise pass for a task that was carried out. The verdict below is treated the same
    // way.
    check.task = TaskFromText(c.text(rows, CheckColumn::Task));
    check.reportNumber = c.text(rows, CheckColumn::ReportNumber);
    check.fixedDefects = c.text(rows, CheckColumn::FixedDefects);
    check.openDefects = c.text(rows, CheckColumn::OpenDefects);
    check.remedyBy = c.date(rows, CheckColumn::RemedyBy);
    check.verdict = VerdictFromText(c.text(rows, CheckColumn::Verdict));
    check.recommendation = c.text(rows, CheckColumn::Recommendation);
    check.danger = c.integer(rows, CheckColumn::Danger, 0) != 0;
    check.issued = c.date(rows, CheckColumn::Issued);
    check.replaces = c.text(rows, CheckColumn::Replaces);
    return check;
}

// Maps the number of a replaced report to the number of the report that corrects it, for one
// customer or, without an ID, for the whole register. If report 12 replaces 9 and 15 replaces 12,
// the result is 9 to 12 and 12 to 15: a chain is not followed to its end. When two reports replace
// the same one, the row read last wins.
QHash<QString, QString> Replacements(TEngine &engine, std::optional<qint64> customerId)
{
    QHash<QString, QString> replaced;
    if (!engine.TableExists(FlueTable::Checks.toString()))
        return replaced;
    const TColumnsRead c(engine, FlueTable::Checks, CheckColumns);
    // A table another program made may have no corrections at all.
    if (!c.has(CheckColumn::Replaces) || !c.has(CheckColumn::ReportNumber))
        return replaced;
    // A visit has a check row for each flue under one report number, so the same pair can occur
    // many times; DISTINCT reads it once.
    auto select = engine.Prepare(u"SELECT DISTINCT "_s + Q(CheckColumn::ReportNumber) + u", "_s
                                 + Q(CheckColumn::Replaces) + u" FROM "_s + Q(FlueTable::Checks) + u" WHERE "_s
                                 + Q(CheckColumn::Replaces) + u" IS NOT NULL"_s
                                 + (customerId ? u" AND "_s + Q(CheckColumn::Customer) + u" = ?"_s : QString()));
    // The statement has a parameter only when a customer was given, so binding must follow the
    // same condition.
    if (customerId)
        select->Bind(1, *customerId);
    while (select->Step()) {
        const QString old = QString::fromUtf8(select->Text(1));
        // An empty text in the column means that nothing is corrected, just like NULL, and a
        // correction without a number of its own cannot be named as a successor.
        if (!old.isEmpty() && !select->IsNull(0))
            replaced.insert(old, QString::fromUtf8(select->Text(0)));
    }
    return replaced;
}

// An insert naming only the columns the table has; returns the new ID when
// the table has one.
qint64 InsertRow(TEngine &engine, QStringView table, const TColumnsRead &columns,
                 const QList<std::pair<QStringView, std::optional<QString>>> &values)
{
    QStringList names;
    QList<std::optional<QString>> bound;
    for (const auto &[name, value] : values) {
        // A value for a column the table lacks is dropped without an error. Names and values are
        // added together, so the parameter at i + 1 belongs to the name at i.
        if (columns.has(name)) {
            names.append(name.toString());
            bound.append(value);
        }
    }
    // RETURNING may name the ID only where the column exists; otherwise the statement would fail.
    const bool keyed = columns.has(u"ID");
    auto insert = engine.Prepare(InsertSql(table, names) + (keyed ? u" RETURNING "_s + Q(u"ID") : QString()));
    for (qsizetype i = 0; i < bound.size(); ++i)
        insert->Bind(int(i + 1), bound[i]);
    qint64 id = 0;
    if (insert->Step() && keyed)
        id = insert->Int64(0);
    insert->Run();
    return id;
}

// Matches the Read functions, which take any number other than 0 as true.
std::optional<QString> Flag(bool value)
{
    return value ? u"1"_s : u"0"_s;
}

// Writes a decimal point whatever the locale. Fifteen significant digits keep entered decimals as
// they were: 0.1 stays 0.1, where seventeen digits would give 0.10000000000000001.
std::optional<QString> Real(double value)
{
    return QString::number(value, 'g', 15);
}

// Meant for a catch block that is about to rethrow: a failure of the rollback itself is swallowed,
// so the first error is the one that reaches the caller.
void RollbackQuietly(TEngine &engine)
{
    // After a lost connection there is nothing to roll back on this side:
    // the server drops the transaction itself.
    try {
        engine.Rollback();
    } catch (const Exception &) {
    }
}


// Call this before writing to the flue tables: it takes the lock, then makes the tables that are
// missing. Looking for the tables before taking the lock would let two workstations both find one
// missing and both try to make it.
void PrepareWrite(TEngine &engine)
{
    // Workstations writing at once queue here: making a table, an index or
    // the next report number then never races another's.
    engine.LockForNewTables();
    const struct
    {
        QStringView table;
        const QList<TColumnSpec> *columns;
    } tables[] = {
        {FlueTable::Sweep, &SweepColumns},          {FlueTable::Flues, &FlueColumns},
        {FlueTable::Appliances, &ApplianceColumns}, {FlueTable::Checks, &CheckColumns},
        {FlueTable::ReportNumbers, &NumberColumns}, {FlueTable::IssuedReports, &IssuedColumns},
    };
    bool made = false;
    for (const auto &[table, columns] : tables) {
        if (!engine.TableExists(table.toString())) {
            engine.Execute(CreateTableSql(engine, table, *columns));
            made = true;
        }
    }
    // When all six tables were already there, nothing more is done, and the indexes are not looked
    // at either.
    if (!made)
        return;
    // Tables another program made get them too, the first time this
    // program makes any table beside them.
    const auto index = [&](QStringView name, QStringView table, QStringList columns) {
        // The list was passed by value, so quoting changes this copy alone.
        for (QString &column : columns)
            column = Q(column);
        // One new table is enough to get here, so the other tables may have had their indexes
        // since an earlier run; IF NOT EXISTS passes over those.
        engine.Execute(u"CREATE INDEX IF NOT EXISTS "_s + Q(name) + u" ON "_s + Q(table) + u" ("_s
                       + columns.join(u", "_s) + u')');
    };
    // With the customer first, the index serves a search by customer alone as well as one
    // customer's visits in date order.
    index(u"Kontroly podle zákazníka", FlueTable::Checks,
          {CheckColumn::Customer.toString(), CheckColumn::Date.toString()});
    index(u"Kontroly podle čísla zprávy", FlueTable::Checks, {CheckColumn::ReportNumber.toString()});
    index(u"Spalinové cesty podle zákazníka", FlueTable::Flues, {FlueColumn::Customer.toString()});
    index(u"Spotřebiče podle spalinové cesty", FlueTable::Appliances, {ApplianceColumn::Flue.toString()});
}

// Keeps the day and drops any time. Empty and unreadable text both give an invalid date, so a
// caller that has to report a bad entry must parse the text itself, as WalkDue does for customers
// without flues.
QDate ReadInspected(const QString &text, const TFormatSettings &dates)
{
    if (text.trimmed().isEmpty())
        return {};
    try {
        return StrToDateTime(text, dates).date;
    } catch (const EConvertError &) {
        return {};
    }
}

} // namespace FlueRows
