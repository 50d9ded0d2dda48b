// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommandLine.h"

// The commands of vorbany-admin, as the table in CommandTable.cpp runs them.
// Each returns the exit status and throws Failure (or a store Exception) to
// end with one line on stderr.
int Create(const TArguments &args);
int Import(const TArguments &args);
int Export(const TArguments &args);
int Due(const TArguments &args);
int Remind(const TArguments &args);
int Backup(const TArguments &args);
int Restore(const TArguments &args);
int Check(const TArguments &args);
int Sweep(const TArguments &args);
int WriteReport(const TArguments &args); // "report"
int RecordVisit(const TArguments &args); // "visit"
// The options of "visit", from the one table that maps each to the field
// of the visit it fills (Visit.cpp).
QList<TOption> VisitOptions();
int Book(const TArguments &args);
int Round(const TArguments &args);
