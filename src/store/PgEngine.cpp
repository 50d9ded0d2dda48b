// SPDX-License-Identifier: GPL-3.0-or-later
#include "PgEngine.h"

#include "Errors.h"
#include "FieldDefs.h"
#include "PgMessages.h"
#include "PgStatement.h"
#include "RegisterName.h"
#include "Utf8.h"

#include <QScopeGuard>
#include <QSet>

#include <libpq-fe.h>

#include <algorithm>
#include <poll.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

// How often the wait hook runs while the server has not answered: often
// enough for a window to repaint smoothly and a signal to end a wait at once.
constexpr int HookEveryMs = 20;
// A server asked to stop a statement answers at once; one that does not
// answer even that (its process frozen, its machine hung) is given up on
// the program's side after this long.
constexpr int CancelAnswerMs = 5000;

QString kindName(const QString &type)
{
    // clang-format off
    if (type == u"int8"_s) return u"LargeInt"_s;
    if (type == u"int4"_s) return u"Integer"_s;
    if (type == u"int2"_s) return u"SmallInt"_s;
    if (type == u"text"_s || type == u"varchar"_s || type == u"bpchar"_s) return u"WideString"_s;
    if (type == u"float4"_s || type == u"float8"_s) return u"Float"_s;
    if (type == u"numeric"_s) return u"BCD"_s;
    if (type == u"bool"_s) return u"Boolean"_s;
    if (type == u"bytea"_s) return u"Blob"_s;
    if (type == u"date"_s) return u"Date"_s;
    if (type == u"time"_s || type == u"timetz"_s) return u"Time"_s;
    if (type == u"timestamp"_s || type == u"timestamptz"_s) return u"DateTime"_s;
    // clang-format on
    return u"Variant"_s;
}

} // namespace

TPgEngine::TPgEngine(const QString &uri, bool readOnly, int lockTimeoutMs, WaitHook waitHook)
    : m_uri(uri)
    , m_readOnly(readOnly)
    , m_lockTimeoutMs(lockTimeoutMs)
    , m_waitHook(std::move(waitHook))
{
    const EnglishMessages english;
    const QByteArray dbname = LibpqUri(uri).toUtf8();
    // A server that does not answer, or a network gone quiet, must end a
    // call in seconds rather than hold the program for the system's two
    // hours of TCP retries. The URI may set its own timeouts (its keys
    // come later and win); the encoding is the store's, always.
    const char *keys[]
        = {"connect_timeout",  "keepalives", "keepalives_idle", "keepalives_interval",       "keepalives_count",
           "tcp_user_timeout", "dbname",     "client_encoding", "fallback_application_name", nullptr};
    const QByteArray connectTimeout = QByteArray::number(ConnectTimeoutMs / 1000);
    const char *values[] = {connectTimeout.constData(), "1", "10", "5", "3", "20000", dbname.constData(), "UTF8",
                            "vorbany", nullptr};
    // The session's settings count in the attempt: a server that takes the
    // connection and then answers nothing must not hold the start for ever.
    m_setUpDeadline = QDeadlineTimer(ConnectTimeoutMs);
    m_conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = m_conn ? oneLine(PQerrorMessage(m_conn)) : u"out of memory"_s;
        PQfinish(m_conn);
        m_conn = nullptr;
        throw EOleException(WithoutPassword(message, uri));
    }
    // The server's notices (NOTICE, WARNING) are for its log, not for the
    // program's output.
    PQsetNoticeProcessor(
        m_conn, [](void *, const char *) {}, nullptr);
    try {
        setUp();
    } catch (...) {
        PQfinish(m_conn);
        m_conn = nullptr;
        throw;
    }
    m_setUpDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
}

TPgEngine::~TPgEngine()
{
    PQfinish(m_conn);
}

QByteArray TPgEngine::NewName(QByteArrayView kind)
{
    return kind.toByteArray() + QByteArray::number(++m_names);
}

void TPgEngine::Unprepared(const QByteArray &name, quint64 generation)
{
    if (generation == m_generation && !m_dropped)
        m_unused.append(name);
}

void TPgEngine::DeallocateUnused()
{
    // Inside a transaction a failure would undo the caller's work with it.
    if (m_unused.isEmpty() || m_inTransaction || m_waiting || m_dropped || PQstatus(m_conn) != CONNECTION_OK)
        return;
    QByteArray sql;
    for (const QByteArray &name : std::as_const(m_unused))
        sql += "DEALLOCATE " + name + ';';
    m_unused.clear();
    try {
        PQclear(Exchange([&](PGconn *conn) { return PQsendQuery(conn, sql.constData()); }));
    } catch (const EOleException &) {
    }
}

quint64 TPgEngine::BeginWalk()
{
    if (m_inTransaction) {
        if (m_walkTransaction != m_transactions)
            return 0;
        ++m_walksInIt;
        return m_walkTransaction;
    }
    Begin(TTransaction::Write); // a plain one, as a cursor needs
    m_walkTransaction = m_transactions;
    m_walksInIt = 1;
    return m_walkTransaction;
}

void TPgEngine::EndWalk(quint64 transaction, bool complete)
{
    // In the caller's transaction, or in one that ended already (the
    // connection was lost, a failed walk rolled it back).
    if (transaction == 0 || transaction != m_walkTransaction)
        return;
    if (--m_walksInIt > 0)
        return;
    m_walkTransaction = 0;
    if (!m_inTransaction || m_transactions != transaction)
        return;
    if (complete)
        Commit();
    else
        Rollback();
}

pg_result *TPgEngine::Exchange(const std::function<int(pg_conn *)> &send)
{
    // The hook runs events, and one of them may reach the register: the
    // connection carries one request at a time.
    if (m_waiting)
        throw EOleException(u"The register's server is still answering an earlier request; try again in a moment"_s);
    PGconn *conn = Connection();
    if (!send(conn))
        Fail(nullptr);
    m_waiting = true;
    m_cancelled = false;
    m_giveUp = m_setUpDeadline;
    PGresult *kept = nullptr;
    bool keptFailed = false;
    try {
        // Every result is collected, up to the null one that ends the answer,
        // so that the connection is ready for the next request.
        for (;;) {
            while (PQisBusy(conn)) {
                waitForAnswer(conn);
                if (!PQconsumeInput(conn))
                    break; // the connection broke: PQgetResult says so
            }
            PGresult *result = PQgetResult(conn);
            if (!result)
                break;
            const ExecStatusType status = PQresultStatus(result);
            const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY;
            if (keptFailed) {
                PQclear(result);
            } else {
                PQclear(kept);
                kept = result;
                keptFailed = failed;
            }
            if (PQstatus(conn) == CONNECTION_BAD)
                break;
        }
    } catch (...) {
        m_waiting = false;
        PQclear(kept);
        throw;
    }
    m_waiting = false;
    return kept;
}

void TPgEngine::waitForAnswer(pg_conn *conn)
{
    pollfd socket{PQsocket(conn), POLLIN, 0};
    if (socket.fd < 0)
        return;
    int waitMs = m_waitHook ? HookEveryMs : -1;
    if (!m_giveUp.isForever()) {
        const int left = int(std::max<qint64>(m_giveUp.remainingTime(), 0));
        waitMs = waitMs < 0 ? left : std::min(waitMs, left);
    }
    const int ready = ::poll(&socket, 1, waitMs);
    // An answer, or an interrupted wait: the caller reads and looks again.
    if (ready != 0)
        return;
    if (m_giveUp.hasExpired()) {
        // Shut, the socket reads as closed: libpq ends the call with the
        // connection lost, and the statement's fate is the server's.
        m_dropped = true;
        ::shutdown(socket.fd, SHUT_RDWR);
        return;
    }
    if (!m_waitHook)
        return;
    const bool goOn = m_waitHook();
    if (goOn || m_cancelled)
        return;
    m_cancelled = true;
    // The server stops the statement and answers with an error; the wait
    // goes on for that answer, which comes at once, or not at all from a
    // server that is frozen rather than gone.
    if (PGcancel *cancel = PQgetCancel(conn)) {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }
    m_giveUp = QDeadlineTimer(CancelAnswerMs);
}

void TPgEngine::setUp()
{
    // A row another workstation keeps locked is waited for as long as the
    // file engine waits for a locked file, then the post is refused and
    // stays pending; no statement waits for ever.
    Execute(u"SET lock_timeout = "_s + QString::number(m_lockTimeoutMs));
    Execute(u"SET statement_timeout = "_s + QString::number(StatementTimeoutMs));
    if (m_readOnly)
        Execute(u"SET default_transaction_read_only = on"_s);
}

pg_conn *TPgEngine::Connection()
{
    // What the server was last sent may still be carried out once it wakes
    // up: sending it again on a new connection could store a record twice.
    if (m_dropped)
        throw EOleException(droppedMessage());
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        const EnglishMessages english;
        // A transaction cut short is gone with its connection: going on in
        // a new one would store half of it.
        if (m_inTransaction) {
            m_inTransaction = false;
            throw EOleException(u"The connection to the register's server was lost"_s);
        }
        m_setUpDeadline = QDeadlineTimer(ConnectTimeoutMs);
        const auto noDeadline = qScopeGuard([this] { m_setUpDeadline = QDeadlineTimer(QDeadlineTimer::Forever); });
        PQreset(m_conn);
        if (PQstatus(m_conn) != CONNECTION_OK) {
            throw EOleException(u"The connection to the register's server was lost: "_s
                                + WithoutPassword(oneLine(PQerrorMessage(m_conn)), m_uri));
        }
        ++m_generation;
        m_unused.clear(); // gone with the old connection
        setUp();
    }
    return m_conn;
}

void TPgEngine::Fail(const pg_result *result) const
{
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // Copied before the result, which owns both texts, is freed.
    const QByteArray state = result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    QString message = primary ? QString::fromUtf8(primary) : oneLine(PQerrorMessage(m_conn));
    PQclear(const_cast<pg_result *>(result));
    if (m_dropped) {
        m_inTransaction = false;
        throw EOleException(droppedMessage());
    }
    // The server's words name its setting, not what the user met.
    if (state == "55P03") {
        message = u"Another user of the register is changing the same data and holds it locked; gave up after "
                  "%1 s, nothing was changed. Try again in a moment"_s.arg(m_lockTimeoutMs / 1000.0);
    } else if (state == "57014" && m_cancelled) {
        message = u"Stopped while waiting for the register's server; nothing was changed"_s;
    } else if (state == "57014" && message.contains(u"statement timeout"_s)) {
        message
            = u"The register's server did not finish within %1 s; nothing was changed"_s.arg(StatementTimeoutMs / 1000);
    }
    // The server's own words alone would not tell the user what happened.
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        m_inTransaction = false;
        message = u"The connection to the register's server was lost: "_s + message;
    }
    throw EOleException(WithoutPassword(message.isEmpty() ? u"the server did not answer"_s : message, m_uri));
}

QString TPgEngine::droppedMessage() const
{
    if (m_cancelled) {
        return u"Stopped while waiting for the register's server, which did not answer even to the stop; the "
               "connection was dropped, and the change is not known to be stored"_s;
    }
    return u"The register's server did not answer within %1 s; the connection was dropped"_s.arg(
        ConnectTimeoutMs / 1000);
}

std::unique_ptr<TStatement> TPgEngine::Prepare(const QString &sql)
{
    return std::make_unique<PgStatement>(*this, sql);
}

std::unique_ptr<TRows> TPgEngine::PrepareWalk(const QString &sql)
{
    return std::make_unique<PgWalk>(*this, sql);
}

void TPgEngine::Execute(const QString &sql)
{
    const EnglishMessages english;
    const QByteArray text = sql.toUtf8();
    PGresult *result = Exchange([&](PGconn *conn) { return PQsendQuery(conn, text.constData()); });
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(result);
    PQclear(result);
}

void TPgEngine::Begin(TTransaction kind)
{
    DeallocateUnused();
    Execute(kind == TTransaction::Write ? u"BEGIN"_s : u"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"_s);
    m_inTransaction = true;
    ++m_transactions;
}

void TPgEngine::Commit()
{
    // Ended whether it was stored or not: a failed COMMIT rolls back.
    m_inTransaction = false;
    Execute(u"COMMIT"_s);
}

void TPgEngine::Rollback()
{
    m_inTransaction = false;
    Execute(u"ROLLBACK"_s);
}

QList<TColumnInfo> TPgEngine::Columns(const QString &table)
{
    // A domain counts as the type it is made from.
    PgStatement info(*this,
                     u"SELECT a.attname, CASE WHEN t.typtype = 'd' THEN bt.typname ELSE t.typname END "
                     "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                     "LEFT JOIN pg_type bt ON bt.oid = t.typbasetype "
                     "WHERE a.attrelid = ?::text::regclass AND a.attnum > 0 AND NOT a.attisdropped "
                     "ORDER BY a.attnum"_s);
    info.Bind(1, std::optional<QString>(QuoteIdentifier(table)));
    QList<TColumnInfo> columns;
    while (info.Step()) {
        const QString type = info.Value(1).value_or(QString());
        const QString kind = kindName(type);
        columns.append({info.Value(0).value_or(QString()), kind == u"WideString"_s,
                        type == u"int2"_s || type == u"int4"_s || type == u"int8"_s, kind});
    }
    return columns;
}

bool TPgEngine::TableExists(const QString &table)
{
    PgStatement find(*this, u"SELECT to_regclass(?::text) IS NOT NULL"_s);
    find.Bind(1, std::optional<QString>(QuoteIdentifier(table)));
    return find.Step() && find.Text(0) == "t";
}

bool TPgEngine::ReadOnly(const QString &table)
{
    PgStatement check(*this,
                      u"SELECT current_setting('transaction_read_only') = 'on' "
                      "OR NOT has_table_privilege(?::text, 'INSERT, UPDATE, DELETE')"_s);
    check.Bind(1, std::optional<QString>(QuoteIdentifier(table)));
    return check.Step() && check.Text(0) == "t";
}

QString TPgEngine::RowKey(const QString &idColumn) const
{
    return QuoteIdentifier(idColumn);
}

QString TPgEngine::SameValue() const
{
    return u" IS NOT DISTINCT FROM "_s;
}

QString TPgEngine::TableOrder(const QString &idColumn) const
{
    // Without an order the server hands back a changed row last.
    return u" ORDER BY "_s + QuoteIdentifier(idColumn);
}

QString TPgEngine::RegisterTableSql() const
{
    return CreateRegisterTableSql(u"bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY", u"text");
}

void TPgEngine::ContinueIdsAfterLargest()
{
    // Never back below what the counter gave: a register emptied and filled
    // again would give its old customers' IDs once more.
    KeepIdsAbove(RegisterTableName.toString(), RegisterFields[0].FieldName.toString(), 0);
}

void TPgEngine::KeepIdsAboveAnyGiven()
{
    KeepIdsAbove(RegisterTableName.toString(), RegisterFields[0].FieldName.toString(), 0);
}

QStringList TPgEngine::Tables()
{
    // Where CREATE TABLE puts the tables made beside the register.
    PgStatement list(*this, u"SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') ORDER BY c.relname"_s);
    QStringList tables;
    while (list.Step())
        tables << list.Value(0).value_or(QString());
    return tables;
}

TEngine::TTableShape TPgEngine::Shape(const QString &table)
{
    const std::optional<QString> quoted = QuoteIdentifier(table);
    TTableShape shape;
    QList<bool> counted;
    PgStatement columns(*this,
                        u"SELECT a.attname, CASE WHEN t.typtype = 'd' THEN bt.typname ELSE t.typname END, "
                        "a.attnotnull, pg_get_serial_sequence(?, a.attname) IS NOT NULL "
                        "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                        "LEFT JOIN pg_type bt ON bt.oid = t.typbasetype "
                        "WHERE a.attrelid = ?::text::regclass AND a.attnum > 0 AND NOT a.attisdropped "
                        "ORDER BY a.attnum"_s);
    columns.Bind(1, quoted);
    columns.Bind(2, quoted);
    while (columns.Step()) {
        const QString type = columns.Value(1).value_or(QString());
        TTableShape::TColumn column{columns.Value(0).value_or(QString()), TColumnType::Text, columns.Text(2) == "t"};
        if (type == u"int2"_s || type == u"int4"_s || type == u"int8"_s)
            column.type = TColumnType::Integer;
        else if (type == u"float4"_s || type == u"float8"_s)
            column.type = TColumnType::Real;
        counted << (columns.Text(3) == "t");
        shape.columns << column;
    }

    // The key's columns, then every other index on plain columns.
    PgStatement indexes(*this,
                        u"SELECT c.relname, i.indisprimary, i.indisunique, a.attname "
                        "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                        "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n) "
                        "LEFT JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
                        "WHERE i.indrelid = ?::text::regclass AND i.indpred IS NULL "
                        "ORDER BY i.indisprimary DESC, c.relname, k.n"_s);
    indexes.Bind(1, quoted);
    QSet<QString> expressions;
    while (indexes.Step()) {
        const QString name = indexes.Value(0).value_or(QString());
        const std::optional<QString> column = indexes.Value(3);
        if (!column) {
            expressions.insert(name);
            continue;
        }
        if (indexes.Text(1) == "t") {
            shape.primaryKey << *column;
            continue;
        }
        if (shape.indexes.isEmpty() || shape.indexes.last().name != name)
            shape.indexes.append({name, {}, indexes.Text(2) == "t"});
        shape.indexes.last().columns << *column;
    }
    shape.indexes.removeIf([&](const TTableShape::TIndex &index) { return expressions.contains(index.name); });
    if (shape.primaryKey.size() == 1) {
        for (qsizetype i = 0; i < shape.columns.size(); ++i) {
            if (shape.columns[i].name == shape.primaryKey[0] && counted[i]) {
                shape.columns[i].type = TColumnType::Key;
                shape.columns[i].notNull = false;
                shape.primaryKey.clear();
                break;
            }
        }
    }
    return shape;
}

qint64 TPgEngine::IdsGiven(const QString &table, const QString &keyColumn)
{
    PgStatement given(*this,
                      u"SELECT greatest(coalesce(pg_sequence_last_value(pg_get_serial_sequence(?, ?)::regclass), 0), "
                      "coalesce((SELECT max("_s + QuoteIdentifier(keyColumn) + u") FROM "_s + QuoteIdentifier(table)
                          + u"), 0))"_s);
    given.Bind(1, std::optional<QString>(QuoteIdentifier(table)));
    given.Bind(2, std::optional<QString>(keyColumn));
    return given.Step() ? given.Int64(0) : 0;
}

void TPgEngine::KeepIdsAbove(const QString &table, const QString &keyColumn, qint64 given)
{
    // A sequence never read from gives its first value next; setval(1,
    // false) keeps it so for a register that never gave an ID.
    PgStatement keep(*this,
                     u"SELECT setval(s, greatest(v, 1), v >= 1) FROM (SELECT s, greatest(?::bigint, "
                     "coalesce(pg_sequence_last_value(s), 0), coalesce((SELECT max("_s
                         + QuoteIdentifier(keyColumn) + u") FROM "_s + QuoteIdentifier(table)
                         + u"), 0)) AS v FROM (SELECT pg_get_serial_sequence(?, ?)::regclass AS s) q "
                           "WHERE s IS NOT NULL) r"_s);
    keep.Bind(1, given);
    keep.Bind(2, std::optional<QString>(QuoteIdentifier(table)));
    keep.Bind(3, std::optional<QString>(keyColumn));
    keep.Run();
}

QString TPgEngine::ColumnType(TColumnType type) const
{
    switch (type) {
    case TColumnType::Key: return u"bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"_s;
    case TColumnType::Integer: return u"bigint"_s;
    case TColumnType::Text: return u"text"_s;
    case TColumnType::Real: return u"double precision"_s;
    }
    return {};
}

void TPgEngine::LockForNewTables()
{
    // Released with the transaction. Every program and tool takes the same
    // number, "Vorbny" in ASCII.
    PgStatement lock(*this, u"SELECT pg_advisory_xact_lock(?)"_s);
    lock.Bind(1, qint64(0x566f72626e79));
    lock.Run();
}

void TPgEngine::LockRegisterForRestore()
{
    Execute(u"LOCK TABLE "_s + QuoteIdentifier(RegisterTableName) + u" IN SHARE ROW EXCLUSIVE MODE"_s);
}

bool TPgEngine::TrySessionLock(qint64 key)
{
    PgStatement lock(*this, u"SELECT pg_try_advisory_lock(?)"_s);
    lock.Bind(1, key);
    return lock.Step() && lock.Text(0) == "t";
}

bool IsUtf8Text(QByteArrayView bytes)
{
    return Utf8::IsValid(bytes);
}
