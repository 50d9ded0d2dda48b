// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateText.h"
#include "DueList.h"
#include "FlueData.h"
#include "FlueStore.h"
#include "ReminderLog.h"

#include <QList>
#include <QString>

#include <utility>

// What `remind` says to a customer beyond the template's words (Mail.h):
// how urgent it is, the dates as a customer reads them, and the whole text
// for the flues, which no template covers.

// A customer to remind: of the inspection date by the yearly rule, or of
// the flues' tasks in `flues`, each with its row in the log.
struct TReminder
{
    TDueCustomer customer;
    QList<TFlueRegister::TDueItem> flues;
    QList<TReminded> reminded;
};

// How urgent it is, in the customer's words.
QString CustomerBand(const TDueCustomer &customer);

// A stored date as a customer reads it, "20.10.2025", and the day a year on.
std::pair<QString, QString> CustomerDates(const TDueCustomer &customer, const TFormatSettings &dates);

// A flue's task and due date as the log keeps them; a task never done has
// no date, so that it is not reminded of again each day.
QString FlueTaskKey(const TFlueRegister::TDueItem &item);

// The flues' lines for the output, "; " between them; empty for the yearly
// rule.
QString FlueWhat(const TReminder &reminder);

// The text of a reminder of flues' tasks, signed by the sweep; `booked`, the
// customer's next booked visit as BookedText has it, is said when there
// is one.
QString FlueBody(const TReminder &reminder, const TSweep &sweep, const QString &booked = {});

// A booked visit's time as a customer reads it: "18. 12. 2026 v 8:00".
QString BookedText(const QDateTime &start);
