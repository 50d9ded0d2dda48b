// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ColumnInfo.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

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

class TEngine
{
public:
    virtual ~TEngine() = default;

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
    // The LIKE that takes ASCII letters in either case: SQLite's own LIKE,
    // the server's ILIKE.
    virtual QString CaseBlindLike() const = 0;
    // The rows in the order the register keeps them.
    virtual QString TableOrder(const QString &idColumn) const = 0;

    // The statement that makes an empty register table.
    virtual QString RegisterTableSql() const = 0;
    void CreateRegisterTable() { Execute(RegisterTableSql()); }
    // After records were stored with the IDs they brought: the next record
    // without one gets one more than the largest.
    virtual void ContinueIdsAfterLargest() = 0;
    // After the register's records were replaced by others bringing their
    // own IDs: no ID given out before is given out again, so that a program
    // still showing such a record never finds its edit landing on another.
    virtual void KeepIdsAboveAnyGiven() = 0;

    // The type of a column of a table made beside the register.
    enum class TColumnType { Key, Integer, Text, Real };
    virtual QString ColumnType(TColumnType type) const = 0;

    // How a table is made, in terms every engine can make it again.
    struct TTableShape
    {
        struct TColumn
        {
            QString name;
            TColumnType type = TColumnType::Text; // Key: the key whose IDs the engine counts
            bool notNull = false;
        };
        struct TIndex
        {
            QString name;
            QStringList columns;
            bool unique = false;
        };
        QList<TColumn> columns;
        QStringList primaryKey; // the key's columns when none is a Key
        QList<TIndex> indexes;  // those made on columns, the key's own left out
    };
    // The tables of the register, each by its name, the engine's own left
    // out.
    virtual QStringList Tables() = 0;
    virtual TTableShape Shape(const QString &table) = 0;
    // The largest ID the counter of the table's Key column has given or the
    // table holds; 0 when none.
    virtual qint64 IdsGiven(const QString &table, const QString &keyColumn) = 0;
    // The counter gives IDs above `given` from now on, and still never one
    // it gave before nor one the table holds.
    virtual void KeepIdsAbove(const QString &table, const QString &keyColumn, qint64 given) = 0;
    // Taken first in a write transaction that may make tables beside the
    // register: connections making the same table at once queue rather than
    // collide. A file's write lock, taken at Begin(Write), already does.
    virtual void LockForNewTables() {}
    // Taken first in a write transaction that replaces the register's
    // records: other connections' writes wait until it ends.
    virtual void LockRegisterForRestore() {}
    // A lock held while this connection lasts, which no other connection
    // gets for the same `key` meanwhile; false when another holds it. An
    // engine without such locks says true and leaves the caller to its own.
    virtual bool TrySessionLock(qint64 /*key*/) { return true; }

    // Whether a text may hold any bytes, NUL and bytes that are not UTF-8
    // among them; else a text must be UTF-8 without NUL.
    virtual bool KeepsAnyBytes() const = 0;
    // Whether texts compare byte by byte, so that those sharing a beginning
    // are one range of an index.
    virtual bool ComparesTextsByBytes() const = 0;
    // What the engine finds wrong with how it stores the register, one
    // problem a line; none when it is sound.
    virtual QStringList IntegrityProblems() = 0;
};

// Whether the bytes are UTF-8 throughout (the character NUL counts as one).
bool IsUtf8Text(QByteArrayView bytes);
