// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardReport.h"

#include "Errors.h"
#include "FlueStore.h"
#include "VisitReport.h"

#include <QPrintDialog>
#include <QPrinter>

using namespace Qt::StringLiterals;

namespace {

// Builds the written report of one visit from the flue register, then prints it or saves it as
// PDF; both ways go through ReportOf, which throws when there is no register.
TVisitReport ReportOf(const CardReportData &data)
{
    if (!data.flues)
        throw EDatabaseError(u"Tento registr zprávy o kontrolách nevede"_s);
    return data.flues->Report(data.visit);
}

} // namespace

void PrintCardReport(QWidget *parent, const CardReportData &data)
{
    // The report lays out its own pages, A4 portrait.
    const TVisitReport report = ReportOf(data);
    // The report is already built here, so a failure to build it comes before the user is asked
    // for a printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(u"Zpráva o kontrole spalinové cesty "_s + report.number);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintVisitReport(printer, report);
}

void SaveCardReportPdf(const QString &path, const CardReportData &data)
{
    SaveVisitReportPdf(path, ReportOf(data), TExisting::Replace);
}
