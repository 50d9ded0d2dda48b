#pragma once

#include "Connection.h"
#include "Table.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;
// `due` listed what it could but skipped records it could not read.
constexpr int ExitSkipped = 3;

// Thrown to end the program with one line on stderr.
struct Failure
{
    int exitCode;
    QString message;
    bool fromEngine = false; // SQLite's own words, which need the file named
};

Failure UsageError(const QString &message);

// The arguments of `command`, which takes no options here; fails unless
// there is one for each of `names`.
QStringList Operands(const QString &command, const QStringList &args, const QStringList &names);

// C0 and C1 control characters and DEL, which a terminal may act upon.
bool IsControl(QChar c);

// One line on stderr, "vorbany-admin: " first, line breaks folded.
void PrintError(QString message);

// A register file through the QSQLITE driver. Statements go straight to the
// driver's SQLite handle: QSqlQuery leaves some engine errors without a
// message, and its per-value bookkeeping would more than double the time
// for a million rows.
class Database
{
public:
    explicit Database(const QString &path);
    ~Database(); // rolls back anything not committed
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *Handle() const { return m_handle; }
    void Execute(const QString &sql);
    [[noreturn]] static void Fail(sqlite3 *handle);

private:
    QSqlDatabase m_db;
    sqlite3 *m_handle = nullptr;
};

// One prepared statement, run again and again with new values.
class Statement
{
public:
    Statement(sqlite3 *handle, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // A null string goes in as NULL: fields nobody filled in stay empty.
    void Bind(int index, const QString &value);
    // UTF-8 text; std::nullopt goes in as NULL.
    void Bind(int index, const std::optional<QByteArray> &utf8);
    void Bind(int index, qint64 value);
    void Execute();

private:
    sqlite3 *m_handle;
    sqlite3_stmt *m_stmt = nullptr;
    std::vector<QByteArray> m_values; // kept until the row is written
};

// The INSERT of one record with the given fields, in RegisterFields order.
QString InsertSql(const QList<QStringView> &fields);

// Makes a new register in `path` and lets `fill` add records, all in one
// transaction. Never overwrites anything: fails when `path` exists, and
// leaves nothing behind when it fails or is stopped by a signal.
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
