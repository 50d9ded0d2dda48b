// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FlueData.h"

#include <QList>
#include <QString>

class QWidget;
class TFlueRegister;
struct TVisitReport;

// What the card knows of one visit, for its written report.
struct CardReportData
{
    TFlueRegister *flues = nullptr; // the sweep's details; none: left blank
    QString customerName;
    QString customerAddress;
    QList<TFlue> customerFlues;
    QList<TFlueCheck> history;
    TVisit visit;
};

// The report's texts: the flues as they are now, the next check as the
// visit left it.
TVisitReport CardVisitReport(const CardReportData &data);

// The visit's report, and the notice to the authority where it found a
// danger: through the print dialog over `parent`, or whole into `path`.
void PrintCardReport(QWidget *parent, const CardReportData &data);
void SaveCardReportPdf(const QString &path, const CardReportData &data);
