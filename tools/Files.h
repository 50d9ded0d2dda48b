// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files as the tool reads them: paths are plain file names (never SQLite
// URIs) and only regular files are taken as registers. The store's
// FileSystem.h has the helpers the program shares.

#include "FileSystem.h"

#include <QString>

// Fails unless `path` is missing or a regular file (symlinks followed): a
// FIFO would hang the engine and a device is no register. `what` names the
// file in the message ("the register").
void RequireRegularOrMissing(const QString &path, const QString &what);

// One check for the program and the tool; an empty name never gets this far
// (TArguments::Operands and the options refuse it as wrong usage).
using Fs::RequireNothingAt;
