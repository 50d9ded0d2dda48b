/*
 * A date box in the format QtDateFormat() gives, with a popup calendar, that Tab leaves in one
 * step.
 */
#include "DateTimePicker.h"

#include "DateText.h"

TDateTimePicker::TDateTimePicker(QWidget *parent)
    : QDateEdit(parent)
{
    setDisplayFormat(QtDateFormat());
    setCalendarPopup(true);
}

bool TDateTimePicker::focusNextPrevChild(bool next)
{
    // QDateTimeEdit walks its sections first.
    return QWidget::focusNextPrevChild(next);
}
