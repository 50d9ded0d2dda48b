// SPDX-License-Identifier: GPL-3.0-or-later
#include "PgStatement.h"

#include "Errors.h"
#include "PgEngine.h"
#include "PgMessages.h"

#include <libpq-fe.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// `?` marks outside quotes become the server's $1, $2, ...
QByteArray numberedParameters(const QString &sql, int *count)
{
    QString out;
    out.reserve(sql.size() + 16);
    QChar quote;
    int n = 0;
    for (QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
        } else {
            out += c;
        }
    }
    *count = n;
    return out.toUtf8();
}

} // namespace

template <class Rows> bool PgAnswerRows<Rows>::IsNull(int column) const
{
    return PQgetisnull(m_result, m_row, column);
}

template <class Rows> QByteArrayView PgAnswerRows<Rows>::Text(int column) const
{
    return {PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column)};
}

template <class Rows> qint64 PgAnswerRows<Rows>::Int64(int column) const
{
    return std::strtoll(PQgetvalue(m_result, m_row, column), nullptr, 10);
}

template class PgAnswerRows<TStatement>;
template class PgAnswerRows<TRows>;

PgStatement::PgStatement(TPgEngine &engine, const QString &sql)
    : m_engine(engine)
{
    int count = 0;
    m_sql = numberedParameters(sql, &count);
    m_values.resize(size_t(count));
}

PgStatement::~PgStatement()
{
    PQclear(m_result);
    if (!m_name.isEmpty())
        m_engine.Unprepared(m_name, m_preparedOn);
}

void PgStatement::Bind(int index, const std::optional<QByteArrayView> &utf8)
{
    // libpq sends a text up to its first NUL: the rest would be lost
    // unseen.
    if (utf8 && utf8->contains('\0'))
        throw EOleException(u"A text holding the character NUL cannot be stored on the register's server"_s);
    m_values.at(size_t(index - 1)) = utf8 ? std::optional<QByteArray>(utf8->toByteArray()) : std::nullopt;
}

void PgStatement::Bind(int index, qint64 value)
{
    m_values.at(size_t(index - 1)) = QByteArray::number(value);
}

bool PgStatement::Step()
{
    if (!m_result) {
        run();
        m_row = 0;
    } else if (m_row < PQntuples(m_result)) {
        ++m_row;
    }
    return m_row < PQntuples(m_result);
}

void PgStatement::Reset()
{
    PQclear(m_result);
    m_result = nullptr;
    m_row = 0;
}

void PgStatement::run()
{
    const EnglishMessages english;
    // Made again first if it was lost, so that the check below sees
    // whether the statement is prepared on the connection it goes to.
    m_engine.Connection();
    m_engine.DeallocateUnused();
    std::vector<const char *> values(m_values.size());
    std::vector<int> lengths(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i) {
        // constData() of an empty QByteArray is "", never null: the empty text.
        values[i] = m_values[i] ? m_values[i]->constData() : nullptr;
        lengths[i] = m_values[i] ? int(m_values[i]->size()) : 0;
    }
    const int n = int(m_values.size());
    // A statement run again and again (an import) is parsed once.
    if (m_runs == 1 || (m_runs > 1 && m_preparedOn != m_engine.Generation())) {
        m_name = m_engine.NewName("vorbany_");
        PGresult *prepared = m_engine.Exchange(
            [&](PGconn *conn) { return PQsendPrepare(conn, m_name.constData(), m_sql.constData(), n, nullptr); });
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK) {
            m_name.clear();
            m_engine.Fail(prepared);
        }
        PQclear(prepared);
        m_preparedOn = m_engine.Generation();
    }
    PGresult *result = m_engine.Exchange([&](PGconn *conn) {
        return m_name.isEmpty()
            ? PQsendQueryParams(conn, m_sql.constData(), n, nullptr, values.data(), lengths.data(), nullptr, 0)
            : PQsendQueryPrepared(conn, m_name.constData(), n, values.data(), lengths.data(), nullptr, 0);
    });
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        m_engine.Fail(result);
    m_result = result;
    ++m_runs;
}

PgWalk::PgWalk(TPgEngine &engine, const QString &sql)
    : m_engine(engine)
    , m_sql(sql)
{
}

PgWalk::~PgWalk()
{
    PQclear(m_result);
    // A walk cut short leaves the walks' transaction behind once no
    // other walk is in it; its cursor goes with the transaction.
    if (m_started && !m_done) {
        try {
            m_engine.EndWalk(m_transaction, false);
        } catch (const EOleException &) {
        }
    }
}

bool PgWalk::Step()
{
    if (m_done)
        return false;
    if (!m_result) {
        m_transaction = m_engine.BeginWalk();
        m_started = true;
        // Each its own: another walk may be open in the same transaction.
        m_cursor = m_engine.NewName("vorbany_walk_");
        m_engine.Execute(u"DECLARE "_s + QString::fromLatin1(m_cursor) + u" NO SCROLL CURSOR FOR "_s + m_sql);
        fetch();
    } else if (++m_row == PQntuples(m_result) && m_row == RowsAtOnce) {
        fetch();
    }
    if (m_row < PQntuples(m_result))
        return true;
    m_done = true;
    m_engine.Execute(u"CLOSE "_s + QString::fromLatin1(m_cursor));
    m_engine.EndWalk(m_transaction, true);
    return false;
}

void PgWalk::fetch()
{
    const EnglishMessages english;
    PQclear(m_result);
    m_result = nullptr;
    m_row = 0;
    const QByteArray fetch = "FETCH " + QByteArray::number(RowsAtOnce) + " FROM " + m_cursor;
    PGresult *batch = m_engine.Exchange([&](PGconn *conn) { return PQsendQuery(conn, fetch.constData()); });
    if (PQresultStatus(batch) != PGRES_TUPLES_OK)
        m_engine.Fail(batch);
    m_result = batch;
}
