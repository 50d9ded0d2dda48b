// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The written report of one visit, as the decree on flues wants it handed to
// the customer, and the notice to the authority when a defect endangers
// health, life or property. Plain texts in, paper or a PDF out: whoever
// fills it (the customer card, vorbany-admin) reads the register itself.

#include <QDate>
#include <QList>
#include <QString>

class QPagedPaintDevice;
class TFlueRegister;
struct TVisit;

struct TReportSweep
{
    QString name; // a person or a company
    QString address, ico, phone;
    QString licence; // the trade licence or the sweep's qualification
};

struct TReportAppliance
{
    QString kind, type;
    QString power; // in kW: a bare number gets the unit
    QString fuel, place;
};

enum class TConclusion {
    Unstated,
    Fit,            // "vyhovuje"
    FitAfterRemedy, // "vyhovuje po odstranění nedostatků"
    Unfit,          // "nevyhovuje"
};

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
};

QString ConclusionText(TConclusion conclusion);

// The report of a stored visit: the sweep, the visit's rows and the flues
// they name as the register holds them now, each flue's next check by the
// decree's intervals from the history up to the visit. The client's name
// and address come from the caller (the customer's record, or nothing for
// a customer no longer in the register); the building is the flues' own
// address, else the client's.
TVisitReport VisitReportOf(TFlueRegister &flues, const TVisit &visit, const QString &clientName,
                           const QString &clientAddress);

// Whether the visit needs the notice to the authority.
bool NeedsNotice(const TVisitReport &report);

// Which copies of the report to make. The notice, when needed, follows
// them once: it goes to the authority.
enum class TReportCopies {
    Both,     // the customer's, then the sweep's, each marked as such
    Customer, // the customer's alone
};

// The report on the device's pages, A4 portrait: each copy begins on a new
// page, a flue's block is kept on one page when it fits on one, and every
// page carries the report's number, the copy and its page number. Throws
// Exception when the device cannot be painted on.
void PrintVisitReport(QPagedPaintDevice &device, const TVisitReport &report,
                      TReportCopies copies = TReportCopies::Both);

// The same as a PDF in memory.
QByteArray VisitReportPdf(const TVisitReport &report, TReportCopies copies = TReportCopies::Both);

enum class TExisting { Keep, Replace };

// The PDF written under a temporary name beside `path` and renamed into
// place whole. Keep fails, naming the file, when anything is at `path`
// already; Replace swaps the old file for the new in one step. Throws
// Exception naming the file and the reason on failure, leaving any old
// file as it was.
void SaveVisitReportPdf(const QString &path, const TVisitReport &report, TExisting existing = TExisting::Keep,
                        TReportCopies copies = TReportCopies::Both);
