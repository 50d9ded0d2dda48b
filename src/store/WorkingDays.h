// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>

// Czech public holidays and working days.

// Easter Sunday of the Gregorian calendar.
QDate EasterSunday(int year);
bool IsCzechPublicHoliday(const QDate &date);
// Neither a weekend nor a public holiday.
bool IsWorkingDay(const QDate &date);
// The `days`-th working day after `date` (`date` itself never counts).
QDate AddWorkingDays(const QDate &date, int days);
// By when the authority must hear of a danger found on `found`: ten
// working days on.
QDate DangerNoticeDeadline(const QDate &found);
