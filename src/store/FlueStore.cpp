// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlueStore.h"

#include "Connection.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "RecordSql.h"
#include "RegisterDates.h"
#include "Statement.h"
#include "Table.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString Q(QStringView name)
{
    return QuoteIdentifier(name);
}

// Whatever else a register's tables hold, these columns are what this
// program reads and writes; a table another program made may lack the
// ones beyond the documented set.
struct TColumnSpec
{
    using enum TEngine::TColumnType;
    QStringView name;
    TEngine::TColumnType kind;
};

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
constexpr QStringView YearColumn = u"Rok";
constexpr QStringView LastNumberColumn = u"Poslední";
const QList<TColumnSpec> NumberColumns{
    {YearColumn, TColumnSpec::Integer},
    {LastNumberColumn, TColumnSpec::Integer},
};

QString CreateTableSql(const TEngine &engine, QStringView table, const QList<TColumnSpec> &columns)
{
    QStringList defs;
    for (const TColumnSpec &column : columns)
        defs.append(Q(column.name) + u' ' + engine.ColumnType(column.kind));
    if (table == FlueTable::ReportNumbers)
        defs.append(u"PRIMARY KEY ("_s + Q(YearColumn) + u')');
    return u"CREATE TABLE "_s + Q(table) + u" ("_s + defs.join(u", "_s) + u')';
}

// The columns of `table` this program knows, as the register has them:
// the select list names only those present, and each reads by name.
class TColumnsRead
{
public:
    TColumnsRead(TEngine &engine, QStringView table, const QList<TColumnSpec> &wanted)
    {
        QSet<QString> present;
        for (const TColumnInfo &column : engine.Columns(table.toString()))
            present.insert(column.name);
        for (const TColumnSpec &column : wanted) {
            const QString name = column.name.toString();
            if (present.contains(name)) {
                m_index.insert(name, int(m_names.size()));
                m_names.append(name);
            }
        }
    }
    bool has(QStringView name) const { return m_index.contains(name.toString()); }
    const QStringList &names() const { return m_names; }
    QString list() const { return ColumnList(m_names); }
    int at(QStringView name) const { return m_index.value(name.toString(), -1); }

    QString text(const TRows &rows, QStringView name) const
    {
        const int i = at(name);
        return i < 0 || rows.IsNull(i) ? QString() : QString::fromUtf8(rows.Text(i));
    }
    qint64 integer(const TRows &rows, QStringView name, qint64 absent) const
    {
        const int i = at(name);
        if (i < 0 || rows.IsNull(i))
            return absent;
        bool ok = false;
        const qint64 value = QByteArray(rows.Text(i).trimmed().toByteArray()).toLongLong(&ok);
        if (ok)
            return value;
        // A REAL or a text like "1.0" another program wrote.
        const double real = rows.Text(i).trimmed().toByteArray().toDouble(&ok);
        return ok ? qint64(real) : absent;
    }
    double real(const TRows &rows, QStringView name) const
    {
        const int i = at(name);
        if (i < 0 || rows.IsNull(i))
            return 0;
        // A comma is what a Czech hand types for the decimal point.
        return rows.Text(i).trimmed().toByteArray().replace(',', '.').toDouble();
    }
    QDate date(const TRows &rows, QStringView name) const
    {
        return QDate::fromString(text(rows, name).trimmed(), Qt::ISODate);
    }

private:
    QStringList m_names;
    QHash<QString, int> m_index;
};

QString IsoDate(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

std::optional<QString> Optional(const QString &text)
{
    return text;
}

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

// An insert naming only the columns the table has; returns the new ID when
// the table has one.
qint64 InsertRow(TEngine &engine, QStringView table, const TColumnsRead &columns,
                 const QList<std::pair<QStringView, std::optional<QString>>> &values)
{
    QStringList names;
    QList<std::optional<QString>> bound;
    for (const auto &[name, value] : values) {
        if (columns.has(name)) {
            names.append(name.toString());
            bound.append(value);
        }
    }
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

std::optional<QString> Flag(bool value)
{
    return value ? u"1"_s : u"0"_s;
}

std::optional<QString> Real(double value)
{
    return QString::number(value, 'g', 15);
}

QString ReportNumberText(int year, qint64 number)
{
    return u"%1/%2"_s.arg(year, 4, 10, QLatin1Char('0')).arg(number, 4, 10, QLatin1Char('0'));
}

// The serial part of "RRRR/NNNN" of `year`; 0 for another year or form.
qint64 SerialOf(QStringView number, int year)
{
    const QString prefix = u"%1/"_s.arg(year, 4, 10, QLatin1Char('0'));
    if (!number.startsWith(prefix))
        return 0;
    bool ok = false;
    const qint64 serial = number.mid(prefix.size()).toLongLong(&ok);
    return ok ? serial : 0;
}

void RollbackQuietly(TEngine &engine)
{
    // After a lost connection there is nothing to roll back on this side:
    // the server drops the transaction itself.
    try {
        engine.Rollback();
    } catch (const Exception &) {
    }
}

// What a write of the flue tables does first, inside its transaction.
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
        {FlueTable::ReportNumbers, &NumberColumns},
    };
    bool made = false;
    for (const auto &[table, columns] : tables) {
        if (!engine.TableExists(table.toString())) {
            engine.Execute(CreateTableSql(engine, table, *columns));
            made = true;
        }
    }
    if (!made)
        return;
    // Tables another program made get them too, the first time this
    // program makes any table beside them.
    const auto index = [&](QStringView name, QStringView table, QStringList columns) {
        for (QString &column : columns)
            column = Q(column);
        engine.Execute(u"CREATE INDEX IF NOT EXISTS "_s + Q(name) + u" ON "_s + Q(table) + u" ("_s
                       + columns.join(u", "_s) + u')');
    };
    index(u"Kontroly podle zákazníka", FlueTable::Checks,
          {CheckColumn::Customer.toString(), CheckColumn::Date.toString()});
    index(u"Kontroly podle čísla zprávy", FlueTable::Checks, {CheckColumn::ReportNumber.toString()});
    index(u"Spalinové cesty podle zákazníka", FlueTable::Flues, {FlueColumn::Customer.toString()});
    index(u"Spotřebiče podle spalinové cesty", FlueTable::Appliances, {ApplianceColumn::Flue.toString()});
}

} // namespace

TFlueRegister::TFlueRegister(TEngine &engine)
    : m_engine(engine)
{
}

TFlueRegister::TFlueRegister(TADOConnection &connection)
    : m_engine(*connection.Engine())
    , m_connection(&connection)
{
}

void TFlueRegister::MakeTables(TEngine &engine)
{
    PrepareWrite(engine);
}

bool TFlueRegister::HasFlueTables()
{
    return m_engine.TableExists(FlueTable::Flues.toString()) && m_engine.TableExists(FlueTable::Checks.toString());
}

namespace {
template <typename F> void InWriteTransaction(TEngine &engine, TADOConnection *connection, F &&what)
{
    if (connection)
        connection->CheckSameFile();
    engine.Begin(TEngine::TTransaction::Write);
    try {
        PrepareWrite(engine);
        what();
        engine.Commit();
    } catch (...) {
        RollbackQuietly(engine);
        throw;
    }
    if (connection)
        connection->AfterWrite();
}
} // namespace

TSweep TFlueRegister::Sweep()
{
    if (!m_engine.TableExists(FlueTable::Sweep.toString()))
        return {};
    const TColumnsRead c(m_engine, FlueTable::Sweep, SweepColumns);
    if (c.names().isEmpty())
        return {};
    auto select = m_engine.Prepare(u"SELECT "_s + c.list() + u" FROM "_s + Q(FlueTable::Sweep) + u" LIMIT 1"_s);
    TSweep sweep;
    if (select->Step()) {
        sweep.name = c.text(*select, SweepColumn::Name);
        sweep.address = c.text(*select, SweepColumn::Address);
        sweep.ico = c.text(*select, SweepColumn::Ico);
        sweep.phone = c.text(*select, SweepColumn::Phone);
        sweep.email = c.text(*select, SweepColumn::Email);
        sweep.licence = c.text(*select, SweepColumn::Licence);
    }
    select->Run();
    return sweep;
}

void TFlueRegister::SaveSweep(const TSweep &sweep)
{
    InWriteTransaction(m_engine, m_connection, [&] {
        const TColumnsRead c(m_engine, FlueTable::Sweep, SweepColumns);
        const QList<std::pair<QStringView, std::optional<QString>>> values{
            {SweepColumn::Name, sweep.name},   {SweepColumn::Address, sweep.address},
            {SweepColumn::Ico, sweep.ico},     {SweepColumn::Phone, sweep.phone},
            {SweepColumn::Email, sweep.email}, {SweepColumn::Licence, sweep.licence},
        };
        // One row: the sweep's details replace what was there.
        m_engine.Execute(DeleteSql(FlueTable::Sweep, u"1 = 1"_s));
        InsertRow(m_engine, FlueTable::Sweep, c, values);
    });
}

QList<TFlue> TFlueRegister::Flues(qint64 customerId)
{
    QList<TFlue> flues;
    if (!m_engine.TableExists(FlueTable::Flues.toString()))
        return flues;
    const TColumnsRead c(m_engine, FlueTable::Flues, FlueColumns);
    auto select = m_engine.Prepare(u"SELECT "_s + c.list() + u" FROM "_s + Q(FlueTable::Flues) + u" WHERE "_s
                                   + Q(FlueColumn::Customer) + u" = ? ORDER BY "_s + Q(FlueColumn::Id));
    select->Bind(1, customerId);
    while (select->Step())
        flues.append(ReadFlue(c, *select));
    if (flues.isEmpty() || !m_engine.TableExists(FlueTable::Appliances.toString()))
        return flues;
    const TColumnsRead a(m_engine, FlueTable::Appliances, ApplianceColumns);
    auto appliances = m_engine.Prepare(u"SELECT "_s + a.list() + u" FROM "_s + Q(FlueTable::Appliances) + u" WHERE "_s
                                       + Q(ApplianceColumn::Flue) + u" = ? ORDER BY "_s + Q(ApplianceColumn::Id));
    for (TFlue &flue : flues) {
        appliances->Reset();
        appliances->Bind(1, flue.id);
        while (appliances->Step())
            flue.appliances.append(ReadAppliance(a, *appliances));
    }
    return flues;
}

namespace {
QList<std::pair<QStringView, std::optional<QString>>> FlueValues(const TFlue &flue)
{
    return {
        {FlueColumn::Customer, QString::number(flue.customerId)},
        {FlueColumn::Label, flue.label},
        {FlueColumn::ObjectAddress, flue.objectAddress},
        {FlueColumn::Floor, flue.floor},
        {FlueColumn::Construction, flue.construction},
        {FlueColumn::Liner, flue.liner},
        {FlueColumn::EffectiveHeight, flue.effectiveHeight},
        {FlueColumn::FluePipe, flue.fluePipe},
        {FlueColumn::Revision, flue.revision},
        {FlueColumn::InService, Flag(flue.inService)},
        {FlueColumn::Note, flue.note},
    };
}

void InsertAppliances(TEngine &engine, TFlue &flue)
{
    const TColumnsRead a(engine, FlueTable::Appliances, ApplianceColumns);
    for (TAppliance &appliance : flue.appliances) {
        appliance.flueId = flue.id;
        appliance.id = InsertRow(engine, FlueTable::Appliances, a,
                                 {
                                     {ApplianceColumn::Flue, QString::number(flue.id)},
                                     {ApplianceColumn::Kind, appliance.kind},
                                     {ApplianceColumn::Type, appliance.type},
                                     {ApplianceColumn::Fuel, FuelText(appliance.fuel)},
                                     {ApplianceColumn::Power, Real(appliance.powerKw)},
                                     {ApplianceColumn::Condensing, Flag(appliance.condensing)},
                                     {ApplianceColumn::Seasonal, Flag(appliance.seasonal)},
                                     {ApplianceColumn::Location, appliance.location},
                                 });
    }
}
} // namespace

qint64 TFlueRegister::AddFlue(TFlue &flue)
{
    TFlue stored = flue;
    InWriteTransaction(m_engine, m_connection, [&] {
        const TColumnsRead c(m_engine, FlueTable::Flues, FlueColumns);
        stored.id = InsertRow(m_engine, FlueTable::Flues, c, FlueValues(stored));
        InsertAppliances(m_engine, stored);
    });
    flue = stored;
    return flue.id;
}

void TFlueRegister::ChangeFlue(TFlue &flue)
{
    TFlue stored = flue;
    InWriteTransaction(m_engine, m_connection, [&] {
        const TColumnsRead c(m_engine, FlueTable::Flues, FlueColumns);
        QStringList names;
        QList<std::optional<QString>> values;
        for (const auto &[name, value] : FlueValues(stored)) {
            if (c.has(name)) {
                names.append(name.toString());
                values.append(value);
            }
        }
        auto update = m_engine.Prepare(UpdateSql(FlueTable::Flues, names, Q(FlueColumn::Id) + u" = ?"_s)
                                       + u" RETURNING "_s + Q(FlueColumn::Id));
        int n = 1;
        for (const std::optional<QString> &value : values)
            update->Bind(n++, value);
        update->Bind(n, stored.id);
        if (!update->Step())
            throw EDatabaseError(u"Spalinová cesta %1 v rejstříku není; nic nebylo uloženo."_s.arg(stored.id));
        update->Run();
        auto remove = m_engine.Prepare(DeleteSql(FlueTable::Appliances, Q(ApplianceColumn::Flue) + u" = ?"_s));
        remove->Bind(1, stored.id);
        remove->Run();
        InsertAppliances(m_engine, stored);
    });
    flue = stored;
}

void TFlueRegister::PutOutOfService(qint64 flueId)
{
    InWriteTransaction(m_engine, m_connection, [&] {
        auto update = m_engine.Prepare(
            UpdateSql(FlueTable::Flues, {FlueColumn::InService.toString()}, Q(FlueColumn::Id) + u" = ?"_s)
            + u" RETURNING "_s + Q(FlueColumn::Id));
        update->Bind(1, Flag(false));
        update->Bind(2, flueId);
        if (!update->Step())
            throw EDatabaseError(u"Spalinová cesta %1 v rejstříku není; nic nebylo uloženo."_s.arg(flueId));
        update->Run();
    });
}

namespace {
// The customer's rows in "Kontroly" matching `where`, newest first.
QList<TFlueCheck> SelectChecks(TEngine &engine, const QString &where, qint64 customerId, const QDate &date = {})
{
    QList<TFlueCheck> checks;
    if (!engine.TableExists(FlueTable::Checks.toString()))
        return checks;
    const TColumnsRead c(engine, FlueTable::Checks, CheckColumns);
    auto select
        = engine.Prepare(u"SELECT "_s + c.list() + u" FROM "_s + Q(FlueTable::Checks) + u" WHERE "_s + where
                         + u" ORDER BY "_s + Q(CheckColumn::Date) + u" DESC, "_s + Q(CheckColumn::Id) + u" DESC"_s);
    select->Bind(1, customerId);
    if (date.isValid())
        select->Bind(2, Optional(IsoDate(date)));
    while (select->Step())
        checks.append(ReadCheck(c, *select));
    return checks;
}

QSet<QString> ReplacedNumbers(const QList<TFlueCheck> &checks)
{
    QSet<QString> replaced;
    for (const TFlueCheck &check : checks) {
        if (!check.replaces.isEmpty())
            replaced.insert(check.replaces);
    }
    return replaced;
}

// Rows grouped into visits by date and report, in the order given.
QList<TVisit> GroupVisits(const QList<TFlueCheck> &checks)
{
    QList<TVisit> visits;
    const QSet<QString> replaced = ReplacedNumbers(checks);
    for (const TFlueCheck &check : checks) {
        auto same = std::find_if(visits.begin(), visits.end(), [&](const TVisit &visit) {
            return visit.date == check.date && visit.reportNumber == check.reportNumber;
        });
        if (same == visits.end()) {
            TVisit visit;
            visit.customerId = check.customerId;
            visit.date = check.date;
            visit.issued = check.issued;
            visit.reportNumber = check.reportNumber;
            visit.replaces = check.replaces;
            visit.replaced = !check.reportNumber.isEmpty() && replaced.contains(check.reportNumber);
            visits.append(visit);
            same = visits.end() - 1;
        }
        same->checks.prepend(check); // rows were read newest first
    }
    return visits;
}

QString CustomerWhere()
{
    return Q(CheckColumn::Customer) + u" = ?"_s;
}
} // namespace

QList<TVisit> TFlueRegister::Visits(qint64 customerId)
{
    return GroupVisits(SelectChecks(m_engine, CustomerWhere(), customerId));
}

std::optional<TVisit> TFlueRegister::Visit(qint64 customerId, const QDate &date)
{
    const QList<TVisit> visits = GroupVisits(
        SelectChecks(m_engine, CustomerWhere() + u" AND "_s + Q(CheckColumn::Date) + u" = ?"_s, customerId, date));
    // A corrected report stands for the one it replaces.
    for (const TVisit &visit : visits) {
        if (!visit.replaced)
            return visit;
    }
    if (!visits.isEmpty())
        return visits.first();
    return std::nullopt;
}

QList<TFlueCheck> TFlueRegister::History(qint64 customerId)
{
    QList<TFlueCheck> checks = SelectChecks(m_engine, CustomerWhere(), customerId);
    const QSet<QString> replaced = ReplacedNumbers(checks);
    checks.removeIf([&](const TFlueCheck &check) { return replaced.contains(check.reportNumber); });
    return checks;
}

namespace {
// The largest serial of `year` any row carries: a register whose counter is
// new, or rows another program added, never make a number twice.
qint64 LargestSerialInChecks(TEngine &engine, int year)
{
    if (!engine.TableExists(FlueTable::Checks.toString()))
        return 0;
    const QString prefix = u"%1/"_s.arg(year, 4, 10, QLatin1Char('0'));
    const QString column = Q(CheckColumn::ReportNumber);
    // Where texts compare byte by byte the year's numbers are one range of
    // the index; else a collation may not order '/' before the digits, and
    // they are all read, once a year.
    const bool range = engine.ComparesTextsByBytes();
    auto select = engine.Prepare(u"SELECT "_s + column + u" FROM "_s + Q(FlueTable::Checks) + u" WHERE "_s
                                 + (range ? column + u" >= ? AND "_s + column + u" < ?"_s : column + u" LIKE ?"_s));
    if (range) {
        select->Bind(1, Optional(prefix));
        select->Bind(2, Optional(prefix.chopped(1) + u'0')); // '0' follows '/'
    } else {
        select->Bind(1, Optional(prefix + u'%'));
    }
    qint64 largest = 0;
    while (select->Step())
        largest = std::max(largest, SerialOf(QString::fromUtf8(select->Text(0)), year));
    return largest;
}

std::optional<qint64> CounterOf(TEngine &engine, int year)
{
    if (!engine.TableExists(FlueTable::ReportNumbers.toString()))
        return std::nullopt;
    auto select = engine.Prepare(u"SELECT "_s + Q(LastNumberColumn) + u" FROM "_s + Q(FlueTable::ReportNumbers)
                                 + u" WHERE "_s + Q(YearColumn) + u" = ?"_s);
    select->Bind(1, qint64(year));
    std::optional<qint64> last;
    if (select->Step())
        last = select->Int64(0);
    select->Run();
    return last;
}

bool NumberUsed(TEngine &engine, const QString &number)
{
    auto select = engine.Prepare(u"SELECT 1 FROM "_s + Q(FlueTable::Checks) + u" WHERE "_s
                                 + Q(CheckColumn::ReportNumber) + u" = ? LIMIT 1"_s);
    select->Bind(1, Optional(number));
    const bool used = select->Step();
    select->Run();
    return used;
}

// Takes the next number of `year` inside the caller's write transaction:
// a refused visit rolls the counter back with it, so no gap is left.
QString TakeReportNumber(TEngine &engine, int year)
{
    if (!CounterOf(engine, year)) {
        auto insert
            = engine.Prepare(InsertSql(FlueTable::ReportNumbers, {YearColumn.toString(), LastNumberColumn.toString()}));
        insert->Bind(1, qint64(year));
        insert->Bind(2, LargestSerialInChecks(engine, year));
        insert->Run();
    }
    auto next = engine.Prepare(u"UPDATE "_s + Q(FlueTable::ReportNumbers) + u" SET "_s + Q(LastNumberColumn) + u" = "_s
                               + Q(LastNumberColumn) + u" + 1 WHERE "_s + Q(YearColumn) + u" = ? RETURNING "_s
                               + Q(LastNumberColumn));
    for (;;) {
        next->Reset();
        next->Bind(1, qint64(year));
        if (!next->Step())
            throw EDatabaseError(u"Číslo zprávy nelze přidělit."_s);
        const QString number = ReportNumberText(year, next->Int64(0));
        next->Run();
        if (!NumberUsed(engine, number))
            return number;
    }
}
} // namespace

QString TFlueRegister::PeekReportNumber(int year)
{
    const std::optional<qint64> counter = CounterOf(m_engine, year);
    return ReportNumberText(year, (counter ? *counter : LargestSerialInChecks(m_engine, year)) + 1);
}

namespace {
// Everything of a visit but the register table's row, inside the caller's
// write transaction; returns the customer's values for the register table.
// `dates`: the register's own date format. A visit older than one already
// on record leaves the customer's fields to the later one: they show the
// latest visit, as the overview and the grid expect.
QList<std::pair<QStringView, std::optional<QString>>> WriteVisit(TEngine &engine, TVisit &visit,
                                                                 const TFormatSettings &dates)
{
    if (!visit.date.isValid())
        throw EDatabaseError(u"Návštěva nemá datum; nic nebylo uloženo."_s);
    if (visit.checks.isEmpty())
        throw EDatabaseError(u"Návštěva nemá žádnou spalinovou cestu; nic nebylo uloženo."_s);
    if (!visit.issued.isValid())
        visit.issued = visit.date;

    TFlueRegister flues(engine);
    const QList<TFlue> own = flues.Flues(visit.customerId);
    int inService = 0;
    for (const TFlue &flue : own)
        inService += flue.inService ? 1 : 0;
    QSet<qint64> seen;
    for (const TFlueCheck &check : std::as_const(visit.checks)) {
        const bool known
            = std::any_of(own.begin(), own.end(), [&](const TFlue &flue) { return flue.id == check.flueId; });
        if (!known) {
            throw EDatabaseError(u"Spalinová cesta %1 nepatří zákazníkovi %2; nic nebylo uloženo."_s.arg(check.flueId)
                                     .arg(visit.customerId));
        }
        if (seen.contains(check.flueId))
            throw EDatabaseError(u"Spalinová cesta %1 je v návštěvě dvakrát; nic nebylo uloženo."_s.arg(check.flueId));
        seen.insert(check.flueId);
        if (!check.task || !check.verdict)
            throw EDatabaseError(
                u"U spalinové cesty %1 chybí úkon nebo závěr; nic nebylo uloženo."_s.arg(check.flueId));
    }

    const QList<TFlueCheck> sameDay = SelectChecks(
        engine, CustomerWhere() + u" AND "_s + Q(CheckColumn::Date) + u" = ?"_s, visit.customerId, visit.date);
    if (!visit.replaces.isEmpty()) {
        const QList<TFlueCheck> all = SelectChecks(engine, CustomerWhere(), visit.customerId);
        const bool issued = std::any_of(all.begin(), all.end(),
                                        [&](const TFlueCheck &check) { return check.reportNumber == visit.replaces; });
        if (!issued) {
            throw EDatabaseError(
                u"Zákazník %1 nemá zprávu %2, kterou by oprava nahradila; nic nebylo uloženo."_s.arg(visit.customerId)
                    .arg(visit.replaces));
        }
        if (ReplacedNumbers(all).contains(visit.replaces)) {
            throw EDatabaseError(u"Zpráva %1 už byla nahrazena; opravte tu, která ji nahradila."_s.arg(visit.replaces));
        }
        TColumnsRead c(engine, FlueTable::Checks, CheckColumns);
        if (!c.has(CheckColumn::Replaces)) {
            // A table another program made: the column is added, nothing
            // of what it holds changes.
            engine.Execute(u"ALTER TABLE "_s + Q(FlueTable::Checks) + u" ADD COLUMN "_s + Q(CheckColumn::Replaces)
                           + u' ' + engine.ColumnType(TEngine::TColumnType::Text));
        }
    } else {
        const QSet<QString> replaced = ReplacedNumbers(SelectChecks(engine, CustomerWhere(), visit.customerId));
        for (const TFlueCheck &check : sameDay) {
            if (!replaced.contains(check.reportNumber)) {
                throw EDatabaseError(
                    u"Zákazník už má ke dni %1 vydanou zprávu %2. Vydaná zpráva se nemění: opravu vystavte jako "
                    "novou zprávu, která ji nahrazuje."_s.arg(DateToStr(TDateTime{visit.date}), check.reportNumber));
            }
        }
    }

    const QList<TFlueCheck> earlier = SelectChecks(engine, CustomerWhere(), visit.customerId);
    const bool latest = std::none_of(earlier.begin(), earlier.end(),
                                     [&](const TFlueCheck &check) { return check.date > visit.date; });

    const QString number = TakeReportNumber(engine, visit.date.year());
    const TColumnsRead c(engine, FlueTable::Checks, CheckColumns);
    for (TFlueCheck &check : visit.checks) {
        check.customerId = visit.customerId;
        check.date = visit.date;
        check.reportNumber = number;
        check.issued = visit.issued;
        check.replaces = visit.replaces;
        check.id
            = InsertRow(engine, FlueTable::Checks, c,
                        {
                            {CheckColumn::Customer, QString::number(check.customerId)},
                            {CheckColumn::Flue, QString::number(check.flueId)},
                            {CheckColumn::Date, IsoDate(check.date)},
                            {CheckColumn::Task, TaskText(*check.task)},
                            {CheckColumn::ReportNumber, check.reportNumber},
                            {CheckColumn::FixedDefects, check.fixedDefects},
                            {CheckColumn::OpenDefects, check.openDefects},
                            {CheckColumn::RemedyBy, IsoDate(check.remedyBy)},
                            {CheckColumn::Verdict, VerdictText(*check.verdict)},
                            {CheckColumn::Recommendation, check.recommendation},
                            {CheckColumn::Danger, Flag(check.danger)},
                            {CheckColumn::Issued, IsoDate(check.issued)},
                            {CheckColumn::Replaces, check.replaces.isEmpty() ? std::nullopt : Optional(check.replaces)},
                        });
    }
    visit.reportNumber = number;
    if (!latest)
        return {};
    return {
        {RegisterField::InspectionDate, DateToStr(TDateTime{visit.date}, dates)},
        {RegisterField::IssueDate, DateToStr(TDateTime{visit.issued}, dates)},
        {RegisterField::ReportNumber, number},
        {RegisterField::Chimneys, QString::number(inService)},
        {RegisterField::Inspected, QString::number(visit.checkedCount())},
        {RegisterField::Suitable, QString::number(visit.passedCount())},
    };
}
} // namespace

QString TFlueRegister::StoreVisit(TVisit &visit)
{
    TVisit stored = visit;
    InWriteTransaction(m_engine, m_connection, [&] {
        const TFormatSettings dates
            = WithDatePattern(FormatSettings(), FindRegisterDateFormat(m_engine).pattern);
        const auto values = WriteVisit(m_engine, stored, dates);
        QStringList names;
        for (const auto &[name, value] : values)
            names.append(name.toString());
        auto update = m_engine.Prepare(
            names.isEmpty() ? u"SELECT "_s + Q(RegisterField::Id) + u" FROM "_s + Q(RegisterTableName) + u" WHERE "_s
                                  + Q(RegisterField::Id) + u" = ?"_s
                            : UpdateSql(RegisterTableName, names, Q(RegisterField::Id) + u" = ?"_s) + u" RETURNING "_s
                                  + Q(RegisterField::Id));
        int n = 1;
        for (const auto &[name, value] : values)
            update->Bind(n++, value);
        update->Bind(n, stored.customerId);
        if (!update->Step())
            throw EDatabaseError(u"Zákazník %1 v rejstříku není; nic nebylo uloženo."_s.arg(stored.customerId));
        update->Run();
    });
    visit = stored;
    return visit.reportNumber;
}

QString TFlueRegister::StoreVisit(TADOTable &table, TVisit &visit)
{
    // Settled before anything else: a refused record stores nothing of the
    // visit either.
    table.CheckBrowseMode();
    const int row = table.RowOfId(visit.customerId);
    if (row < 0)
        throw EDatabaseError(u"Zákazník %1 v rejstříku není; nic nebylo uloženo."_s.arg(visit.customerId));
    // Looked up before the transaction: an unknown name fails first.
    const QList<QStringView> names{RegisterField::InspectionDate, RegisterField::IssueDate, RegisterField::ReportNumber,
                                   RegisterField::Chimneys,       RegisterField::Inspected, RegisterField::Suitable};
    QHash<QString, int> indexOf;
    for (QStringView name : names)
        indexOf.insert(name.toString(), table.FieldByName(name)->Index());
    TVisit stored = visit;
    table.StoreFieldsWith(row, [&](TEngine &engine) {
        PrepareWrite(engine);
        TADOTable::TFieldUpdates fields;
        for (const auto &[name, value] : WriteVisit(engine, stored, table.DateSettings()))
            fields.append({indexOf.value(name.toString()), value});
        return fields;
    });
    visit = stored;
    return visit.reportNumber;
}

void TFlueRegister::WalkChecks(const std::function<void(const TFlueCheck &)> &visit)
{
    if (!m_engine.TableExists(FlueTable::Checks.toString()))
        return;
    const TColumnsRead c(m_engine, FlueTable::Checks, CheckColumns);
    auto walk = m_engine.PrepareWalk(u"SELECT "_s + c.list() + u" FROM "_s + Q(FlueTable::Checks) + u" ORDER BY "_s
                                     + Q(CheckColumn::Customer) + u", "_s + Q(CheckColumn::Date) + u", "_s
                                     + Q(CheckColumn::Id));
    while (walk->Step())
        visit(ReadCheck(c, *walk));
}

void TFlueRegister::WalkDue(const QDate &today, const QDate &until, const std::function<void(const TDueItem &)> &item)
{
    // One state of the register throughout: a visit stored meanwhile is
    // either wholly seen or not at all.
    m_engine.Begin(TEngine::TTransaction::Snapshot);
    try {
        const TFormatSettings dates
            = WithDatePattern(FormatSettings(), FindRegisterDateFormat(m_engine).pattern);
        struct TFlueState
        {
            qint64 id;
            QString label;
            bool inService;
            TFlueIntervals intervals;
            QList<TAppliance> appliances;
            QDate lastCleaning;
            QDate lastCheck;
        };
        std::vector<TFlueState> flues;
        QHash<qint64, qsizetype> flueAt;
        // A customer's flues lie at these indices, in their order.
        QHash<qint64, std::vector<qsizetype>> flueIndicesOf;

        if (m_engine.TableExists(FlueTable::Flues.toString())) {
            const TColumnsRead c(m_engine, FlueTable::Flues, FlueColumns);
            auto walk = m_engine.PrepareWalk(u"SELECT "_s + c.list() + u" FROM "_s + Q(FlueTable::Flues)
                                             + u" ORDER BY "_s + Q(FlueColumn::Id));
            while (walk->Step()) {
                const TFlue flue = ReadFlue(c, *walk);
                flueAt.insert(flue.id, qsizetype(flues.size()));
                flueIndicesOf[flue.customerId].push_back(qsizetype(flues.size()));
                flues.push_back({flue.id, flue.label, flue.inService, {}, {}, {}, {}});
            }
        }
        if (!flues.empty() && m_engine.TableExists(FlueTable::Appliances.toString())) {
            const TColumnsRead c(m_engine, FlueTable::Appliances, ApplianceColumns);
            auto walk = m_engine.PrepareWalk(u"SELECT "_s + c.list() + u" FROM "_s + Q(FlueTable::Appliances));
            while (walk->Step()) {
                const TAppliance appliance = ReadAppliance(c, *walk);
                if (const auto at = flueAt.constFind(appliance.flueId); at != flueAt.cend())
                    flues[size_t(*at)].appliances.append(appliance);
            }
        }
        for (TFlueState &state : flues) {
            TFlue flue;
            flue.inService = state.inService;
            flue.appliances = std::move(state.appliances);
            state.intervals = FlueIntervals(flue);
            state.appliances = {};
        }
        if (!flues.empty() && m_engine.TableExists(FlueTable::Checks.toString())) {
            const TColumnsRead c(m_engine, FlueTable::Checks, CheckColumns);
            QSet<QString> replaced;
            if (c.has(CheckColumn::Replaces)) {
                auto walk = m_engine.PrepareWalk(u"SELECT DISTINCT "_s + Q(CheckColumn::Replaces) + u" FROM "_s
                                                 + Q(FlueTable::Checks) + u" WHERE "_s + Q(CheckColumn::Replaces)
                                                 + u" IS NOT NULL"_s);
                while (walk->Step())
                    replaced.insert(QString::fromUtf8(walk->Text(0)));
            }
            const TColumnsRead few(m_engine, FlueTable::Checks,
                                   {{CheckColumn::Flue, TColumnSpec::Integer},
                                    {CheckColumn::Date, TColumnSpec::Text},
                                    {CheckColumn::Task, TColumnSpec::Text},
                                    {CheckColumn::ReportNumber, TColumnSpec::Text}});
            auto walk = m_engine.PrepareWalk(u"SELECT "_s + few.list() + u" FROM "_s + Q(FlueTable::Checks));
            while (walk->Step()) {
                const auto at = flueAt.constFind(few.integer(*walk, CheckColumn::Flue, 0));
                if (at == flueAt.cend())
                    continue;
                if (!replaced.isEmpty() && replaced.contains(few.text(*walk, CheckColumn::ReportNumber)))
                    continue;
                const std::optional<TTask> task = TaskFromText(few.text(*walk, CheckColumn::Task));
                const QDate date = few.date(*walk, CheckColumn::Date);
                if (!task || !date.isValid())
                    continue;
                TFlueState &state = flues[size_t(*at)];
                if (TaskCleans(*task) && (!state.lastCleaning.isValid() || date > state.lastCleaning))
                    state.lastCleaning = date;
                if (TaskChecks(*task) && (!state.lastCheck.isValid() || date > state.lastCheck))
                    state.lastCheck = date;
            }
        }

        const QString id = Q(RegisterField::Id);
        auto customers = m_engine.PrepareWalk(u"SELECT "_s + id + u", "_s + Q(RegisterField::Name) + u", "_s
                                              + Q(RegisterField::InspectionDate) + u" FROM "_s + Q(RegisterTableName)
                                              + m_engine.TableOrder(RegisterField::Id.toString()));
        while (customers->Step()) {
            TDueItem due;
            due.customerId = customers->Int64(0);
            const auto own = flueIndicesOf.constFind(due.customerId);
            if (own != flueIndicesOf.cend()) {
                due.customerName = customers->Value(1).value_or(QString());
                for (qsizetype at : *own) {
                    const TFlueState &state = flues[size_t(at)];
                    if (!state.inService)
                        continue;
                    due.flueId = state.id;
                    due.flueLabel = state.label;
                    const TFlueDue next = NextDue(state.intervals, state.lastCleaning, state.lastCheck, today);
                    if (next.check.isDue() && next.check.date <= until) {
                        due.what = TDueItem::TWhat::Check;
                        due.due = next.check;
                        item(due);
                    }
                    if (next.cleaning.isDue() && next.cleaning.date <= until) {
                        due.what = TDueItem::TWhat::Cleaning;
                        due.due = next.cleaning;
                        item(due);
                    }
                }
                continue;
            }
            // Without a flue on record, the register's yearly rule.
            due.what = TDueItem::TWhat::Inspection;
            // No inspection date at all: a customer never inspected, due now.
            if (customers->Value(2).value_or(QString()).trimmed().isEmpty()) {
                due.due = {today, true};
                item(due);
                continue;
            }
            try {
                const TDateTime inspected = StrToDateTime(customers->Value(2).value_or(QString()), dates);
                const TDateTime next = IncMonth(inspected, 12);
                if (next.date > until)
                    continue;
                due.due = {next.date, false};
            } catch (const EConvertError &e) {
                due.error = e.Message();
            }
            due.customerName = customers->Value(1).value_or(QString());
            item(due);
        }
        m_engine.Commit();
    } catch (...) {
        RollbackQuietly(m_engine);
        throw;
    }
}

QString DueWhatText(TFlueRegister::TDueItem::TWhat what)
{
    switch (what) {
    case TFlueRegister::TDueItem::TWhat::Cleaning: return u"čištění"_s;
    case TFlueRegister::TDueItem::TWhat::Check: return u"kontrola"_s;
    case TFlueRegister::TDueItem::TWhat::Inspection: return u"kontrola"_s;
    }
    return {};
}
