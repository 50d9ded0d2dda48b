// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class TField;

// How many months since the inspection date in `inspected` make the
// customer due today: 12, 11 or 10 (on or after the date plus that many
// months), or 0 when not yet due. Today is read from the clock for each
// test; a date that cannot be read throws the conversion error.
int DueBand(const TField &inspected);
