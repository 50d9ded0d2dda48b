// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ColumnInfo.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The one way the store and vorbany-admin talk to a register's engine,
// whichever engine holds it. Every failure is an EOleException carrying the
// engine's own message.

// Rows of a result, read once, front to back. Columns are counted from 0.
class TRows
{
public:
    virtual ~TRows() = default;

    // Runs the statement on the first call; true while there is a row to read.
    virtual bool Step() = 0;
    // Runs it to its end, whatever rows it gives.
    void Run()
    {
        while (Step()) {}
    }

    virtual bool IsNull(int column) const = 0;
    // The column's text as UTF-8, valid until the next Step() or Reset().
    virtual QByteArrayView Text(int column) const = 0;
    virtual qint64 Int64(int column) const = 0;
    std::optional<QString> Value(int column) const
    {
        if (IsNull(column))
            return std::nullopt;
        return QString::fromUtf8(Text(column));
    }
};

// A prepared statement. Parameters are `?` marks in the text, counted from 1.
class TStatement : public TRows
{
public:
    // UTF-8 text; std::nullopt binds no value. The bytes are copied.
    virtual void Bind(int index, const std::optional<QByteArrayView> &utf8) = 0;
    void Bind(int index, const std::optional<QString> &text)
    {
        if (text)
            Bind(index, std::optional<QByteArrayView>(QByteArrayView(text->toUtf8())));
        else
            Bind(index, std::optional<QByteArrayView>());
    }
    virtual void Bind(int index, qint64 value) = 0;

    // Readies it to be bound and run again.
    virtual void Reset() = 0;
};

enum class TEngineKind { SQLite, PostgreSQL };

class TEngine
{
public:
    virtual ~TEngine() = default;

    virtual TEngineKind Kind() const = 0;
    virtual std::unique_ptr<TStatement> Prepare(const QString &sql) = 0;
    // A SELECT without parameters whose rows are read once, front to back:
    // an engine may hand them over in parts, so that the whole answer is
    // never held twice.
    virtual std::unique_ptr<TRows> PrepareWalk(const QString &sql) { return Prepare(sql); }
    // Statements without parameters or results.
    virtual void Execute(const QString &sql) = 0;

    // A transaction: a Write one takes the register's write lock at once
    // where the engine has one; a Snapshot reads one state of the register
    // throughout, changing nothing.
    enum class TTransaction { Write, Snapshot };
    virtual void Begin(TTransaction kind) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // What the engine keeps beside the register of the writes it stored
    // (SQLite's write-ahead log) goes into the register itself, so that
    // nothing of them waits for the next program to open it. A server
    // looks after its own files.
    virtual void EmptyLog(int /*busyTimeoutMs*/) {}

    // The table's columns in order; the engine's message when it has none.
    virtual QList<TColumnInfo> Columns(const QString &table) = 0;
    virtual bool TableExists(const QString &table) = 0;
    // Whether this connection may not change the table at all: the file or
    // the connection is read-only, or the server grants only reading.
    virtual bool ReadOnly(const QString &table) = 0;

    // What names one row for good in UPDATE, DELETE and RETURNING: SQLite's
    // rowid, the server's key column.
    virtual QString RowKey(const QString &idColumn) const = 0;
    // Comparison in which no value equals no value.
    virtual QString SameValue() const = 0;
    // The rows in the order the register keeps them.
    virtual QString TableOrder(const QString &idColumn) const = 0;

    // The statement that makes an empty register table.
    virtual QString RegisterTableSql() const = 0;
    void CreateRegisterTable() { Execute(RegisterTableSql()); }
    // After records were stored with the IDs they brought: the next record
    // without one gets one more than the largest.
    virtual void ContinueIdsAfterLargest() = 0;
};

// Whether the bytes are UTF-8 throughout (the character NUL counts as one).
bool IsUtf8Text(QByteArrayView bytes);
