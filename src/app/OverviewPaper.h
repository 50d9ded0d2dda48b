// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;
class TADOTable;

// The customers the overview lists, on paper for the day's round, by
// address. The table's current record stays where the user left it.

// Asks for a printer, then prints a page per step behind a progress dialog
// the user may cancel (the printing is then aborted).
void PrintDueList(TADOTable &table, QWidget *parent);
// Writes the list to `path` whole, or leaves what was there (a failure, or
// the user cancelling in the progress dialog).
void SaveDueListPdf(TADOTable &table, const QString &path, QWidget *parent);
