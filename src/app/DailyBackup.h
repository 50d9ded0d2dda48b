// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QThread;

// The copies the program keeps of a register by itself: one a day at most,
// in a folder of its own under the user's data folder.

// The folder for the backups of the register file `registerPath`, under
// `dataHome`/vorbany/backups: named after the register and a digest of its
// full path, so that two registers of the same name keep apart.
QString BackupFolderFor(const QString &registerPath, const QString &dataHome);

// $XDG_DATA_HOME, or ~/.local/share when it is unset or relative.
QString DataHome();

// Makes today's copy of the register unless the folder has one, then keeps
// the last 7 daily, 4 weekly and 12 monthly copies and removes the others.
// Returns the copy made, or an empty string when there was one already.
// Throws Exception with the reason; a copy that failed leaves nothing.
QString MakeDailyBackup(const QString &registerPath, const QString &folder, QDate today);

// The copies in `folder` that the rotation keeps, newest first, and removes
// the rest; `base` is the register's file name without its suffix. A copy
// dated after `today` counts as made today, behind today's own copy. A
// temporary file of a copy whose time is more than a day from `now` was left
// by a copy that never ended, and goes. A copy or a file that cannot be
// removed is reported on standard error.
QStringList RotateBackups(const QString &folder, const QString &base, QDate today, const QDateTime &now);

// Starts the day's backup off the GUI thread; reports a failure on standard
// error. The caller waits for the thread before the program ends.
QThread *StartDailyBackup(const QString &registerPath, QDate today);
