// SPDX-License-Identifier: GPL-3.0-or-later
#include "DueBand.h"

int DueBand(const TDateTime &inspected, const TDateTime &today)
{
    for (int months : {12, 11, 10}) {
        if (today >= IncMonth(inspected, months))
            return months;
    }
    return 0;
}
