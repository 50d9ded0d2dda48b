// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RegisterDates.h"
#include "RowStore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class TEngine;
class TRows;
class TStatement;

using TFieldValues = std::array<std::optional<QString>, RegisterFieldCount>;

// Writes the register's records one at a time through the engine and reads
// each back as the engine then holds it, packed into the table's arena: the
// statements of a post, a delete and a re-read, and what a refused update
// leaves to do. It knows nothing of a cursor; the table says which row and
// which values.
class TRecordWriter
{
public:
    using TFieldUpdates = QList<std::pair<int, std::optional<QString>>>;

    // `columns`: the file's column name for each field, the ID first.
    TRecordWriter(TEngine &engine, const QString &table, const QStringList &columns, TTextArena &arena);

    // Every row, as Read() takes them, without an order.
    QString RowsSelect() const;
    // The row in the statement's current result: its key, then the fields.
    TStoredRow Read(const TRows &statement);

    // A new record of the `changed` fields' values; the rest take the
    // engine's defaults. With `firstDate`, the register's date format is
    // written in the same transaction and marked stored once committed.
    TStoredRow Insert(const std::bitset<RegisterFieldCount> &changed, const TFieldValues &values,
                      TRegisterDateFormat *firstDate);
    // Only the changed fields, and only where each still holds what was
    // read: another program's change to the same field refuses the post
    // (an EOleException, and Refused() until the next write or re-read)
    // instead of being overwritten; its change to another field is kept.
    TStoredRow Update(const TStoredRow &read, const std::bitset<RegisterFieldCount> &changed,
                      const TFieldValues &values, TRegisterDateFormat *firstDate);
    bool Refused() const { return m_refused; }
    void ForgetRefusal() { m_refused = false; }
    // In one write transaction: `write`, then the fields it returns set in
    // row `rowId` whatever they hold. Rolled back when anything fails.
    TStoredRow StoreFields(qint64 rowId, const std::function<TFieldUpdates(TEngine &)> &write);
    // A row another program deleted already is gone either way: no error.
    void Delete(qint64 rowId);
    // The row as stored now; std::nullopt when it is gone.
    std::optional<TStoredRow> Reread(qint64 rowId);

private:
    enum class Refusal { OfAnEdit, NotAnEdit };
    QString returning() const;
    TStoredRow written(std::unique_ptr<TStatement> store, Refusal refusal);

    TEngine &m_engine;
    QString m_table;
    QStringList m_columns;
    QString m_key;
    TTextArena &m_arena;
    bool m_refused = false;
};
