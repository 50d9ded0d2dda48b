// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the written report of a visit says: one set of plain texts and dates
// that the paper is made from, whether it was just built from the register
// or read back from what was kept when the report was issued. An issued
// report is evidence: it is printed again as it was handed over, whatever
// the register holds today.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

class TFlueRegister;
struct TVisit;

struct TReportSweep
{
    QString name; // a person or a company
    QString address, ico, phone;
    QString licence; // the trade licence or the sweep's qualification

    friend bool operator==(const TReportSweep &, const TReportSweep &) = default;
};

struct TReportAppliance
{
    QString kind, type;
    QString power; // in kW: a bare number gets the unit
    QString fuel, place;

    friend bool operator==(const TReportAppliance &, const TReportAppliance &) = default;
};

enum class TConclusion {
    Unstated,
    Fit,            // "vyhovuje"
    FitAfterRemedy, // "vyhovuje po odstranění nedostatků"
    Unfit,          // "nevyhovuje"
};

QString ConclusionText(TConclusion conclusion);

struct TReportFlue
{
    QString designation;     // how the customer knows it: "komín K1 – obývací pokoj"
    QString construction;    // "Provedení"
    QString liner;           // "Vložka"
    QString diameter;        // of the liner, in mm: a bare number gets the unit
    QString effectiveHeight; // in m: a bare number gets the unit
    QString fluePipe;        // "Kouřovod"
    QString revisionReport;  // its number; empty: not shown to the sweep
    QList<TReportAppliance> appliances;
    QString task; // what was done: "čištění a kontrola"
    QString defectsRemoved;
    QString defectsLeft;
    QDate remedyDeadline; // for the defects left
    // A defect left directly endangers health, life or property: the sweep
    // must tell the authority.
    bool danger = false;
    TConclusion conclusion = TConclusion::Unstated;
    QString recommendations;
    QDate nextCheck; // the latest date for this flue; null when unknown

    friend bool operator==(const TReportFlue &, const TReportFlue &) = default;
};

struct TVisitReport
{
    QString number;   // "RRRR/NNNN"
    QString replaces; // the number this one corrects; empty if none
    TReportSweep sweep;
    QString clientName, clientAddress;
    QString building; // the building's address
    QDate date;       // of the visit
    QDate issued;     // of the report; null: the visit's date
    QString place;    // where the report is signed; empty leaves a blank
    QList<TReportFlue> flues;
    QDate nextCheck; // the latest date of the next check; null when unknown
    // The notice to the authority: to whom, and by when it must be sent;
    // a null date: ten working days after the visit, holidays not counted.
    QString authority;
    QDate noticeDeadline;

    // Not what was issued but what became of it since, for a copy printed
    // again: the report that replaced it, and whether its content was not
    // kept and today's data of the register stand in for it.
    QString replacedBy;
    bool fromTodaysData = false;

    friend bool operator==(const TVisitReport &, const TVisitReport &) = default;
};

// The report of a stored visit built from the register as it is now: the
// sweep, the visit's rows and the flues they name, each flue's next check
// by the decree's intervals from the history up to the visit. The client's
// name and address come from the caller (the customer's record, or nothing
// for a customer no longer in the register); the building is the flues' own
// address, else the client's.
TVisitReport VisitReportOf(TFlueRegister &flues, const TVisit &visit, const QString &clientName,
                           const QString &clientAddress);

// The issued content as kept in "Vydané zprávy": a JSON object holding
// everything the paper shows. What became of the report since is left out.
QByteArray ReportContentJson(const TVisitReport &report);
// The content read back. Throws EDatabaseError naming `number` when the
// text is not such an object.
TVisitReport ReportContentFromJson(const QByteArray &json, const QString &number);
