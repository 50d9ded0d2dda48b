// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

#include <optional>

class QWidget;
class TADOTable;

// The customers the overview lists, on paper for the day's round, by
// address. The table's current record stays where the user left it.

// Whom the list is for: those due on `day` (today when invalid), of `town`
// alone unless it is empty. Customers with flues are judged by the decree,
// the others by the yearly rule.
struct TDueListChoice
{
    QDate day;
    QString town;
};

// Asks for the day and the town (one of the register's towns, or all);
// std::nullopt when the user cancels.
std::optional<TDueListChoice> AskDueListChoice(TADOTable &table, QWidget *parent);

// Asks for a printer, then prints a page per step behind a progress dialog
// the user may cancel (the printing is then aborted).
void PrintDueList(TADOTable &table, const TDueListChoice &choice, QWidget *parent);
// Writes the list to `path` whole, or leaves what was there (a failure, or
// the user cancelling in the progress dialog).
void SaveDueListPdf(TADOTable &table, const TDueListChoice &choice, const QString &path, QWidget *parent);
