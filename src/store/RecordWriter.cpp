// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordWriter.h"

#include "Errors.h"
#include "FieldDefs.h"
#include "RecordSql.h"
#include "Statement.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString RowCannotBeLocated
    = QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read.");

// The engine's own failure is the one to report.
void rollBack(TEngine &engine) noexcept
{
    try {
        engine.Rollback();
    } catch (const Exception &) {
    }
}

// The register's date format written with the first date that goes into a
// register not keeping one yet, in one transaction with it; rolled back
// unless committed.
class FirstDateTransaction
{
public:
    FirstDateTransaction(TEngine &engine, TRegisterDateFormat *format)
        : m_engine(engine)
        , m_format(format)
    {
        if (!m_format)
            return;
        m_engine.Begin(TEngine::TTransaction::Write);
        try {
            StoreDatePattern(m_engine, m_format->pattern);
        } catch (...) {
            rollBack(m_engine);
            throw;
        }
    }
    ~FirstDateTransaction()
    {
        if (m_format)
            rollBack(m_engine);
    }
    FirstDateTransaction(const FirstDateTransaction &) = delete;
    FirstDateTransaction &operator=(const FirstDateTransaction &) = delete;

    void Commit()
    {
        if (!m_format)
            return;
        m_engine.Commit();
        m_format->origin = TRegisterDateFormat::Stored;
        m_format = nullptr;
    }

private:
    TEngine &m_engine;
    TRegisterDateFormat *m_format;
};

} // namespace

TRecordWriter::TRecordWriter(TEngine &engine, const QString &table, const QStringList &columns, TTextArena &arena)
    : m_engine(engine)
    , m_table(table)
    , m_columns(columns)
    , m_key(engine.RowKey(columns[0]))
    , m_arena(arena)
{
}

QString TRecordWriter::RowsSelect() const
{
    return u"SELECT "_s + m_key + u", "_s + ColumnList(m_columns) + u" FROM "_s + QuoteIdentifier(m_table);
}

// RETURNING hands back the row as it now stands, whoever wrote what: the
// engine's ID, column defaults, another program's other fields.
QString TRecordWriter::returning() const
{
    return u" RETURNING "_s + m_key + u", "_s + ColumnList(m_columns);
}

// The row the statement wrote, as RETURNING hands it back; the statement is
// finished before the caller commits. Only a pending edit's refusal is
// remembered: Cancel then shows what is stored instead. A write from browse
// mode has no edit to drop, and an insert's refusal no row to re-read.
TStoredRow TRecordWriter::written(std::unique_ptr<TStatement> store, Refusal refusal)
{
    if (!store->Step()) {
        m_refused = refusal == Refusal::OfAnEdit;
        throw EOleException(RowCannotBeLocated);
    }
    const TStoredRow stored = Read(*store);
    store->Run();
    return stored;
}

TStoredRow TRecordWriter::Read(const TRows &st)
{
    std::array<QByteArrayView, RegisterFieldCount> cells;
    for (int i = 0; i < RegisterFieldCount; ++i) {
        if (!st.IsNull(i + 1)) {
            cells[i] = st.Text(i + 1);
            // An empty text is a text: only a null view stands for no value.
            if (cells[i].isNull())
                cells[i] = QByteArrayView("", 0);
        }
    }
    return PackRow(m_arena, st.Int64(0), cells);
}

TStoredRow TRecordWriter::Insert(const std::bitset<RegisterFieldCount> &changed, const TFieldValues &values,
                                 TRegisterDateFormat *firstDate)
{
    m_refused = false;
    FirstDateTransaction transaction(m_engine, firstDate);
    QStringList names;
    for (int i = 0; i < RegisterFieldCount; ++i) {
        if (changed.test(i))
            names.append(m_columns[i]);
    }
    auto store = m_engine.Prepare(InsertSql(m_table, names) + returning());
    int n = 1;
    for (int i = 0; i < RegisterFieldCount; ++i) {
        if (changed.test(i))
            store->Bind(n++, values[i]);
    }
    const TStoredRow stored = written(std::move(store), Refusal::NotAnEdit);
    transaction.Commit();
    return stored;
}

TStoredRow TRecordWriter::Update(const TStoredRow &read, const std::bitset<RegisterFieldCount> &changed,
                                 const TFieldValues &values, TRegisterDateFormat *firstDate)
{
    m_refused = false;
    FirstDateTransaction transaction(m_engine, firstDate);
    QStringList names, conditions;
    for (int i = 0; i < RegisterFieldCount; ++i) {
        if (changed.test(i)) {
            names.append(m_columns[i]);
            conditions.append(QuoteIdentifier(m_columns[i]) + m_engine.SameValue() + u'?');
        }
    }
    auto store = m_engine.Prepare(UpdateSql(m_table, names, m_key + u" = ? AND "_s + conditions.join(u" AND "_s))
                                  + returning());
    int n = 1;
    for (int i = 0; i < RegisterFieldCount; ++i) {
        if (changed.test(i))
            store->Bind(n++, values[i]);
    }
    store->Bind(n++, read.rowId());
    // The bytes as read, not a copy made through QString: one that altered
    // a text (bytes that are not UTF-8, a leading U+FEFF) would match no
    // row, and the post would be refused every time.
    for (int i = 0; i < RegisterFieldCount; ++i) {
        if (changed.test(i)) {
            const QUtf8StringView bytes = read.bytes(i);
            store->Bind(n++, read.isNull(i) ? std::optional<QByteArrayView>()
                                            : std::optional<QByteArrayView>(bytes.isEmpty()
                                                                                ? QByteArrayView("", 0)
                                                                                : QByteArrayView(bytes.data(), bytes.size())));
        }
    }
    const TStoredRow stored = written(std::move(store), Refusal::OfAnEdit);
    transaction.Commit();
    return stored;
}

TStoredRow TRecordWriter::StoreFields(qint64 rowId, const std::function<TFieldUpdates(TEngine &)> &write)
{
    m_refused = false;
    m_engine.Begin(TEngine::TTransaction::Write);
    try {
        const TFieldUpdates values = write(m_engine);
        QStringList names;
        for (const auto &[field, value] : values)
            names.append(m_columns[field]);
        // Nothing of the row to change: it is read again as it stands, so
        // that the grid still shows what the register holds.
        auto store = m_engine.Prepare(names.isEmpty() ? RowsSelect() + u" WHERE "_s + m_key + u" = ?"_s
                                                      : UpdateSql(m_table, names, m_key + u" = ?"_s) + returning());
        int n = 1;
        for (const auto &[field, value] : values)
            store->Bind(n++, value);
        store->Bind(n, rowId);
        const TStoredRow stored = written(std::move(store), Refusal::NotAnEdit);
        m_engine.Commit();
        return stored;
    } catch (...) {
        // A lost connection cannot roll back; the server drops the
        // transaction itself then.
        rollBack(m_engine);
        throw;
    }
}

void TRecordWriter::Delete(qint64 rowId)
{
    m_refused = false;
    auto remove = m_engine.Prepare(DeleteSql(m_table, m_key + u" = ?"_s));
    remove->Bind(1, rowId);
    remove->Run();
}

std::optional<TStoredRow> TRecordWriter::Reread(qint64 rowId)
{
    m_refused = false;
    auto select = m_engine.Prepare(RowsSelect() + u" WHERE "_s + m_key + u" = ?"_s);
    select->Bind(1, rowId);
    if (!select->Step())
        return std::nullopt;
    return Read(*select);
}
