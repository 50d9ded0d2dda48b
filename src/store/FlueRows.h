// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Connection.h"
#include "FlueStore.h"
#include "RecordSql.h"
#include "Statement.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The flue tables' rows as this program reads and writes them, shared by
// the flue register's reads, its visits and its due walk.
namespace FlueRows {

QString Q(QStringView name);
// Whatever else a register's tables hold, these columns are what this
// program reads and writes; a table another program made may lack the
// ones beyond the documented set.
struct TColumnSpec
{
    using enum TEngine::TColumnType;
    QStringView name;
    TEngine::TColumnType kind;
};

extern const QList<TColumnSpec> SweepColumns;
extern const QList<TColumnSpec> FlueColumns;
extern const QList<TColumnSpec> ApplianceColumns;
extern const QList<TColumnSpec> CheckColumns;
constexpr QStringView YearColumn = u"Rok";
constexpr QStringView LastNumberColumn = u"Poslední";
extern const QList<TColumnSpec> NumberColumns;
extern const QList<TColumnSpec> IssuedColumns;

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

QString IsoDate(const QDate &date);
std::optional<QString> Optional(const QString &text);
std::optional<QString> Flag(bool value);
std::optional<QString> Real(double value);

TFlue ReadFlue(const TColumnsRead &c, const TRows &rows);
// A customer's "Datum kontroly:" in the register's date format; invalid
// for an empty text or one that does not read as a date.
QDate ReadInspected(const QString &text, const TFormatSettings &dates);
TAppliance ReadAppliance(const TColumnsRead &c, const TRows &rows);
TFlueCheck ReadCheck(const TColumnsRead &c, const TRows &rows);

// Which report replaces which, read in this one place: a report is
// replaced by the report whose "Kontroly" rows name it in "Nahrazuje".
// Each replaced number with the number replacing it, among one customer's
// reports or, without `customerId`, among all.
QHash<QString, QString> Replacements(TEngine &engine, std::optional<qint64> customerId = std::nullopt);

// An insert naming only the columns the table has; returns the new ID when
// the table has one.
qint64 InsertRow(TEngine &engine, QStringView table, const TColumnsRead &columns,
                 const QList<std::pair<QStringView, std::optional<QString>>> &values);

void RollbackQuietly(TEngine &engine);

// What a write of the flue tables does first, inside its transaction.
void PrepareWrite(TEngine &engine);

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

} // namespace FlueRows
