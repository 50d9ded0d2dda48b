// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class TCheckedRow;
class TEngine;
namespace FlueRows {
struct TColumnSpec;
}

// The rules the program relies on in the tables it keeps beside "Vorbany":
// the settings, the sweep, the flues with their appliances and visits, the
// report counter, the issued reports and the reminder logs. Each table is
// read by the columns it has (another program may have made it with fewer);
// a table that is not there has nothing to check. A customer deleted from
// "Vorbany" keeps their flues, visits and reports on purpose: that is no
// fault.
class TTableCheck
{
public:
    using TProblem = std::function<void(const QString &line)>;
    // `customers`: the IDs in "Vorbany"; a finding about one of their rows
    // ends in "(customer ID N)", so that a window can go to the customer.
    // `today`: no visit is dated after it.
    TTableCheck(TEngine &engine, const QSet<qint64> &customers, const QDate &today, TProblem problem);

    // Reads every table once, calling `problem` for each finding, one line
    // naming the table, the row, the column and the value.
    void Run();

private:
    // Each row of `table`, by `order` when the table has that column; the
    // row's findings go out once `each` has looked it over.
    void walk(QStringView table, const QList<FlueRows::TColumnSpec> &columns, QStringView order,
              const std::function<void(TCheckedRow &)> &each);
    void collectReportNumbers();
    void checkSettings();
    void checkSweep();
    void checkFlues();
    void checkAppliances();
    void checkVisits();
    void checkIssuedReports();
    void checkCounter();
    void checkReminders();

    TEngine &m_engine;
    const QSet<qint64> &m_customers;
    QDate m_today;
    TProblem m_problem;

    // What a row of one table may name in another.
    QHash<qint64, qint64> m_flueCustomer;    // a flue's ID → its customer's (0: unreadable)
    QHash<QString, qint64> m_reportCustomer; // every report number on record → its customer (0: none known)
    QHash<int, qint64> m_highestSerial;      // year → the highest "RRRR/NNNN" issued in it
};
