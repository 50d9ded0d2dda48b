// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Statement.h"

#include <QString>

struct pg_conn;

// A register on a PostgreSQL server, through libpq.
class TPgEngine : public TEngine
{
public:
    // `uri` is a postgresql:// connection URI. `readOnly` makes every
    // transaction of this connection read-only. A statement waits for
    // another session's lock `lockTimeoutMs` at most, then fails.
    TPgEngine(const QString &uri, bool readOnly, int lockTimeoutMs = 3000);

    // No one statement of the program's runs longer on a server that answers.
    static constexpr int StatementTimeoutMs = 60000;
    ~TPgEngine() override;

    TEngineKind Kind() const override { return TEngineKind::PostgreSQL; }
    std::unique_ptr<TStatement> Prepare(const QString &sql) override;
    std::unique_ptr<TStatement> PrepareWalk(const QString &sql) override;
    void Execute(const QString &sql) override;
    QList<TColumnInfo> Columns(const QString &table) override;
    bool TableExists(const QString &table) override;
    bool ReadOnly(const QString &table) override;
    QString RowKey(const QString &idColumn) const override;
    QString SameValue() const override;
    QString TableOrder(const QString &idColumn) const override;
    QString RegisterTableSql() const override;
    void ContinueIdsAfterLargest() override;

    // For the statements: the connection, made again when it was lost
    // between two statements, never in the middle of a transaction.
    pg_conn *Connection();
    pg_conn *RawConnection() const { return m_conn; }
    // Counts the times the connection was made again: what was prepared
    // on an older one is gone.
    quint64 Generation() const { return m_generation; }
    [[noreturn]] void Fail(const struct pg_result *result) const;
    bool InTransaction() const { return m_inTransaction; }

private:
    void setUp();

    QString m_uri;
    bool m_readOnly;
    int m_lockTimeoutMs;
    pg_conn *m_conn = nullptr;
    quint64 m_generation = 0;
    // Ended by the server when the connection is lost, whoever notices.
    mutable bool m_inTransaction = false;
};
