// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlueStore.h"

#include "Bookings.h"
#include "Connection.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "FlueRows.h"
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
using namespace FlueRows;

namespace {

// Reads and writes a register's flues, appliances, visits and issued reports through SQL on one
// engine. A visit is stored as one row per flue, and the rows are grouped back into visits by date
// and report number when read. Storing a visit is one transaction: the rules are tested, a number
// is taken, the rows and the report's content are inserted, and the customer's own row comes last.
// Flues and visits are changed on a copy that reaches the caller's object only after the write
// succeeded, so a failure leaves that object as it was.
QString ReportNumberText(int year, qint64 number)
{
    return u"%1/%2"_s.arg(year, 4, 10, QLatin1Char('0')).arg(number, 4, 10, QLatin1Char('0'));
}

// The serial part of "RRRR/NNNN" of `year`; 0 for another year or form.
qint64 SerialOf(QStringView number, int year)
{
    // For 2025 the text "2025/0012" gives 12, while "2024/0012" and "2025/12a" give 0, so a number
    // of another form cannot raise a maximum taken over these results.
    const QString prefix = u"%1/"_s.arg(year, 4, 10, QLatin1Char('0'));
    if (!number.startsWith(prefix))
        return 0;
    bool ok = false;
    const qint64 serial = number.mid(prefix.size()).toLongLong(&ok);
    return ok ? serial : 0;
}

} // namespace

TFlueRegister::TFlueRegister(TEngine &engine)
    : m_engine(engine)
{
}

// With a connection set, InWriteTransaction also calls CheckSameFile before a transaction begins
// and AfterWrite once it has committed.
TFlueRegister::TFlueRegister(TADOConnection &connection)
    : m_engine(*connection.Engine())
    , m_connection(&connection)
{
}

// Runs the same preparation that each write here starts with, but opens no transaction of its own;
// a caller who needs one opens it around this call.
void TFlueRegister::MakeTables(TEngine &engine)
{
    PrepareWrite(engine);
}

// Asks only for the flues and the checks. Flues, Report and CounterOf test for the appliance, kept
// report and counter tables themselves.
bool TFlueRegister::HasFlueTables()
{
    return m_engine.TableExists(FlueTable::Flues.toString()) && m_engine.TableExists(FlueTable::Checks.toString());
}

TSweep TFlueRegister::Sweep()
{
    if (!m_engine.TableExists(FlueTable::Sweep.toString()))
        return {};
    const TColumnsRead c(m_engine, FlueTable::Sweep, SweepColumns);
    // With none of the known columns present the select list would be empty and the statement
    // could not be parsed.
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
        // The columns are read inside the transaction, after PrepareWrite, so that whatever it
        // changed in the table is already seen. InsertRow then names only these columns.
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

// Builds the list in three steps: the customer's flues by ID, then the inspection date from the
// customer's own row, then the appliances of each flue. No flue table or no flues ends it early
// with an empty list; no appliance table gives flues without appliances, which FlueIntervals
// treats as one check a year.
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
    if (flues.isEmpty())
        return flues;
    auto inspected = m_engine.Prepare(u"SELECT "_s + Q(RegisterField::InspectionDate) + u" FROM "_s
                                      + Q(RegisterTableName) + u" WHERE "_s + Q(RegisterField::Id) + u" = ?"_s);
    inspected->Bind(1, customerId);
    QString inspectedText;
    if (inspected->Step())
        inspectedText = inspected->Value(0).value_or(QString());
    inspected->Run();
    // The register's date pattern is looked up only when there is a text to parse. A text that
    // does not read as a date leaves `customerInspected` invalid, and NextDue then counts as if
    // none had been entered.
    if (!inspectedText.trimmed().isEmpty()) {
        const QDate date = ReadInspected(
            inspectedText, WithDatePattern(FormatSettings(), FindRegisterDateFormat(m_engine).pattern));
        for (TFlue &flue : flues)
            flue.customerInspected = date;
    }
    if (!m_engine.TableExists(FlueTable::Appliances.toString()))
        return flues;
    const TColumnsRead a(m_engine, FlueTable::Appliances, ApplianceColumns);
    auto appliances = m_engine.Prepare(u"SELECT "_s + a.list() + u" FROM "_s + Q(FlueTable::Appliances) + u" WHERE "_s
                                       + Q(ApplianceColumn::Flue) + u" = ? ORDER BY "_s + Q(ApplianceColumn::Id));
    // One prepared statement serves the whole loop: it is reset and bound to the next flue's ID,
    // so the SQL is parsed once however many flues there are.
    for (TFlue &flue : flues) {
        appliances->Reset();
        appliances->Bind(1, flue.id);
        while (appliances->Step())
            flue.appliances.append(ReadAppliance(a, *appliances));
    }
    return flues;
}

namespace {
// The values that AddFlue and ChangeFlue share. The ID is left out, because an insert gets it from
// the table and an update names it in its condition. The customer is included, so a changed
// `customerId` moves the flue to that customer.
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

// Needs `flue.id` to be set already, since each appliance row takes it as its owner. The owner and
// the new row IDs are written back into `flue`, which is why it is not const.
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
    // The new IDs go into a copy first. If the transaction rolls back, the caller's flue does not
    // keep IDs of rows that were never stored.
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
        // `names` and `values` must stay in step, because the placeholders of the update follow
        // the order of `names`. A value whose column the table lacks is dropped without an error.
        for (const auto &[name, value] : FlueValues(stored)) {
            if (c.has(name)) {
                names.append(name.toString());
                values.append(value);
            }
        }
        // RETURNING yields a row for an updated flue, so a first Step without a row means that the
        // ID does not exist. The exception then rolls the transaction back before any appliance is
        // touched.
        auto update = m_engine.Prepare(UpdateSql(FlueTable::Flues, names, Q(FlueColumn::Id) + u" = ?"_s)
                                       + u" RETURNING "_s + Q(FlueColumn::Id));
        int n = 1;
        for (const std::optional<QString> &value : values)
            update->Bind(n++, value);
        update->Bind(n, stored.id);
        if (!update->Step())
            throw EDatabaseError(u"Spalinová cesta %1 v rejstříku není; nic nebylo uloženo."_s.arg(stored.id));
        update->Run();
        // The appliances are replaced as a whole: the old rows go and the list is inserted again.
        // One missing from the list is thereby deleted, and those that stay may get new IDs, so an
        // appliance ID must not be relied on across a change.
        auto remove = m_engine.Prepare(DeleteSql(FlueTable::Appliances, Q(ApplianceColumn::Flue) + u" = ?"_s));
        remove->Bind(1, stored.id);
        remove->Run();
        InsertAppliances(m_engine, stored);
    });
    flue = stored;
}

// Changes the one flag and deletes nothing, so earlier visits still find their flue. From then on
// FlueIntervals returns no intervals for it, and CheckVisit refuses it except in a correction of a
// report that covered it.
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
    // The dates are ISO texts, so sorting the text sorts the days: "2025-03-09" comes before
    // "2025-03-10". Within one day the higher ID comes first. GroupVisits, Standing and CheckVisit
    // rely on this order.
    auto select
        = engine.Prepare(u"SELECT "_s + c.list() + u" FROM "_s + Q(FlueTable::Checks) + u" WHERE "_s + where
                         + u" ORDER BY "_s + Q(CheckColumn::Date) + u" DESC, "_s + Q(CheckColumn::Id) + u" DESC"_s);
    // The order of placeholders in `where` is fixed: the customer is the first and the date, bound
    // only when valid, the second.
    select->Bind(1, customerId);
    if (date.isValid())
        select->Bind(2, Optional(IsoDate(date)));
    while (select->Step())
        checks.append(ReadCheck(c, *select));
    return checks;
}

// Rows grouped into visits by date and report, in the order given.
QList<TVisit> GroupVisits(const QList<TFlueCheck> &checks, const QHash<QString, QString> &replacements)
{
    QList<TVisit> visits;
    for (const TFlueCheck &check : checks) {
        // Date and report number together make a visit, so a report and its correction of the same
        // day remain two visits. Rows of one day that carry no number fall into one.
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
            if (!check.reportNumber.isEmpty())
                visit.replacedBy = replacements.value(check.reportNumber);
            visits.append(visit);
            // The append may move the list's storage, so the iterator is taken anew before it is
            // used below.
            same = visits.end() - 1;
        }
        // Rows read with the IDs 9, 8, 7 end up as 7, 8, 9, the order in which they were inserted.
        same->checks.prepend(check); // rows were read newest first
    }
    return visits;
}

// The first of `visits` no correction replaced: a corrected report stands
// for the one it replaces.
std::optional<TVisit> Standing(const QList<TVisit> &visits)
{
    for (const TVisit &visit : visits) {
        if (!visit.replaced())
            return visit;
    }
    // Reached when each visit in the list has been replaced. Visit passes the visits of a single
    // day, and a report of that day may have been corrected by one dated another day; the newest
    // is then returned, with its `replacedBy` telling the caller.
    if (!visits.isEmpty())
        return visits.first();
    return std::nullopt;
}

QString CustomerWhere()
{
    return Q(CheckColumn::Customer) + u" = ?"_s;
}
} // namespace

// An empty result means that there is no such customer, which WriteVisit refuses. A customer whose
// name or address is NULL is still returned, with empty texts.
std::optional<TFlueRegister::TClient> TFlueRegister::Client(qint64 customerId)
{
    auto select
        = m_engine.Prepare(u"SELECT "_s + Q(RegisterField::Name) + u", "_s + Q(RegisterField::Address) + u" FROM "_s
                           + Q(RegisterTableName) + u" WHERE "_s + Q(RegisterField::Id) + u" = ?"_s);
    select->Bind(1, customerId);
    std::optional<TClient> client;
    if (select->Step())
        client = TClient{select->Value(0).value_or(QString()), select->Value(1).value_or(QString())};
    select->Run();
    return client;
}

// Replaced reports stay in the list, marked by `replacedBy`; History is the one that leaves them
// out.
QList<TVisit> TFlueRegister::Visits(qint64 customerId)
{
    return GroupVisits(SelectChecks(m_engine, CustomerWhere(), customerId), Replacements(m_engine, customerId));
}

// The rows are limited to the day, but the replacements are read for the whole customer, because
// the correction of a report may carry another date.
std::optional<TVisit> TFlueRegister::Visit(qint64 customerId, const QDate &date)
{
    return Standing(GroupVisits(
        SelectChecks(m_engine, CustomerWhere() + u" AND "_s + Q(CheckColumn::Date) + u" = ?"_s, customerId, date),
        Replacements(m_engine, customerId)));
}

std::optional<TVisit> TFlueRegister::LatestVisit(qint64 customerId)
{
    return Standing(Visits(customerId));
}

QList<TFlueCheck> TFlueRegister::History(qint64 customerId)
{
    QList<TFlueCheck> checks = SelectChecks(m_engine, CustomerWhere(), customerId);
    const QHash<QString, QString> replaced = Replacements(m_engine, customerId);
    // Removes each row of a replaced report, also for a flue that the correction no longer names.
    // Due dates worked out from this list therefore follow the correction alone.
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
        // For 2025 the range runs from "2025/" up to but not including "20250", which takes in
        // "2025/0012" and "2025/10000" alike.
        select->Bind(2, Optional(prefix.chopped(1) + u'0')); // '0' follows '/'
    } else {
        select->Bind(1, Optional(prefix + u'%'));
    }
    // The maximum is taken over the parsed serials and not over the texts, since as text
    // "2025/9999" sorts after "2025/10000".
    qint64 largest = 0;
    while (select->Step())
        largest = std::max(largest, SerialOf(QString::fromUtf8(select->Text(0)), year));
    return largest;
}

// An empty result means that the year has no counter row yet, which differs from a stored counter
// of 0: in the first case the callers turn to the numbers already in the checks.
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
    // A report kept without its rows (deleted by another program) still
    // holds its number.
    for (const auto &[table, column] : {std::pair{FlueTable::Checks, CheckColumn::ReportNumber},
                                        std::pair{FlueTable::IssuedReports, IssuedColumn::Number}}) {
        auto select = engine.Prepare(u"SELECT 1 FROM "_s + Q(table) + u" WHERE "_s + Q(column) + u" = ? LIMIT 1"_s);
        select->Bind(1, Optional(number));
        const bool used = select->Step();
        select->Run();
        if (used)
            return true;
    }
    return false;
}

// Takes the next number of `year` inside the caller's write transaction:
// a refused visit rolls the counter back with it, so no gap is left.
QString TakeReportNumber(TEngine &engine, int year)
{
    // The first number of a year creates its counter row, starting at the largest serial already
    // in the checks. With "2025/0041" on record the row starts at 41, and the update below makes
    // it 42.
    if (!CounterOf(engine, year)) {
        auto insert
            = engine.Prepare(InsertSql(FlueTable::ReportNumbers, {YearColumn.toString(), LastNumberColumn.toString()}));
        insert->Bind(1, qint64(year));
        insert->Bind(2, LargestSerialInChecks(engine, year));
        insert->Run();
    }
    // The counter is raised and read back in one statement, so the value returned is the one this
    // call has just stored.
    auto next = engine.Prepare(u"UPDATE "_s + Q(FlueTable::ReportNumbers) + u" SET "_s + Q(LastNumberColumn) + u" = "_s
                               + Q(LastNumberColumn) + u" + 1 WHERE "_s + Q(YearColumn) + u" = ? RETURNING "_s
                               + Q(LastNumberColumn));
    // Each turn raises the counter by one until the number is found neither in the checks nor
    // among the kept reports. With the counter at 41 and "2025/0042" in use, the second turn
    // returns "2025/0043" and the counter stays at 43.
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

// Shows the number expected next without reserving it. It does not ask NumberUsed, so StoreVisit
// may end up with a higher one if that number is taken, or if another visit is stored in between.
QString TFlueRegister::PeekReportNumber(int year)
{
    const std::optional<qint64> counter = CounterOf(m_engine, year);
    return ReportNumberText(year, (counter ? *counter : LargestSerialInChecks(m_engine, year)) + 1);
}

namespace {
using TReason = EVisitRefused::TReason;

// Leaves by exception, which makes the surrounding transaction roll back. `detail` has to carry
// the fields that RefusalText puts into the message for that reason.
[[noreturn]] void Refuse(TReason reason, const EVisitRefused::TDetail &detail)
{
    throw EVisitRefused(reason, detail);
}

// The rules a visit must meet before anything of it is written, inside the
// caller's write transaction. `all`: the customer's rows, newest first;
// `replacements`: which of the customer's reports are replaced by which.
void CheckVisit(TEngine &engine, const TVisit &visit, const QList<TFlueCheck> &all,
                const QHash<QString, QString> &replacements)
{
    if (!visit.date.isValid())
        Refuse(TReason::NoDate, {});
    // A visit is recorded once it took place; one dated ahead would take
    // its customer off the due lists for years.
    if (visit.date > Date().date)
        Refuse(TReason::FutureDate, {.date = visit.date});
    if (visit.checks.isEmpty())
        Refuse(TReason::NoFlue, {});

    // Rows of the report being corrected; empty for an ordinary visit. They prove that the
    // customer has that report, and they decide below which flues out of service are still let
    // through.
    QList<TFlueCheck> corrected;
    if (!visit.replaces.isEmpty()) {
        for (const TFlueCheck &check : all) {
            if (check.reportNumber == visit.replaces)
                corrected.append(check);
        }
        if (corrected.isEmpty())
            Refuse(TReason::UnknownReport, {.customerId = visit.customerId, .number = visit.replaces});
        // A report can be replaced only once, so corrections form a chain: when B has replaced A,
        // the next correction must name B.
        if (replacements.contains(visit.replaces))
            Refuse(TReason::AlreadyReplaced,
                   {.number = visit.replaces, .replacedBy = replacements.value(visit.replaces)});
    }

    // Reads through the same engine, hence inside the open transaction. Flues out of service are
    // in the list too, which lets the checks below tell such a flue from one that belongs to
    // another customer.
    const QList<TFlue> own = TFlueRegister(engine).Flues(visit.customerId);
    QSet<qint64> seen;
    for (const TFlueCheck &check : visit.checks) {
        const EVisitRefused::TDetail flue{.customerId = visit.customerId, .flueId = check.flueId};
        const auto stored = std::find_if(own.begin(), own.end(), [&](const TFlue &f) { return f.id == check.flueId; });
        if (stored == own.end())
            Refuse(TReason::ForeignFlue, flue);
        // A correction may still describe a flue its report covered, though
        // it has been put out of service since.
        const bool onCorrected = std::any_of(corrected.cbegin(), corrected.cend(),
                                             [&](const TFlueCheck &c) { return c.flueId == check.flueId; });
        if (!stored->inService && !onCorrected)
            Refuse(TReason::FlueOutOfService, flue);
        if (seen.contains(check.flueId))
            Refuse(TReason::FlueTwice, flue);
        seen.insert(check.flueId);
        // WriteVisit dereferences both optionals without a test of its own, so a row lacking
        // either must not get past this point.
        if (!check.task || !check.verdict)
            Refuse(TReason::NoTaskOrVerdict, flue);
    }

    // One report a customer a day: a second one would leave two standing.
    for (const TFlueCheck &check : all) {
        // The report being replaced and those replaced earlier do not count. If "2025/0011" has
        // replaced "2025/0010" on the same day, a correction naming 0011 passes: 0010 is in
        // `replacements` and 0011 is `visit.replaces`.
        if (check.date == visit.date && check.reportNumber != visit.replaces
            && !replacements.contains(check.reportNumber)) {
            Refuse(TReason::SecondOnTheDay,
                   {.customerId = visit.customerId, .date = visit.date, .number = check.reportNumber});
        }
    }
}

// Everything of a visit but the register table's row, inside the caller's
// write transaction; returns the customer's values for the register table.
// `dates`: the register's own date format. A visit older than one already
// on record leaves the customer's fields to the later one: they show the
// latest visit, as the overview and the grid expect.
QList<std::pair<QStringView, std::optional<QString>>> WriteVisit(TEngine &engine, TVisit &visit,
                                                                 const TFormatSettings &dates)
{
    TFlueRegister flues(engine);
    // Read first because an unknown customer is refused before anything else is looked at; the
    // name and address are used again below for the report's content.
    const std::optional<TFlueRegister::TClient> client = flues.Client(visit.customerId);
    if (!client)
        Refuse(TReason::UnknownCustomer, {.customerId = visit.customerId});
    const QList<TFlueCheck> all = SelectChecks(engine, CustomerWhere(), visit.customerId);
    const QHash<QString, QString> replacements = Replacements(engine, visit.customerId);
    CheckVisit(engine, visit, all, replacements);
    if (!visit.issued.isValid())
        visit.issued = visit.date;

    if (!visit.replaces.isEmpty()) {
        // Must come before `c` is read for the inserts below. InsertRow leaves out columns missing
        // from its list, and the link to the replaced report, which Replacements reads, would be
        // lost.
        TColumnsRead c(engine, FlueTable::Checks, CheckColumns);
        if (!c.has(CheckColumn::Replaces)) {
            // A table another program made: the column is added, nothing
            // of what it holds changes.
            engine.Execute(u"ALTER TABLE "_s + Q(FlueTable::Checks) + u" ADD COLUMN "_s + Q(CheckColumn::Replaces)
                           + u' ' + engine.ColumnType(TEngine::TColumnType::Text));
        }
    }

    // `all` was read before this visit's rows are inserted, so it holds only earlier records. The
    // comparison is strict: another row of the same day does not make the visit an older one.
    const bool latest
        = std::none_of(all.begin(), all.end(), [&](const TFlueCheck &check) { return check.date > visit.date; });
    // Counts the customer's flues in service, whether or not this visit covered them. With 3 in
    // service and 2 in the visit, the customer's row gets 3 for the one and the visit's own count
    // for the other.
    int inService = 0;
    for (const TFlue &flue : flues.Flues(visit.customerId))
        inService += flue.inService ? 1 : 0;

    // Taken only after CheckVisit has passed. The year is that of the visit and not of the issue:
    // a visit of 30 December 2025 issued on 2 January 2026 is numbered "2025/…".
    const QString number = TakeReportNumber(engine, visit.date.year());
    const TColumnsRead c(engine, FlueTable::Checks, CheckColumns);
    // Date, customer, number, issue date and replaced report belong to the visit as a whole and
    // overwrite whatever the caller put into the single rows. GroupVisits depends on their being
    // equal in all of them.
    for (TFlueCheck &check : visit.checks) {
        check.customerId = visit.customerId;
        check.date = visit.date;
        check.reportNumber = number;
        check.issued = visit.issued;
        check.replaces = visit.replaces;
        // The new row's ID is kept in the check. A visit that corrects nothing stores NULL in
        // "Nahrazuje" and not an empty text.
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
    // Set before VisitReportOf is given the visit below, so the content is built from a visit that
    // already has its number.
    visit.reportNumber = number;

    // What the report says is kept as it is handed over: a reprint shows
    // it, whatever the flues, the sweep or the customer become later.
    const TColumnsRead issued(engine, FlueTable::IssuedReports, IssuedColumns);
    InsertRow(engine, FlueTable::IssuedReports, issued,
              {
                  {IssuedColumn::Number, number},
                  {IssuedColumn::Issued, IsoDate(visit.issued)},
                  {IssuedColumn::Content,
                   QString::fromUtf8(ReportContentJson(VisitReportOf(flues, visit, client->name, client->address)))},
                  {IssuedColumn::Replaces, visit.replaces.isEmpty() ? std::nullopt : Optional(visit.replaces)},
                  {IssuedColumn::ReplacedBy, std::nullopt},
              });
    // Marks the kept row of the replaced report with the new number. Where the column is missing
    // the step is skipped, and where that report was never kept the update matches no row; the
    // link in the checks table holds in both cases.
    if (!visit.replaces.isEmpty() && issued.has(IssuedColumn::ReplacedBy)) {
        auto mark = engine.Prepare(UpdateSql(FlueTable::IssuedReports, {IssuedColumn::ReplacedBy.toString()},
                                             Q(IssuedColumn::Number) + u" = ?"_s));
        mark->Bind(1, Optional(number));
        mark->Bind(2, Optional(visit.replaces));
        mark->Run();
    }
    // The visit the sweep came for is done.
    TBookings::MarkDone(engine, visit.customerId, visit.date);

    // The visit itself is stored by now. The empty list tells both StoreVisit overloads that the
    // customer's fields stay as they are.
    if (!latest)
        return {};
    // A field added here must also be added to `names` in the StoreVisit that takes a table.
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
        // The same pattern that Flues uses to read the inspection date back, so what is written
        // here can be parsed there.
        const TFormatSettings dates
            = WithDatePattern(FormatSettings(), FindRegisterDateFormat(m_engine).pattern);
        const auto values = WriteVisit(m_engine, stored, dates);
        QStringList names;
        for (const auto &[name, value] : values)
            names.append(name.toString());
        // Without values to write, the statement is a plain select of the customer's ID. The
        // binding and the Step below then work unchanged and still prove that the customer exists;
        // the ID is placeholder 1 in that case and placeholder 7 after six values.
        auto update = m_engine.Prepare(
            names.isEmpty() ? u"SELECT "_s + Q(RegisterField::Id) + u" FROM "_s + Q(RegisterTableName) + u" WHERE "_s
                                  + Q(RegisterField::Id) + u" = ?"_s
                            : UpdateSql(RegisterTableName, names, Q(RegisterField::Id) + u" = ?"_s) + u" RETURNING "_s
                                  + Q(RegisterField::Id));
        int n = 1;
        for (const auto &[name, value] : values)
            update->Bind(n++, value);
        update->Bind(n, stored.customerId);
        // Thrown inside the transaction, so the rows, the number and the kept report written by
        // WriteVisit are rolled back too.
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
        throw EVisitRefused(EVisitRefused::TReason::UnknownCustomer, {.customerId = visit.customerId});
    // Looked up before the transaction: an unknown name fails first.
    const QList<QStringView> names{RegisterField::InspectionDate, RegisterField::IssueDate, RegisterField::ReportNumber,
                                   RegisterField::Chimneys,       RegisterField::Inspected, RegisterField::Suitable};
    // Has to hold each name that WriteVisit can return: QHash::value gives 0 for a missing key,
    // and the value would go into the field with index 0.
    QHash<QString, int> indexOf;
    for (QStringView name : names)
        indexOf.insert(name.toString(), table.FieldByName(name)->Index());
    TVisit stored = visit;
    // The table does the writing here: the callback stores the visit through the engine it is
    // given and returns the customer's values as field updates for `row`.
    table.StoreFieldsWith(row, [&](TEngine &engine) {
        // InWriteTransaction is not used on this path, so its preparing step is called here,
        // before WriteVisit touches a flue table.
        PrepareWrite(engine);
        TADOTable::TFieldUpdates fields;
        for (const auto &[name, value] : WriteVisit(engine, stored, table.DateSettings()))
            fields.append({indexOf.value(name.toString()), value});
        return fields;
    });
    // Reached only if StoreFieldsWith did not throw, so a refused visit leaves the caller's object
    // without a number or new IDs.
    visit = stored;
    return visit.reportNumber;
}

TVisitReport TFlueRegister::Report(const TVisit &visit)
{
    // Stays empty when the visit has no number, or when the table, either column, the row or its
    // content is missing; the report is then built from the present data.
    std::optional<TVisitReport> kept;
    if (!visit.reportNumber.isEmpty() && m_engine.TableExists(FlueTable::IssuedReports.toString())) {
        const TColumnsRead c(m_engine, FlueTable::IssuedReports, IssuedColumns);
        if (c.has(IssuedColumn::Number) && c.has(IssuedColumn::Content)) {
            auto select
                = m_engine.Prepare(u"SELECT "_s + Q(IssuedColumn::Content) + u" FROM "_s + Q(FlueTable::IssuedReports)
                                   + u" WHERE "_s + Q(IssuedColumn::Number) + u" = ?"_s);
            select->Bind(1, Optional(visit.reportNumber));
            if (select->Step() && !select->IsNull(0))
                kept = ReportContentFromJson(select->Text(0).toByteArray(), visit.reportNumber);
            select->Run();
        }
    }
    TVisitReport report;
    if (kept) {
        report = *kept;
    } else {
        const std::optional<TClient> client = Client(visit.customerId);
        // A customer no longer in the register gives an empty name and address and does not stop
        // the report.
        report = VisitReportOf(*this, visit, client ? client->name : QString(), client ? client->address : QString());
        report.fromTodaysData = true;
    }
    // Set on both paths from the visit: the kept content was written when the report was issued,
    // before a correction of it could exist.
    report.replacedBy = visit.replacedBy;
    return report;
}

namespace {
QString RefusalText(EVisitRefused::TReason reason, const EVisitRefused::TDetail &d)
{
    using enum EVisitRefused::TReason;
    // Ends most of the messages, so those texts carry no full stop of their own. The two that send
    // the user to another report are complete sentences and leave it out.
    const QString nothing = u"; nic nebylo uloženo."_s;
    switch (reason) {
    case NoDate: return u"Návštěva nemá datum"_s + nothing;
    case FutureDate:
        return u"Datum návštěvy %1 je až po dnešku: návštěva se zapisuje, když proběhla"_s.arg(
                   DateToStr(TDateTime{d.date}))
            + nothing;
    case UnknownCustomer: return u"Zákazník %1 v rejstříku není"_s.arg(d.customerId) + nothing;
    case NoFlue: return u"Návštěva nemá žádnou spalinovou cestu"_s + nothing;
    case ForeignFlue: return u"Spalinová cesta %1 nepatří zákazníkovi %2"_s.arg(d.flueId).arg(d.customerId) + nothing;
    case FlueOutOfService: return u"Spalinová cesta %1 je mimo provoz"_s.arg(d.flueId) + nothing;
    case FlueTwice: return u"Spalinová cesta %1 je v návštěvě dvakrát"_s.arg(d.flueId) + nothing;
    case NoTaskOrVerdict: return u"U spalinové cesty %1 chybí úkon nebo závěr"_s.arg(d.flueId) + nothing;
    case SecondOnTheDay:
        return u"Zákazník už má ke dni %1 vydanou zprávu %2. Vydaná zpráva se nemění: opravu vystavte tlačítkem "
               "„Opravit zprávu…“ na kartě zákazníka jako novou zprávu, která ji nahrazuje."_s.arg(
                   DateToStr(TDateTime{d.date}), d.number);
    case UnknownReport:
        return u"Zákazník %1 nemá zprávu %2, kterou by oprava nahradila"_s.arg(d.customerId).arg(d.number) + nothing;
    // Both numbers are filled in by one arg call, so a percent sign followed by a digit in the
    // first is not taken for a place to fill.
    case AlreadyReplaced:
        return u"Zpráva %1 už byla nahrazena zprávou %2; opravte tu, která ji nahradila."_s.arg(d.number, d.replacedBy);
    }
    // Reached only by a value outside the enumeration; each named reason returns above.
    return {};
}
} // namespace

// The message is made for the user, while the reason and detail are kept beside it for code that
// has to tell the cases apart. Handlers of EDatabaseError catch it as well.
EVisitRefused::EVisitRefused(TReason reason, const TDetail &detail)
    : EDatabaseError(RefusalText(reason, detail))
    , m_reason(reason)
    , m_detail(detail)
{
}
