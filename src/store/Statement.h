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

// A prepared statement. Parameters are `?` marks in the text, counted from
// 1; columns of a result are counted from 0.
class TStatement
{
public:
    virtual ~TStatement() = default;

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

    // Runs the statement on the first call; true while there is a row to read.
    virtual bool Step() = 0;
    // Runs it to its end, whatever rows it gives.
    void Run()
    {
        while (Step()) {}
    }
    // Readies it to be bound and run again.
    virtual void Reset() = 0;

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
    virtual std::unique_ptr<TStatement> PrepareWalk(const QString &sql) { return Prepare(sql); }
    // Statements without parameters or results, e.g. BEGIN and COMMIT.
    virtual void Execute(const QString &sql) = 0;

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

// A "Data Source" that names a register on a PostgreSQL server rather than
// a file: a postgresql:// or postgres:// connection URI.
bool IsServerRegister(const QString &dataSource);
// The register's name fit to be shown: a URI without its password.
QString DisplayName(const QString &dataSource);
// Whether a server register's URI holds a password, which every user of
// the machine can read in the process list.
bool CarriesPassword(const QString &dataSource);
// What to tell the user once when a register's URI holds a password.
QString PasswordInUriWarning();
// Replaces the URI's password wherever it appears in a message.
QString WithoutPassword(const QString &message, const QString &dataSource);
