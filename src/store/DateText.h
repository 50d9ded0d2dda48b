// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <functional>

// A calendar date with a time of day; no time zone, as dates are kept as text.
struct TDateTime
{
    QDate date;
    QTime time{0, 0};

    friend bool operator==(const TDateTime &a, const TDateTime &b) { return a.date == b.date && a.time == b.time; }
    friend bool operator<(const TDateTime &a, const TDateTime &b)
    {
        return a.date != b.date ? a.date < b.date : a.time < b.time;
    }
    friend bool operator>(const TDateTime &a, const TDateTime &b) { return b < a; }
    friend bool operator<=(const TDateTime &a, const TDateTime &b) { return !(b < a); }
    friend bool operator>=(const TDateTime &a, const TDateTime &b) { return !(a < b); }
};

// The regional settings for dates and times, in the C library's strftime
// notation as nl_langinfo() gives them for LC_TIME.
struct TFormatSettings
{
    QString ShortDateFormat; // D_FMT, e.g. "%-d.%-m.%Y" (Czech), "%m/%d/%Y" (US)
    QString LongTimeFormat;  // T_FMT, e.g. "%H:%M:%S", "%r"
    QString TimeAMString;    // AM_STR, may be empty
    QString TimePMString;    // PM_STR, may be empty

    // The settings of the process's current LC_TIME locale.
    static TFormatSettings FromLocale();
};

// Process-wide settings, read from LC_TIME on first use.
const TFormatSettings &FormatSettings();
void SetFormatSettings(const TFormatSettings &settings);

// Short date; a space and the long time follow only when hours, minutes or
// seconds are not all zero. The year is always written with four digits.
QString DateTimeToStr(const TDateTime &value, const TFormatSettings &settings = FormatSettings());
QString DateToStr(const TDateTime &value, const TFormatSettings &settings = FormatSettings());

// Parses what DateTimeToStr writes (and the usual variations a user types).
// Throws EConvertError "'<text>' is not a valid date and time".
TDateTime StrToDateTime(const QString &text, const TFormatSettings &settings = FormatSettings());

// The same day `months` months on, clamped to that month's last day; the
// time of day is kept. Throws EConvertError "Invalid argument to date encode"
// outside the years 1..9999.
TDateTime IncMonth(const TDateTime &value, int months = 1);

// The local clock: Now() with its time of day, Date() at midnight.
TDateTime Now();
TDateTime Date();

// Tests stand on any day by replacing the clock; an empty function restores
// the system clock.
void SetClock(std::function<QDateTime()> clock);

// Whether a short date pattern (strftime notation) writes a day, a month
// and a year, and no time of day.
bool IsDatePattern(const QString &pattern);

// The short date as a Qt display format ("d.M.yyyy"), for date pickers.
QString QtDateFormat(const TFormatSettings &settings = FormatSettings());
