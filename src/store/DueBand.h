// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateText.h"

class TField;

// How many months since the inspection date `inspected` make the customer
// due on `today`: 12, 11 or 10 (on or after the date plus that many months),
// or 0 when not yet due. A list reads today once, so that a walk across
// midnight still judges every record on the same day.
int DueBand(const TDateTime &inspected, const TDateTime &today);

// The same for the date in the field, on today read from the clock; a date
// that cannot be read throws the conversion error. The main window's
// overview still asks this way.
int DueBand(const TField &inspected);
