// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Statement.h"

#include <QDeadlineTimer>
#include <QString>

#include <functional>

struct pg_conn;
struct pg_result;

// A register on a PostgreSQL server, through libpq.
class TPgEngine : public TEngine
{
public:
    // Runs again and again while a call waits for the server's answer (a
    // row another workstation keeps locked, a slow network), so that the
    // program can keep its window painted and notice a signal to end. It
    // returns false to give the call up: the server cancels the statement,
    // nothing of it is stored, and the call fails. A server that does not
    // answer the cancel within seconds is dropped: the call fails, and so
    // does every later one of this engine, since the server may yet carry
    // out what it was sent.
    using WaitHook = std::function<bool()>;

    // `uri` is a postgresql:// connection URI. `readOnly` makes every
    // transaction of this connection read-only. A statement waits for
    // another session's lock `lockTimeoutMs` at most, then fails. The hook,
    // if any, runs from the connection attempt on.
    TPgEngine(const QString &uri, bool readOnly, int lockTimeoutMs = 3000, WaitHook waitHook = {});

    // No one statement of the program's runs longer on a server that answers.
    static constexpr int StatementTimeoutMs = 60000;
    // A connection attempt, the session's settings included, takes no
    // longer; the URI's connect_timeout may shorten or lengthen libpq's part.
    static constexpr int ConnectTimeoutMs = 10000;
    ~TPgEngine() override;

    std::unique_ptr<TStatement> Prepare(const QString &sql) override;
    std::unique_ptr<TRows> PrepareWalk(const QString &sql) override;
    void Execute(const QString &sql) override;
    void Begin(TTransaction kind) override;
    void Commit() override;
    void Rollback() override;
    QList<TColumnInfo> Columns(const QString &table) override;
    bool TableExists(const QString &table) override;
    bool ReadOnly(const QString &table) override;
    QString RowKey(const QString &idColumn) const override;
    QString SameValue() const override;
    QString CaseBlindLike() const override { return QStringLiteral("ILIKE"); }
    QString TableOrder(const QString &idColumn) const override;
    QString RegisterTableSql() const override;
    void ContinueIdsAfterLargest() override;
    void KeepIdsAboveAnyGiven() override;
    QString ColumnType(TColumnType type) const override;
    QStringList Tables() override;
    TTableShape Shape(const QString &table) override;
    qint64 IdsGiven(const QString &table, const QString &keyColumn) override;
    void KeepIdsAbove(const QString &table, const QString &keyColumn, qint64 given) override;
    void LockForNewTables() override;
    void LockRegisterForRestore() override;
    bool TrySessionLock(qint64 key) override;
    // libpq sends a text up to its first NUL, and the server keeps UTF-8.
    bool KeepsAnyBytes() const override { return false; }
    // The database's collation may not order '/' before the digits.
    bool ComparesTextsByBytes() const override { return false; }
    // A server looks after its own files.
    QStringList IntegrityProblems() override { return {}; }

    void SetWaitHook(WaitHook hook) { m_waitHook = std::move(hook); }

    // For the statements: sends one request by `send` (libpq's PQsend...,
    // given the connection) and waits for its answer, running the hook
    // meanwhile. Returns the last result, or the first that failed; the
    // caller frees it. Null when the connection broke before any result.
    pg_result *Exchange(const std::function<int(pg_conn *)> &send);
    bool Waiting() const { return m_waiting; }

    // For the statements: the connection, made again when it was lost
    // between two statements, never in the middle of a transaction.
    pg_conn *Connection();
    pg_conn *RawConnection() const { return m_conn; }
    // Counts the times the connection was made again: what was prepared
    // on an older one is gone.
    quint64 Generation() const { return m_generation; }
    [[noreturn]] void Fail(const struct pg_result *result) const;
    bool InTransaction() const { return m_inTransaction; }

    // For the statements and walks: a name no other prepared statement or
    // cursor of this connection has, beginning with `kind`.
    QByteArray NewName(QByteArrayView kind);
    // For the statements: a statement prepared on the server is no longer
    // needed. It is let go with a later request, outside a transaction and
    // through the same wait as any; a connection made again or closed has
    // forgotten it already.
    void Unprepared(const QByteArray &name, quint64 generation);
    // Lets go of the statements no longer needed, when outside a
    // transaction; a failure changes nothing the caller could act on.
    void DeallocateUnused();

    // For the walks: a cursor lives in a transaction, one the caller began
    // or else one begun for walks, which lasts until the last walk in it has
    // ended. Returns the number of the walks' transaction the walk is in, 0
    // when it is in the caller's.
    quint64 BeginWalk();
    // Ends the walks' transaction `transaction` once no walk is left in it:
    // committed when `complete`, else rolled back.
    void EndWalk(quint64 transaction, bool complete);

private:
    void setUp();
    void waitForAnswer(pg_conn *conn);
    QString droppedMessage() const;

    QString m_uri;
    bool m_readOnly;
    int m_lockTimeoutMs;
    pg_conn *m_conn = nullptr;
    quint64 m_generation = 0;
    // Ended by the server when the connection is lost, whoever notices.
    mutable bool m_inTransaction = false;
    WaitHook m_waitHook;
    bool m_waiting = false;
    bool m_cancelled = false; // the hook gave the current call up
    // When the current call is given up without the server's answer: after
    // a cancel, and while the connection is being made.
    QDeadlineTimer m_giveUp{QDeadlineTimer::Forever};
    QDeadlineTimer m_setUpDeadline{QDeadlineTimer::Forever};
    bool m_dropped = false; // the connection was given up for good
    quint64 m_names = 0;
    QList<QByteArray> m_unused; // prepared statements no longer needed
    quint64 m_transactions = 0;   // counts the transactions begun
    quint64 m_walkTransaction = 0; // the one begun for walks; 0 when none is open
    int m_walksInIt = 0;
};
