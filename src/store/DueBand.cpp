// SPDX-License-Identifier: GPL-3.0-or-later
#include "DueBand.h"

#include "DateText.h"
#include "Fields.h"

int DueBand(const TField &inspected)
{
    for (int months : {12, 11, 10}) {
        if (Date() >= IncMonth(inspected.AsDateTime(), months))
            return months;
    }
    return 0;
}
