// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateText.h"

// How many months since the inspection date `inspected` make the customer
// due on `today`: 12, 11 or 10 (on or after the date plus that many months),
// or 0 when not yet due. A list reads today once, so that a walk across
// midnight still judges every record on the same day.
int DueBand(const TDateTime &inspected, const TDateTime &today);
