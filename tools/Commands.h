// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// The commands of vorbany-admin. Each takes the arguments after its name,
// returns the exit status and throws Failure (or a store Exception) to end
// with one line on stderr.
int Create(const QStringList &args);
int Import(const QStringList &args);
int Export(const QStringList &args);
int Due(const QStringList &args);
int Remind(const QStringList &args);
int Backup(const QStringList &args);
int Restore(const QStringList &args);
int Check(const QStringList &args);
int Sweep(const QStringList &args);
int WriteReport(const QStringList &args); // "report"
