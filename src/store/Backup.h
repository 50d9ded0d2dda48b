// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Copies the register file `source` into `target`, an empty file made for
// it, as the register stood at one moment: through the engine's online
// backup, so that other programs may go on writing meanwhile and the copy is
// never torn. The copy is in rollback-journal mode, whatever mode the
// register is in. Throws EOleException with the engine's message; `target`
// is then the caller's to remove.
void BackupRegisterFile(const QString &source, const QString &target, int busyTimeoutMs = 3000);
