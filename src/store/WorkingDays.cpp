// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkingDays.h"

// Runs on integer division throughout, so the steps cannot be reordered or merged freely; each
// remainder feeds the next.
QDate EasterSunday(int year)
{
    // The anonymous Gregorian algorithm (Meeus/Jones/Butcher).
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    // For 2024, h is 4, l is 5 and m is 0: 123 / 31 gives month 3 and 123 % 31 + 1 gives day 31,
    // so Easter is 31 March.
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

bool IsCzechPublicHoliday(const QDate &date)
{
    if (!date.isValid())
        return false;
    static constexpr int Fixed[][2]
        = {{1, 1}, {5, 1}, {5, 8}, {7, 5}, {7, 6}, {9, 28}, {10, 28}, {11, 17}, {12, 24}, {12, 25}, {12, 26}};
    for (const auto &[month, day] : Fixed) {
        if (date.month() == month && date.day() == day)
            return true;
    }
    const QDate easter = EasterSunday(date.year());
    // Good Friday and Easter Monday: 29 March and 1 April in 2024.
    return date == easter.addDays(-2) || date == easter.addDays(1);
}

bool IsWorkingDay(const QDate &date)
{
    return date.isValid() && date.dayOfWeek() <= 5 && !IsCzechPublicHoliday(date);
}

QDate AddWorkingDays(const QDate &date, int days)
{
    QDate day = date;
    // Zero or negative days give `date` back, even on a weekend; an invalid date ends the loop.
    while (days > 0 && day.isValid()) {
        day = day.addDays(1);
        if (IsWorkingDay(day))
            --days;
    }
    return day;
}

QDate DangerNoticeDeadline(const QDate &found)
{
    return AddWorkingDays(found, 10);
}
