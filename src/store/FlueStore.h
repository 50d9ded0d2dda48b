// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateText.h"
#include "Errors.h"
#include "FlueData.h"
#include "FlueRules.h"
#include "IssuedReport.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TADOConnection;
class TADOTable;
class TEngine;

// A visit the register's rules refuse; nothing of it is stored. Message()
// is the Czech text for the window; a tool words the reason in its own
// language from Reason() and Detail().
class EVisitRefused : public EDatabaseError
{
public:
    enum class TReason {
        NoDate,
        FutureDate,             // detail: date
        UnknownCustomer,        // customerId
        NoFlue,
        ForeignFlue,            // flueId, customerId
        FlueOutOfService,       // flueId
        FlueTwice,              // flueId
        NoTaskOrVerdict,        // flueId
        SecondOnTheDay,         // customerId, date, number: the report issued that day
        UnknownReport,          // customerId, number: the report a correction names
        AlreadyReplaced,        // number, replacedBy
    };
    struct TDetail
    {
        qint64 customerId = 0;
        qint64 flueId = 0;
        QDate date{};
        QString number{};
        QString replacedBy{};
    };
    EVisitRefused(TReason reason, const TDetail &detail);
    TReason Reason() const { return m_reason; }
    const TDetail &Detail() const { return m_detail; }

private:
    TReason m_reason;
    TDetail m_detail;
};

// The sweep, the flues, their appliances and the visits of a register, in
// the tables beside the register table. Nothing here touches those tables
// when a register is opened: they are made by the first write that needs
// them, and reading a register without them gives empty results. A table
// another program made with only the documented columns is used as it is.
// Every write is one transaction; a failure leaves the register as it was.
// Failures are EOleException with the engine's message, or EDatabaseError
// with a Czech text for the user.
class TFlueRegister
{
public:
    // For the tools: the engine alone.
    explicit TFlueRegister(TEngine &engine);
    // For the program: every write checks first that the file is still the
    // one opened, as the register table's writes do.
    explicit TFlueRegister(TADOConnection &connection);

    TEngine &Engine() const { return m_engine; }

    // Empty when none is on record.
    TSweep Sweep();
    void SaveSweep(const TSweep &sweep);

    // The customer's flues in the order they were added, each with its
    // appliances and the customer's inspection date.
    QList<TFlue> Flues(qint64 customerId);
    // Stores a new flue with its appliances; returns its ID (also set in
    // `flue`, with the appliances' IDs).
    qint64 AddFlue(TFlue &flue);
    // Stores the flue's fields and replaces its appliances by `flue`'s.
    void ChangeFlue(TFlue &flue);
    // Flues are never deleted: their visits name them.
    void PutOutOfService(qint64 flueId);

    // The customer's name and address in the register table; std::nullopt
    // for a customer no longer there (whose flues and visits stay).
    struct TClient
    {
        QString name;
        QString address;
    };
    std::optional<TClient> Client(qint64 customerId);

    // Every visit of the customer, newest first; each holds its flues' rows
    // and the report that replaced it, if any.
    QList<TVisit> Visits(qint64 customerId);
    // Every row of the customer on `date`; std::nullopt when none.
    std::optional<TVisit> Visit(qint64 customerId, const QDate &date);
    // The customer's latest visit; a report since corrected gives way to
    // its correction. std::nullopt when none.
    std::optional<TVisit> LatestVisit(qint64 customerId);
    // Every row of the customer, newest first (for the next due dates).
    QList<TFlueCheck> History(qint64 customerId);

    // The report number the next visit of `year` would get, "RRRR/NNNN",
    // for display only: the number is taken when the visit is stored.
    QString PeekReportNumber(int year);

    // Stores the visit in one transaction: its rows in "Kontroly" under the
    // next report number of the visit's year, what its report says in
    // "Vydané zprávy", and the customer's inspection date, issue date,
    // report number, flues in service, flues checked and flues that passed
    // in the register table. Returns the report number (also set in `visit`
    // and its rows).
    // `visit.replaces` makes it a correction of that issued report of the
    // customer: the old report's row in "Vydané zprávy" is marked as
    // replaced by the new number. A report already replaced is not
    // corrected again (its correction is).
    // The rules, each refused with EVisitRefused: a date not after today;
    // a customer in the register; each flue the customer's own, in service
    // (or on the report corrected) and once; a task and a verdict for each;
    // one report a customer a day, except a correction.
    // Nothing is stored when anything fails.
    QString StoreVisit(TVisit &visit);
    // The same for the program's open grid: settles a pending record first
    // (nothing is stored when that is refused), writes through the table's
    // engine and shows the customer's new values in the grid at once.
    static QString StoreVisit(TADOTable &table, TVisit &visit);

    // The visit's report as it was issued, kept when it was stored, with
    // the report that replaced it since. A visit stored without it (before
    // reports were kept, or by another program) is described by the
    // register's data of today, and the report says so.
    TVisitReport Report(const TVisit &visit);

    // Every "Kontroly" row, customer by customer, oldest first.
    void WalkChecks(const std::function<void(const TFlueCheck &)> &visit);

    // One task of one flue that falls due, or a customer without flues
    // judged by the register's yearly inspection date.
    struct TDueItem
    {
        qint64 customerId = 0;
        QString customerName;
        qint64 flueId = 0; // 0: a customer without any flue on record
        QString flueLabel;
        enum class TWhat { Cleaning, Check, Inspection } what = TWhat::Check;
        TDueDate due;
        // A customer without flues whose inspection date cannot be read:
        // the reason, and no date.
        QString error;
    };
    // Every flue in service whose next cleaning or check falls on or before
    // `until` (past ones included; a flue with no visit on record counted
    // from its customer's inspection date where that reads), and every customer without a flue on
    // record who is due by the yearly rule on `today` (their inspection date
    // plus 12 months on or before `until`). In the register's order,
    // flues in their order within a customer. Reads one state of the
    // register; linear in its size.
    void WalkDue(const QDate &today, const QDate &until, const std::function<void(const TDueItem &)> &item);

    // Whether the register has the flue tables at all.
    bool HasFlueTables();
    // Makes the flue tables and their indexes where missing, inside the
    // caller's write transaction: for a register being made with records.
    static void MakeTables(TEngine &engine);

private:
    TEngine &m_engine;
    TADOConnection *m_connection = nullptr;
};

// "pravidelná kontrola" and the like for a due item's task, as lists show it.
QString DueWhatText(TFlueRegister::TDueItem::TWhat what);
