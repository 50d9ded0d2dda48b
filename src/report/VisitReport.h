// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The written report of one visit, as the decree on flues wants it handed to
// the customer, and the notice to the authority when a defect endangers
// health, life or property. The report's content in (IssuedReport.h), paper
// or a PDF out.

#include "IssuedReport.h"

#include <QByteArray>
#include <QString>

class QPagedPaintDevice;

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
