// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateTimePicker.h"

#include "DateText.h"

TDateTimePicker::TDateTimePicker(QWidget *parent)
    : QDateEdit(parent)
{
    // The range stays Qt's own, 14.9.1752 to 31.12.9999: every Gregorian
    // date its calendar can show, all of which the store writes.
    setDisplayFormat(QtDateFormat());
    setCalendarPopup(true);
}

bool TDateTimePicker::focusNextPrevChild(bool next)
{
    // QDateTimeEdit walks its sections first.
    return QWidget::focusNextPrevChild(next);
}
