// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateEdit>

// The date picker: a date in the short date format of the regional
// settings, with a drop-down month calendar. It is one stop in the tab
// order; the day, month and year are reached with the arrow keys or by
// typing, not with Tab.
class TDateTimePicker : public QDateEdit
{
    Q_OBJECT

public:
    explicit TDateTimePicker(QWidget *parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};
