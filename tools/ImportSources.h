// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files import reads: a CSV file, the "Vorbany" table of an Access file,
// or a register. Each reader only finds the records and hands them to an
// Intake, so what becomes of them is the same whichever file they come from.

#include "Source.h"

#include <QtGlobal>

class Intake;

// How the source is to be read.
struct SourceKind
{
    bool native = false; // a register file
    bool access = false;
    TextForm form;
};

SourceKind KindOf(SourceFile &input);

// Hands every record to `intake`; the number taken.
qint64 ReadSource(SourceFile &input, const SourceKind &kind, Intake &intake);
