// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Connection.h"
#include "Errors.h"
#include "Statement.h"
#include "Table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;
// `due` listed what it could but skipped records it could not read.
constexpr int ExitSkipped = 3;

// Ends the program with one line on stderr and an exit status; one of the
// store's exceptions, so that main catches the one family.
class Failure : public Exception
{
public:
    Failure(int exitCode, const QString &message, bool fromEngine = false)
        : Exception(message)
        , m_exitCode(exitCode)
        , m_fromEngine(fromEngine)
    {
    }
    int ExitCode() const { return m_exitCode; }
    // The engine's own words, which need the register named.
    bool FromEngine() const { return m_fromEngine; }

private:
    int m_exitCode;
    bool m_fromEngine;
};

// The exit status a failure ends the program with: its own, else
// ExitFailure.
int ExitCodeOf(const Exception &e);

Failure UsageError(const QString &message);

// The arguments of `command`, which takes no options here; fails unless
// there is one for each of `names`.
QStringList Operands(const QString &command, const QStringList &args, const QStringList &names);

// C0 and C1 control characters and DEL, which a terminal may act upon.
bool IsControl(QChar c);

// A field as one cell of a tab-separated line that a terminal shows: a tab
// or line break becomes a space, other control characters the replacement
// character, so a register can neither split the line nor drive the
// terminal.
QByteArray Flat(const QString &text);

// One line on stderr, "vorbany-admin: " first, line breaks folded.
void PrintError(QString message);

// A register being made, on whichever engine holds it: statements go
// through the store's statement layer, as the program's own do.
class Database
{
public:
    explicit Database(std::unique_ptr<TEngine> engine)
        : m_engine(std::move(engine))
    {
    }
    TEngine &Engine() { return *m_engine; }
    void Execute(const QString &sql);

private:
    std::unique_ptr<TEngine> m_engine; // closing rolls back anything not committed
};

// One prepared statement, run again and again with new values; indexes
// count from 0.
class Statement
{
public:
    Statement(Database &db, const QString &sql);

    // A null string goes in as NULL: fields nobody filled in stay empty.
    void Bind(int index, const QString &value);
    // UTF-8 text; std::nullopt goes in as NULL.
    void Bind(int index, const std::optional<QByteArray> &utf8);
    void Bind(int index, qint64 value);
    void Execute();

private:
    std::unique_ptr<TStatement> m_statement;
};

// The INSERT of one record with the given fields, in RegisterFields order.
QString InsertSql(const QList<QStringView> &fields);

// Makes a new register in `path` (a file, or a postgresql:// URI naming a
// database on a server) and lets `fill` add records, all in one transaction.
// Never overwrites anything: fails when the file exists or the database has
// a register already, and leaves nothing behind when it fails or is stopped
// by a signal (a server drops a transaction whose connection ends).
void MakeRegister(const QString &path, const std::function<void(Database &)> &fill);

// A register opened for reading through the store, as the program opens it:
// the same field binding, the same messages.
class RegisterReader
{
public:
    explicit RegisterReader(const QString &path);
    TADOTable &Table() { return m_table; }

private:
    TADOConnection m_connection;
    TADOTable m_table;
};
