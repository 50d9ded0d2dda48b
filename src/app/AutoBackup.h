// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

class QThread;

// Starts the day's backup off the GUI thread; reports a failure on standard
// error. The caller waits for the thread before the program ends.
QThread *StartDailyBackup(const QString &registerPath, QDate today);
