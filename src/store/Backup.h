// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

// Copies the register file `source` into `target`, an empty file made for
// it, as the register stood at one moment: through the engine's online
// backup, so that other programs may go on writing meanwhile and the copy is
// never torn. The copy is in rollback-journal mode, whatever mode the
// register is in. Throws EOleException with the engine's message; `target`
// is then the caller's to remove.
void BackupRegisterFile(const QString &source, const QString &target, int busyTimeoutMs = 3000);

// Told the pages copied and the pages in all, before each step of a copy
// and once at its end; false stops the copy.
using TCopyProgress = std::function<bool(qint64 done, qint64 total)>;

// The same, a number of pages at a time, telling `progress` between steps.
// False when `progress` stopped it: `target` then holds part of a copy and
// is the caller's to remove.
bool BackupRegisterFile(const QString &source, const QString &target, const TCopyProgress &progress,
                        int busyTimeoutMs = 3000);
