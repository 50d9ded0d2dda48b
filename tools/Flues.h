// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands' side of flues, appliances and visits.

#include "FlueStore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TADOTable;
struct TDueCustomer;

// `due --flues`: what falls due within `withinDays` of today (or is past),
// flue by flue, from the register `file`; `skipped` counts the customers
// whose inspection date could not be read (each named on stderr). For the
// list on paper as for the text and CSV lines.
QList<TFlueRegister::TDueItem> DueFlues(const QString &file, int withinDays, int &skipped);

// "Komín 1 – kuchyň: kontrola do 17.6.2027", an item in the customer's
// words (a customer without flues: the task and date alone).
QString FlueDueLine(const TFlueRegister::TDueItem &item);

// Fills in from the register's records what a list or a message names of
// each customer with flues due: `customer` gives the record to fill for an
// ID, or nullptr for a customer not wanted.
void ReadFlueCustomers(TADOTable &table, const std::function<TDueCustomer *(qint64 id)> &customer);

// `due --flues` in the text or CSV format; returns the exit status.
int PrintDueFlues(const QString &file, int withinDays, bool csv);

// `export --visits OUT REGISTER`: every "Kontroly" row as CSV.
int ExportVisits(const QString &source, const QString &target, bool excel);
