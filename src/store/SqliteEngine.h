// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Statement.h"

struct sqlite3;

// A register file through SQLite.
class TSqliteEngine : public TEngine
{
public:
    // Never creates the file. `readOnly` opens it for reading only; a file
    // the process may not write opens so as well.
    TSqliteEngine(const QString &path, bool readOnly, int busyTimeoutMs);
    // Makes a new, empty database in `path`, which must not exist yet.
    static std::unique_ptr<TSqliteEngine> CreateFile(const QString &path);
    ~TSqliteEngine() override;

    std::unique_ptr<TStatement> Prepare(const QString &sql) override;
    void Execute(const QString &sql) override;
    void Begin(TTransaction kind) override;
    void Commit() override;
    void Rollback() override;
    QList<TColumnInfo> Columns(const QString &table) override;
    bool TableExists(const QString &table) override;
    bool ReadOnly(const QString &table) override;
    QString RowKey(const QString &idColumn) const override;
    QString SameValue() const override;
    QString CaseBlindLike() const override { return QStringLiteral("LIKE"); }
    QString TableOrder(const QString &idColumn) const override;
    QString RegisterTableSql() const override;
    void ContinueIdsAfterLargest() override {} // AUTOINCREMENT keeps track itself
    void KeepIdsAboveAnyGiven() override {}    // AUTOINCREMENT remembers the largest it ever gave
    QString ColumnType(TColumnType type) const override;
    QStringList Tables() override;
    TTableShape Shape(const QString &table) override;
    qint64 IdsGiven(const QString &table, const QString &keyColumn) override;
    void KeepIdsAbove(const QString &table, const QString &keyColumn, qint64 given) override;
    bool KeepsAnyBytes() const override { return true; }
    bool ComparesTextsByBytes() const override { return true; }
    QStringList IntegrityProblems() override;

    bool FileReadOnly() const { return m_readOnly; }
    // Without waiting for another program's reader; `busyTimeoutMs` is
    // restored after.
    void EmptyLog(int busyTimeoutMs) override;
    // Changes whenever another connection has committed to the file since
    // the last call, as far as the engine can tell.
    qint64 DataVersion();

private:
    TSqliteEngine() = default;
    // `mode` is the URI's: ro, rw, or ro&immutable=1.
    void open(const QString &path, const char *mode, bool readOnly, int busyTimeoutMs);
    // A file in write-ahead-log mode whose log index (-shm) is not there.
    static bool walWithoutIndex(const QString &path);
    [[noreturn]] void fail() const;
    // Whether the table's IDs are counted in sqlite_sequence.
    bool autoIncrement(const QString &table);

    sqlite3 *m_db = nullptr;
    bool m_readOnly = false;
};
