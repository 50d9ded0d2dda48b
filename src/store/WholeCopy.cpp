// SPDX-License-Identifier: GPL-3.0-or-later
#include "WholeCopy.h"

#include "Errors.h"
#include "FieldDefs.h"
#include "FlueData.h"
#include "FlueRows.h"
#include "FlueStore.h"
#include "RecordSql.h"
#include "RegisterDates.h"
#include "ReminderTables.h"
#include "Statement.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace WholeCopy {
namespace {

using TShape = TEngine::TTableShape;
using TValue = std::optional<QByteArray>;
using TRow = QList<TValue>;
using TIdMap = QHash<qint64, qint64>;

// The columns by which history rows name a customer, a flue and a report,
// whatever table they are in.
constexpr QStringView CustomerColumn = FlueColumn::Customer;
constexpr QStringView FlueColumnName = CheckColumn::Flue;
constexpr QStringView ReportColumn = CheckColumn::ReportNumber;

QString Q(QStringView name)
{
    return QuoteIdentifier(name);
}

bool IsRegisterTable(const QString &table)
{
    return table.compare(RegisterTableName, Qt::CaseInsensitive) == 0;
}

bool IsReminderLog(const QString &table)
{
    return table == ReminderTable::Customers || table == ReminderTable::Unfinished || table == ReminderTable::Flues
           || table == ReminderTable::Sending;
}

// The tables whose rows this program reads and writes itself.
bool IsKnown(const QString &table)
{
    for (QStringView known : {RegisterSettings::Table, FlueTable::Sweep, FlueTable::Flues, FlueTable::Appliances,
                              FlueTable::Checks, FlueTable::ReportNumbers}) {
        if (table == known)
            return true;
    }
    return IsRegisterTable(table) || IsReminderLog(table);
}

QStringList NamesOf(const TShape &shape)
{
    QStringList names;
    for (const TShape::TColumn &column : shape.columns)
        names << column.name;
    return names;
}

bool HasColumn(const TShape &shape, QStringView name)
{
    return std::any_of(shape.columns.cbegin(), shape.columns.cend(),
                       [&](const TShape::TColumn &column) { return column.name == name; });
}

// The column whose IDs the engine counts; empty when none.
QString KeyOf(const TShape &shape)
{
    for (const TShape::TColumn &column : shape.columns) {
        if (column.type == TEngine::TColumnType::Key)
            return column.name;
    }
    return {};
}

// The column that names a row for good: the counted key, or a key of one
// whole number another program made without a counter.
QString IdColumnOf(const TShape &shape)
{
    if (QString key = KeyOf(shape); !key.isEmpty())
        return key;
    if (shape.primaryKey.size() == 1) {
        for (const TShape::TColumn &column : shape.columns) {
            if (column.name == shape.primaryKey[0] && column.type == TEngine::TColumnType::Integer)
                return column.name;
        }
    }
    return {};
}

std::optional<qint64> IdOf(const TValue &value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qint64 id = value->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// A register's tables and how each is made, read once.
struct TCatalog
{
    explicit TCatalog(TEngine &engine)
        : names(engine.Tables())
    {
        for (const QString &name : std::as_const(names))
            shapes.insert(name, engine.Shape(name));
    }
    bool Has(const QString &table) const { return shapes.contains(table); }
    const TShape &Of(const QString &table) const { return *shapes.constFind(table); }

    QStringList names;
    QHash<QString, TShape> shapes;
};

// A table's failure names the table: the engine's words seldom do.
template <typename F> void InTable(const QString &table, F &&what)
{
    try {
        what();
    } catch (const EOleException &e) {
        throw EOleException(u"the table \"%1\": %2"_s.arg(table, e.Message()));
    }
}

// Runs `what` so that a failure undoes only what it did; the reason then.
std::optional<QString> Undoable(TEngine &to, const std::function<void()> &what)
{
    to.Execute(u"SAVEPOINT whole_copy"_s);
    try {
        what();
    } catch (const EOleException &e) {
        to.Execute(u"ROLLBACK TO SAVEPOINT whole_copy"_s);
        to.Execute(u"RELEASE SAVEPOINT whole_copy"_s);
        return e.Message();
    }
    to.Execute(u"RELEASE SAVEPOINT whole_copy"_s);
    return std::nullopt;
}

bool HasRows(TEngine &engine, const QString &table)
{
    if (!engine.TableExists(table))
        return false;
    const auto any = engine.Prepare(u"SELECT 1 FROM "_s + Q(table) + u" LIMIT 1"_s);
    const bool found = any->Step();
    any->Run();
    return found;
}

qint64 RowCount(TEngine &engine, const QString &table)
{
    const auto count = engine.Prepare(u"SELECT count(*) FROM "_s + Q(table));
    return count->Step() ? count->Int64(0) : 0;
}

// Every row of the table's `columns`, in the order of `orderBy` when given.
void Walk(TEngine &from, const QString &table, const QStringList &columns, const QString &orderBy,
          const std::function<void(TRow &)> &each)
{
    const auto rows = from.PrepareWalk(u"SELECT "_s + ColumnList(columns) + u" FROM "_s + Q(table)
                                       + (orderBy.isEmpty() ? QString() : u" ORDER BY "_s + Q(orderBy)));
    TRow row(columns.size());
    while (rows->Step()) {
        for (qsizetype i = 0; i < columns.size(); ++i)
            row[i] = rows->IsNull(int(i)) ? TValue() : TValue(rows->Text(int(i)).toByteArray());
        each(row);
    }
}

class TInsert
{
public:
    // `skipTaken`: a row whose key the table has already is passed over.
    TInsert(TEngine &to, const QString &table, const QStringList &columns, bool skipTaken = false)
        : m_insert(to.Prepare(InsertSql(table, columns) + (skipTaken ? u" ON CONFLICT DO NOTHING"_s : QString())))
    {
    }
    void Add(const TRow &row)
    {
        for (qsizetype i = 0; i < row.size(); ++i)
            m_insert->Bind(int(i + 1), row[i] ? std::optional<QByteArrayView>(*row[i]) : std::nullopt);
        m_insert->Run();
        m_insert->Reset();
    }

private:
    std::unique_ptr<TStatement> m_insert;
};

QString CreateSql(const TEngine &engine, const QString &table, const TShape &shape)
{
    QStringList definitions;
    for (const TShape::TColumn &column : shape.columns) {
        definitions << Q(column.name) + u' ' + engine.ColumnType(column.type)
                + (column.notNull && column.type != TEngine::TColumnType::Key ? u" NOT NULL"_s : QString());
    }
    if (!shape.primaryKey.isEmpty())
        definitions << u"PRIMARY KEY ("_s + ColumnList(shape.primaryKey) + u')';
    return u"CREATE TABLE "_s + Q(table) + u" ("_s + definitions.join(u", "_s) + u')';
}

// Makes the table as `shape` says when `to` has none; else adds the columns
// it lacks, so that no value of `from` is left behind.
void PrepareTable(TEngine &to, const QString &table, const TShape &shape)
{
    if (!to.TableExists(table)) {
        to.Execute(CreateSql(to, table, shape));
        for (const TShape::TIndex &index : shape.indexes) {
            to.Execute(u"CREATE "_s + (index.unique ? u"UNIQUE "_s : QString()) + u"INDEX IF NOT EXISTS "_s
                       + Q(index.name) + u" ON "_s + Q(table) + u" ("_s + ColumnList(index.columns) + u')');
        }
        return;
    }
    QSet<QString> present;
    for (const TColumnInfo &column : to.Columns(table))
        present.insert(column.name);
    for (const TShape::TColumn &column : shape.columns) {
        if (present.contains(column.name))
            continue;
        const auto type = column.type == TEngine::TColumnType::Key ? TEngine::TColumnType::Integer : column.type;
        to.Execute(u"ALTER TABLE "_s + Q(table) + u" ADD COLUMN "_s + Q(column.name) + u' ' + to.ColumnType(type));
    }
}

void CopyRows(TEngine &from, TEngine &to, const QString &table, const TShape &shape)
{
    PrepareTable(to, table, shape);
    const QStringList columns = NamesOf(shape);
    TInsert insert(to, table, columns);
    Walk(from, table, columns, KeyOf(shape), [&](TRow &row) { insert.Add(row); });
}

// The register table's fields, never its shape: it stays the program's.
qint64 CopyCustomers(TEngine &from, TEngine &to)
{
    if (!to.TableExists(RegisterTableName.toString()))
        to.CreateRegisterTable();
    QStringList columns;
    for (const TFieldDef &def : RegisterFields)
        columns << def.FieldName.toString();
    TInsert insert(to, RegisterTableName.toString(), columns);
    qint64 count = 0;
    Walk(from, RegisterTableName.toString(), columns, columns[0], [&](TRow &row) {
        insert.Add(row);
        ++count;
    });
    return count;
}

TShape AsTexts(const TShape &shape)
{
    TShape texts;
    for (const TShape::TColumn &column : shape.columns)
        texts.columns.append({column.name, TEngine::TColumnType::Text, false});
    return texts;
}

// A table this program does not know: carried as it is made where `to`
// takes its rows, else with text columns, else named in `notes`. With
// `replace`, its rows in `to` go first.
void CopyForeign(TEngine &from, TEngine &to, const QString &table, const TShape &shape, bool replace,
                 QStringList &notes)
{
    const bool existed = to.TableExists(table);
    const auto copy = [&](const TShape &as) {
        return Undoable(to, [&] {
            if (existed && replace)
                to.Execute(u"DELETE FROM "_s + Q(table));
            CopyRows(from, to, table, as);
        });
    };
    const std::optional<QString> failed = copy(shape);
    if (!failed)
        return;
    if (!existed && !copy(AsTexts(shape))) {
        notes << u"the table \"%1\" was copied with every column as text: %2"_s.arg(table, *failed);
        return;
    }
    notes << u"the table \"%1\" was not copied: %2"_s.arg(table, *failed);
}

// `from`'s rows that `to`'s table has not, added beside its own; `fit`
// rewrites a row for `to`, or passes it over by returning false.
void AddMissingRows(TEngine &from, TEngine &to, const QString &table, const TShape &shape,
                    const std::function<bool(TRow &)> &fit = {})
{
    PrepareTable(to, table, shape);
    const QStringList columns = NamesOf(shape);
    QStringList same;
    for (const QString &column : columns)
        same << Q(column) + to.SameValue() + u'?';
    const auto present = to.Prepare(u"SELECT 1 FROM "_s + Q(table) + u" WHERE "_s + same.join(u" AND "_s));
    TInsert insert(to, table, columns, true);
    Walk(from, table, columns, {}, [&](TRow &row) {
        if (fit && !fit(row))
            return;
        for (qsizetype i = 0; i < row.size(); ++i)
            present->Bind(int(i + 1), row[i] ? std::optional<QByteArrayView>(*row[i]) : std::nullopt);
        const bool found = present->Step();
        present->Reset();
        if (!found)
            insert.Add(row);
    });
}

// Every report number the tables hold, in every table with a column for
// one: the visits' and any issued reports'.
QSet<QString> ReportNumbers(TEngine &engine, const TCatalog &catalog)
{
    QSet<QString> numbers;
    for (const QString &table : catalog.names) {
        if (IsRegisterTable(table) || !HasColumn(catalog.Of(table), ReportColumn))
            continue;
        const auto select = engine.Prepare(u"SELECT DISTINCT "_s + Q(ReportColumn) + u" FROM "_s + Q(table)
                                           + u" WHERE "_s + Q(ReportColumn) + u" <> ''"_s);
        while (select->Step())
            numbers.insert(QString::fromUtf8(select->Text(0)));
    }
    return numbers;
}

// The last report number of each year.
using TYears = QMap<int, qint64>;

void Raise(TYears &years, int year, qint64 last)
{
    const auto at = years.find(year);
    if (at == years.end())
        years.insert(year, last);
    else
        *at = std::max(*at, last);
}

void RaiseBySerials(TYears &years, const QSet<QString> &numbers)
{
    static const QRegularExpression form(u"^([0-9]{4})/([0-9]{1,18})$"_s);
    for (const QString &number : numbers) {
        if (const QRegularExpressionMatch match = form.match(number); match.hasMatch())
            Raise(years, match.captured(1).toInt(), match.captured(2).toLongLong());
    }
}

void RaiseByCounter(TYears &years, TEngine &engine)
{
    if (!engine.TableExists(FlueTable::ReportNumbers.toString()))
        return;
    const auto select = engine.Prepare(u"SELECT "_s + Q(FlueRows::YearColumn) + u", "_s
                                       + Q(FlueRows::LastNumberColumn) + u" FROM "_s + Q(FlueTable::ReportNumbers));
    while (select->Step()) {
        if (!select->IsNull(0) && !select->IsNull(1))
            Raise(years, int(select->Int64(0)), select->Int64(1));
    }
}

void WriteCounter(TEngine &to, const TYears &years)
{
    if (years.isEmpty())
        return;
    if (!to.TableExists(FlueTable::ReportNumbers.toString()))
        TFlueRegister::MakeTables(to);
    to.Execute(u"DELETE FROM "_s + Q(FlueTable::ReportNumbers));
    const auto insert = to.Prepare(InsertSql(
        FlueTable::ReportNumbers, {FlueRows::YearColumn.toString(), FlueRows::LastNumberColumn.toString()}));
    for (auto it = years.cbegin(); it != years.cend(); ++it) {
        insert->Bind(1, qint64(it.key()));
        insert->Bind(2, it.value());
        insert->Run();
        insert->Reset();
    }
}

// The largest ID each counted table has given.
QHash<QString, qint64> Given(TEngine &engine, const TCatalog &catalog)
{
    QHash<QString, qint64> given;
    for (const QString &table : catalog.names) {
        if (const QString key = KeyOf(catalog.Of(table)); !key.isEmpty())
            given.insert(table, engine.IdsGiven(table, key));
    }
    return given;
}

// Every counted table of `to` counts on above what either register gave.
void KeepCounters(TEngine &to, const QHash<QString, qint64> &before, const QHash<QString, qint64> &copied)
{
    for (const QString &table : to.Tables()) {
        if (const QString key = KeyOf(to.Shape(table)); !key.isEmpty())
            to.KeepIdsAbove(table, key, std::max(before.value(table), copied.value(table)));
    }
}

// The settings `to` has none of; a restore's mark is `from`'s own.
void AddSettings(TEngine &from, TEngine &to)
{
    const QStringList columns{RegisterSettings::Key.toString(), RegisterSettings::Value.toString()};
    QList<std::pair<QString, QString>> settings;
    Walk(from, RegisterSettings::Table.toString(), columns, {}, [&](TRow &row) {
        if (row[0] && *row[0] != RegisterSettings::Restored.toUtf8())
            settings.append({QString::fromUtf8(*row[0]), QString::fromUtf8(row[1].value_or(QByteArray()))});
    });
    for (const auto &[key, value] : std::as_const(settings)) {
        if (!StoredSetting(to, key))
            StoreSetting(to, key, value);
    }
}

// Brings the history of one register into another: the customers' new
// IDs given, the flues' found as their rows go in.
class TMerger
{
public:
    TMerger(TEngine &from, TEngine &to, const TCustomerIds &customers, TMerge how)
        : m_from(from)
        , m_to(to)
        , m_customers(customers)
        , m_fill(how == TMerge::Fill)
    {
    }

    // A history table: rows with a key get a new one unless a Fill finds
    // it free in `to`; the customers and flues they name are `to`'s.
    void CopyHistory(const QString &table, const TShape &shape)
    {
        PrepareTable(m_to, table, shape);
        const QStringList columns = NamesOf(shape);
        const QString key = IdColumnOf(shape);
        const qsizetype keyAt = key.isEmpty() ? -1 : columns.indexOf(key);
        const qsizetype customerAt = columns.indexOf(CustomerColumn.toString());
        const qsizetype flueAt = columns.indexOf(FlueColumnName.toString());
        const bool flues = table == FlueTable::Flues;
        const qint64 floor = key.isEmpty() ? 0 : m_to.IdsGiven(table, key);
        // New IDs come after any kept one, so that none is taken twice.
        qint64 next = m_fill && !key.isEmpty() ? std::max(floor, m_from.IdsGiven(table, key)) : floor;
        if (flues)
            m_flueFloor = floor;
        TInsert insert(m_to, table, columns);
        Walk(m_from, table, columns, key, [&](TRow &row) {
            if (keyAt >= 0) {
                const std::optional<qint64> id = IdOf(row[keyAt]);
                const qint64 stored = m_fill && id && *id > floor ? *id : ++next;
                if (flues && id)
                    m_flues.insert(*id, stored);
                row[keyAt] = QByteArray::number(stored);
            }
            if (customerAt >= 0)
                row[customerAt] = Customer(row[customerAt]);
            if (flueAt >= 0 && !flues)
                row[flueAt] = Flue(row[flueAt]);
            insert.Add(row);
        });
    }

    // The reminders sent to the customers brought: they are not sent again.
    void CopyReminders(const QString &table, const TShape &shape)
    {
        const QStringList columns = NamesOf(shape);
        const qsizetype customerAt = columns.indexOf(ReminderTable::CustomerId.toString());
        const qsizetype taskAt = table == ReminderTable::Flues ? columns.indexOf(ReminderTable::FlueTask.toString()) : -1;
        if (customerAt < 0)
            return;
        AddMissingRows(m_from, m_to, table, shape, [&](TRow &row) {
            row[customerAt] = Customer(row[customerAt]);
            if (!row[customerAt])
                return false;
            if (taskAt >= 0 && row[taskAt]) {
                const QByteArray task = *row[taskAt];
                const qsizetype bar = task.indexOf('|');
                const TValue flue = Flue(task.left(bar < 0 ? task.size() : bar));
                if (!flue)
                    return false;
                row[taskAt] = *flue + (bar < 0 ? QByteArray() : task.mid(bar));
            }
            return true;
        });
    }

private:
    // A customer `from` does not hold is nobody in `to`, unless a Fill
    // finds the ID free there: then the ID never goes to another.
    TValue Customer(const TValue &value) const
    {
        const std::optional<qint64> id = IdOf(value);
        if (!id)
            return {};
        if (const auto at = m_customers.given.constFind(*id); at != m_customers.given.cend())
            return QByteArray::number(*at);
        return m_fill && *id > m_customers.usedBefore ? value : TValue();
    }
    TValue Flue(const TValue &value) const
    {
        const std::optional<qint64> id = IdOf(value);
        if (!id)
            return {};
        if (const auto at = m_flues.constFind(*id); at != m_flues.cend())
            return QByteArray::number(*at);
        return m_fill && *id > m_flueFloor ? value : TValue();
    }

    TEngine &m_from;
    TEngine &m_to;
    const TCustomerIds &m_customers;
    bool m_fill;
    TIdMap m_flues;
    qint64 m_flueFloor = 0;
};

bool IsHistory(const QString &table, const TShape &shape)
{
    return table == FlueTable::Flues || table == FlueTable::Appliances || table == FlueTable::Checks
        || HasColumn(shape, CustomerColumn) || HasColumn(shape, FlueColumnName) || HasColumn(shape, ReportColumn);
}

} // namespace

qint64 CopyInto(TEngine &from, TEngine &to, QStringList &notes)
{
    const TCatalog source(from);
    qint64 customers = 0;
    for (const QString &table : source.names) {
        const TShape &shape = source.Of(table);
        if (IsRegisterTable(table))
            customers = CopyCustomers(from, to);
        else if (IsKnown(table))
            InTable(table, [&] { CopyRows(from, to, table, shape); });
        else
            CopyForeign(from, to, table, shape, false, notes);
    }
    KeepCounters(to, {}, Given(from, source));
    return customers;
}

TRestored Replace(TEngine &from, TEngine &to, QStringList &notes)
{
    to.LockForNewTables();
    const TCatalog source(from);
    const TCatalog target(to);
    const QSet<QString> before = ReportNumbers(to, target);
    const QSet<QString> copied = ReportNumbers(from, source);
    // No number issued is issued again, whichever register gave it.
    TYears years;
    RaiseByCounter(years, to);
    RaiseByCounter(years, from);
    RaiseBySerials(years, before);
    RaiseBySerials(years, copied);
    const QHash<QString, qint64> givenBefore = Given(to, target);
    const QHash<QString, qint64> givenCopied = Given(from, source);

    TRestored restored;
    for (const QString &table : source.names) {
        const TShape &shape = source.Of(table);
        // Letters a run left unfinished and mails that may have gone out are
        // the register's own to settle: a note the copy brought back could
        // drop reminders since sent.
        if (table == FlueTable::ReportNumbers || table == ReminderTable::Unfinished
            || table == ReminderTable::Sending)
            continue;
        if (IsRegisterTable(table)) {
            to.Execute(u"DELETE FROM "_s + Q(RegisterTableName));
            restored.customers = CopyCustomers(from, to);
        } else if (IsReminderLog(table)) {
            // The mails went out, whatever the copy says.
            InTable(table, [&] { AddMissingRows(from, to, table, shape); });
        } else if (IsKnown(table)) {
            InTable(table, [&] {
                if (to.TableExists(table))
                    to.Execute(u"DELETE FROM "_s + Q(table));
                CopyRows(from, to, table, shape);
            });
        } else {
            CopyForeign(from, to, table, shape, true, notes);
        }
    }
    for (const QString &table : target.names) {
        if (source.Has(table) || IsRegisterTable(table) || IsReminderLog(table) || table == FlueTable::ReportNumbers)
            continue;
        const QString empty = u"DELETE FROM "_s + Q(table);
        if (IsKnown(table)) {
            InTable(table, [&] { to.Execute(empty); });
        } else if (const std::optional<QString> failed = Undoable(to, [&] { to.Execute(empty); })) {
            notes << u"the table \"%1\", which the copy lacks, was not emptied: %2"_s.arg(table, *failed);
        }
    }
    WriteCounter(to, years);
    KeepCounters(to, givenBefore, givenCopied);
    for (const QString &number : before) {
        if (!copied.contains(number))
            restored.reportsSince << number;
    }
    restored.reportsSince.sort();
    return restored;
}

void Merge(TEngine &from, TEngine &to, const TCustomerIds &customers, TMerge how, QStringList &notes)
{
    to.LockForNewTables();
    const bool fill = how == TMerge::Fill;
    TCatalog source(from);
    const TCatalog target(to);
    // Flues first: the rows after them name the flues by their IDs in `to`.
    std::stable_partition(source.names.begin(), source.names.end(),
                          [](const QString &table) { return table == FlueTable::Flues; });

    const QSet<QString> theirs = ReportNumbers(from, source);
    const QSet<QString> ours = ReportNumbers(to, target);
    QStringList both;
    for (const QString &number : theirs) {
        if (ours.contains(number))
            both << number;
    }
    if (!both.isEmpty()) {
        both.sort();
        throw EOleException(u"both registers have issued %1 %2; a report keeps the number it was issued under, so "
                            "nothing was stored"_s.arg(both.size() == 1 ? u"report"_s : u"reports"_s,
                                                       both.join(u", "_s)));
    }
    TYears years;
    RaiseByCounter(years, to);
    RaiseByCounter(years, from);
    RaiseBySerials(years, theirs);
    RaiseBySerials(years, ours);

    TMerger merger(from, to, customers, how);
    QHash<QString, qint64> carried; // the counted tables rows went into, with what `from` gave
    for (const QString &table : std::as_const(source.names)) {
        const TShape &shape = source.Of(table);
        if (IsRegisterTable(table) || table == FlueTable::ReportNumbers)
            continue;
        InTable(table, [&] {
            if (table == RegisterSettings::Table) {
                if (fill)
                    AddSettings(from, to);
            } else if (table == FlueTable::Sweep) {
                if (!HasRows(to, table))
                    CopyRows(from, to, table, shape);
            } else if (table == ReminderTable::Customers || table == ReminderTable::Flues) {
                merger.CopyReminders(table, shape);
            } else if (table == ReminderTable::Unfinished || table == ReminderTable::Sending) {
                // Notes of letters another run left unfinished, settled by
                // that register's next run; the reminders stand meanwhile.
            } else if (IsHistory(table, shape)) {
                merger.CopyHistory(table, shape);
                if (const QString key = IdColumnOf(shape); !key.isEmpty())
                    carried.insert(table, fill ? from.IdsGiven(table, key) : 0);
            } else if (fill && !to.TableExists(table)) {
                CopyForeign(from, to, table, shape, false, notes);
            } else if (const qint64 rows = RowCount(from, table); rows > 0) {
                notes << u"the table \"%1\" (%2 %3) was not added: this program does not know what its rows mean"_s
                             .arg(table)
                             .arg(rows)
                             .arg(rows == 1 ? u"row"_s : u"rows"_s);
            }
        });
    }
    WriteCounter(to, years);
    for (auto it = carried.cbegin(); it != carried.cend(); ++it) {
        if (const QString key = IdColumnOf(to.Shape(it.key())); !key.isEmpty())
            to.KeepIdsAbove(it.key(), key, it.value());
    }
    // A customer ID the history names is never given to another.
    const QString id = RegisterFields[0].FieldName.toString();
    const QString registerTable = RegisterTableName.toString();
    to.KeepIdsAbove(registerTable, id,
                    std::max(fill && from.TableExists(registerTable) ? from.IdsGiven(registerTable, id) : 0,
                             CustomerIdsUsed(to)));
}

qint64 CustomerIdsUsed(TEngine &engine)
{
    qint64 used = 0;
    for (const QString &table : engine.Tables()) {
        if (IsRegisterTable(table)) {
            used = std::max(used, engine.IdsGiven(table, RegisterFields[0].FieldName.toString()));
            continue;
        }
        QSet<QString> columns;
        for (const TColumnInfo &column : engine.Columns(table))
            columns.insert(column.name);
        QString column;
        if (columns.contains(CustomerColumn.toString()))
            column = CustomerColumn.toString();
        else if (IsReminderLog(table) && columns.contains(ReminderTable::CustomerId.toString()))
            column = ReminderTable::CustomerId.toString();
        else
            continue;
        const auto largest = engine.Prepare(u"SELECT max("_s + Q(column) + u") FROM "_s + Q(table));
        if (largest->Step() && !largest->IsNull(0))
            used = std::max(used, largest->Int64(0));
    }
    return used;
}

} // namespace WholeCopy
