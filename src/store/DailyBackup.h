// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Backup.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace Fs {
class NewFile;
}

// The copies kept of a register by themselves: one a day at most, in a
// folder of its own under the user's data folder. The program makes them
// when it opens a register file, vorbany-admin's `backup --daily` from cron;
// both into the same folder, by the same rotation.

// The folder for the backups of the register `registerName` (a file's path
// or a server's URI), under `dataHome`/vorbany/backups: named after the
// register and a digest of its full path (a server's URI without its
// password), so that two registers of the same name keep apart.
QString BackupFolderFor(const QString &registerName, const QString &dataHome);

// The name the copies of `registerName` start with: a file's name without
// its suffix, "Vorbany" for a register on a server.
QString BackupBaseName(const QString &registerName);

// The name of the day's copy in the folder.
QString DailyBackupName(const QString &base, QDate day);

// Writes the copy into the file made for it; throws with the reason.
using TCopyWriter = std::function<void(const Fs::NewFile &copy)>;

// Makes today's copy of the register file unless the folder has one (a
// close's included), then
// keeps the last 7 daily, 4 weekly and 12 monthly copies and removes the
// others. Returns the copy made, or an empty string when there was one
// already. Throws Exception with the reason; a copy that failed leaves
// nothing. `progress` hears of the copy as it goes and may stop it: a copy
// stopped leaves nothing either, no rotation runs, and the return is empty.
QString MakeDailyBackup(const QString &registerPath, const QString &folder, QDate today,
                        const TCopyProgress &progress = {});
// The same for copies named `base` that `write` makes (a server's records
// read into a register file).
QString MakeDailyBackup(const QString &base, const QString &folder, QDate today, const TCopyWriter &write);

// The copy made when the program closes after the register changed, named
// by the moment (NAME-YYYY-MM-DD-HHMMSS.mdb), beside the start's: the day's
// work then has a copy at its end too. Then the rotation as above. Throws
// Exception with the reason; a copy that failed leaves nothing. A copy that
// `progress` stops leaves nothing, runs no rotation and returns empty.
QString MakeClosingBackup(const QString &registerPath, const QString &folder, const QDateTime &now,
                          const TCopyProgress &progress = {});
QString ClosingBackupName(const QString &base, const QDateTime &when);

// The copies in `folder` that the rotation keeps, newest first, and removes
// the rest; `base` is the register's file name without its suffix. A day
// is kept by its newest copy (its last close's, else its start's); today
// keeps its start's as well. A copy dated after `today` counts as made
// today, behind today's own copies. A
// temporary file of a copy whose time is more than a day from `now` was left
// by a copy that never ended, and goes. A copy or a file that cannot be
// removed is reported on standard error.
QStringList RotateBackups(const QString &folder, const QString &base, QDate today, const QDateTime &now);
