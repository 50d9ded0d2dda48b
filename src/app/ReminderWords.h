// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>

// `vorbany-admin remind` speaks English on its lines, as a script wants it;
// the reminders' window shows them in the user's words. The reading lives
// here, apart from the window, so that the tool's words and their Czech
// stand side by side.
namespace ReminderWords {

// How a customer of the dry run is to be reminded.
QString HowWords(const QString &status, const QString &why);
// What became of a customer in the run.
QString OutcomeWords(const QString &status, const QString &why);
// The run's outcomes counted by their status, as one sentence.
QString Summary(const QMap<QString, int> &counts);
// A message as the tool shows it, its header names in Czech.
QString CzechHeaders(const QString &message);

// What the tool said on standard error, its notes left out (a register
// writing its dates otherwise than this system is no failure), and its
// lines about unconfirmed reminders, which Unconfirmed() tells.
QString ToolErrors(const QString &errors);
// The customers whose e-mail went out, or may have, and is recorded as
// sent without the register having confirmed it (the tool's lines
// "unconfirmed: NAME (ID n) <ADDRESS>: ..."), one sentence each in the
// user's words; empty when there are none.
QString Unconfirmed(const QString &errors);
// The due walk names each record whose inspection date it cannot read and
// goes on with the others (status 1): those customers are left out, the run
// itself did not fail.
bool OnlyRecordsPassedOver(const QString &errors);

} // namespace ReminderWords
