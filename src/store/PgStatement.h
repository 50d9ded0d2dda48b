// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Statement.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class TPgEngine;
struct pg_result;

// A TPgEngine's statements and walks: what one request asks of the server
// and how its rows are read. The engine keeps the connection, the waiting
// and the transactions they go through.

// Where a statement or a walk stands in the server's answer, read alike by
// both.
template <class Rows> class PgAnswerRows : public Rows
{
public:
    bool IsNull(int column) const override;
    QByteArrayView Text(int column) const override;
    qint64 Int64(int column) const override;

protected:
    pg_result *m_result = nullptr;
    int m_row = 0;
};

extern template class PgAnswerRows<TStatement>;
extern template class PgAnswerRows<TRows>;

class PgStatement : public PgAnswerRows<TStatement>
{
public:
    PgStatement(TPgEngine &engine, const QString &sql);
    ~PgStatement() override;

    using TStatement::Bind;
    void Bind(int index, const std::optional<QByteArrayView> &utf8) override;
    void Bind(int index, qint64 value) override;

    bool Step() override;
    void Reset() override;

private:
    void run();

    TPgEngine &m_engine;
    QByteArray m_sql;
    std::vector<std::optional<QByteArray>> m_values;
    int m_runs = 0;
    QByteArray m_name;
    quint64 m_preparedOn = 0;
};

// A walk through a cursor: libpq would otherwise hold the whole answer,
// several times the size of its texts, while the table copies it out. Its
// answer is the batch fetched last.
class PgWalk : public PgAnswerRows<TRows>
{
public:
    static constexpr int RowsAtOnce = 2000;

    PgWalk(TPgEngine &engine, const QString &sql);
    ~PgWalk() override;

    bool Step() override;

private:
    void fetch();

    TPgEngine &m_engine;
    QString m_sql;
    QByteArray m_cursor;
    quint64 m_transaction = 0; // the walks' transaction it is in; 0 for the caller's
    bool m_started = false;
    bool m_done = false;
};
