// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardReport.h"

#include "Errors.h"

using namespace Qt::StringLiterals;

void PrintCardReport(QWidget *, const CardReportData &)
{
    throw Exception(u"Tisk zprávy zatím není k dispozici"_s);
}

void SaveCardReportPdf(const QString &, const CardReportData &)
{
    throw Exception(u"Tisk zprávy zatím není k dispozici"_s);
}
