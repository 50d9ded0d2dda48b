// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FlueData.h"

#include <QString>

class QWidget;
class TFlueRegister;

// The customer card's visit, for its written report.
struct CardReportData
{
    TFlueRegister *flues = nullptr;
    TVisit visit;
};

// The visit's report as it was issued, both copies, and the notice to the
// authority after them where the visit found a danger: through the print
// dialog over `parent`, or whole into `path` (replacing a file the user
// agreed to).
void PrintCardReport(QWidget *parent, const CardReportData &data);
void SaveCardReportPdf(const QString &path, const CardReportData &data);
