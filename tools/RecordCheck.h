// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateText.h"

#include <QSet>
#include <QString>
#include <QStringList>

class TRows;

// The rules the program relies on when it reads a record: a positive whole
// ID of its own, text that is UTF-8, an inspection date the overview can
// read. Fed the register's records one by one, in the order of
// SelectAllFieldsSql().
class TRecordCheck
{
public:
    // A record without an inspection date stops the overview, but the
    // program's own grid can store one: a backup holding it is the user's.
    enum class EmptyDate { Problem, Allowed };
    // `dates`: the register's own date format, as the program reads it.
    explicit TRecordCheck(const TFormatSettings &dates, EmptyDate emptyDate = EmptyDate::Problem)
        : m_dates(dates)
        , m_emptyDate(emptyDate)
    {
    }

    // The problems of the record `rows` stands on, one line each, naming the
    // record, the field and the value.
    QStringList Problems(const TRows &rows);
    // The whole-number IDs of the records seen so far.
    const QSet<qint64> &Ids() const { return m_ids; }

private:
    TFormatSettings m_dates;
    EmptyDate m_emptyDate;
    QSet<qint64> m_ids;
};

// A value fit for one line on a terminal: control characters replaced.
QString ShownOnTerminal(const QString &text);
