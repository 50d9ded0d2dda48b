// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateText.h"
#include "Errors.h"

#include <QtTest>

#include <clocale>
#include <limits>

// Readable failures for QCOMPARE on the register's date-time value.
char *toString(const TDateTime &value)
{
    // qstrdup is needed because the temporary byte array dies at the end of this statement. The
    // caller owns the copy and must free it with delete[].
    return qstrdup(QStringLiteral("%1 %2")
                       .arg(value.date.toString(Qt::ISODate), value.time.toString(u"HH:mm:ss.zzz"))
                       .toUtf8()
                       .constData());
}

namespace {

// glibc's LC_TIME values for the locales the register meets.
TFormatSettings settingsFor(const QString &locale)
{
    // The four strings are ShortDateFormat, LongTimeFormat, TimeAMString and TimePMString, in that
    // order. The dash in "%-d" drops the padding, so 5 March is written 5.3.2025.
    if (locale == u"cs")
        return {"%-d.%-m.%Y", "%H:%M:%S", "", ""};
    // "%r" is the 12-hour time. With both designators filled in, 14:05:09 is written 02:05:09 PM.
    if (locale == u"us")
        return {"%m/%d/%Y", "%r", "AM", "PM"};
    if (locale == u"de")
        return {"%d.%m.%Y", "%T", "", ""};
    // "%y" asks for two digits, yet the tables expect the year in full when writing: 03/15/2025,
    // not 03/15/25.
    if (locale == u"C")
        return {"%m/%d/%y", "%H:%M:%S", "AM", "PM"};
    // Designators alone don't make the clock 12-hour: "%T" still writes 14:05:09. They matter when
    // reading, where "2:05 pm" is accepted.
    if (locale == u"gb")
        return {"%d/%m/%y", "%T", "am", "pm"};
    if (locale == u"ko") // words between the parts of the time
        return {u"%Y년 %m월 %d일"_qs, u"%H시 %M분 %S초"_qs, u"오전"_qs, u"오후"_qs};
    // A mistyped locale in a table aborts the whole run here, instead of letting rows pass or fail
    // against empty settings.
    qFatal("unknown locale %s", qPrintable(locale));
}

// roundTrip and pickerFormatShowsTheSameText make rows for each of these, so a name added here
// also needs a branch in settingsFor, or qFatal ends the run.
const QStringList allLocales{"cs", "us", "de", "C", "gb", "ko"};

// Left-out time parts give a valid midnight, not a null QTime, so at(2025, 3, 15) is what a text
// with no time must read as.
TDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
{
    return {QDate(y, m, d), QTime(h, min, s, ms)};
}

// The message quotes the text exactly as it was passed in, untrimmed: a single space gives "' ' is
// not a valid date and time".
QString notADate(const QString &text)
{
    return QStringLiteral("'%1' is not a valid date and time").arg(text);
}

} // namespace

// The clock and the default format settings are process-wide state, so tests that replace them
// rely on init and cleanup, which Qt Test runs around every data row. Each _data slot fills the
// table for the slot of the same name.
class TestDateText : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writtenText_data();
    void writtenText();
    void roundTrip_data();
    void roundTrip();
    void reading_data();
    void reading();
    void notADateTime_data();
    void notADateTime();
    void incMonth_data();
    void incMonth();
    void incMonthPastTheCalendar_data();
    void incMonthPastTheCalendar();
    void pickerFormatShowsTheSameText_data();
    void pickerFormatShowsTheSameText();
    void clockIsReadEachTime();
    void systemClockRestored();
    void settingsFromLocale();
    void processSettingsAreTheDefault();
};

void TestDateText::init()
{
    // Two-digit years resolve against this day.
    SetClock([] { return QDateTime(QDate(2025, 6, 1), QTime(10, 30, 15)); });
}

// Runs after a failed row too. That matters because a failing QCOMPARE returns from the test at
// once and skips whatever resetting the test does at its own end.
void TestDateText::cleanup()
{
    // An empty function brings back the system clock, as systemClockRestored checks.
    SetClock({});
    SetFormatSettings(TFormatSettings::FromLocale());
}

void TestDateText::writtenText_data()
{
    // clang-format off
    QTest::addColumn<TFormatSettings>("settings");
    QTest::addColumn<TDateTime>("value");
    // DateTimeToStr must give this text and DateToStr the next column's, both from the same value.
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("dateOnly");

    const TDateTime afternoon = at(2025, 3, 15, 14, 5, 9);
    // Midnight is written as the date alone, so both columns hold the same text.
    QTest::newRow("cs date") << settingsFor("cs") << at(2025, 3, 15) << "15.3.2025" << "15.3.2025";
    QTest::newRow("cs date and time") << settingsFor("cs") << afternoon << "15.3.2025 14:05:09" << "15.3.2025";
    QTest::newRow("us date") << settingsFor("us") << at(2025, 3, 15) << "03/15/2025" << "03/15/2025";
    QTest::newRow("us afternoon") << settingsFor("us") << afternoon << "03/15/2025 02:05:09 PM" << "03/15/2025";
    // One second past midnight is enough for the time to appear. Hour 0 is written as 12 AM, while
    // noon in the next row is 12 PM.
    QTest::newRow("us just past midnight") << settingsFor("us") << at(2025, 3, 15, 0, 0, 1) << "03/15/2025 12:00:01 AM" << "03/15/2025";
    QTest::newRow("us noon") << settingsFor("us") << at(2025, 3, 15, 12) << "03/15/2025 12:00:00 PM" << "03/15/2025";
    QTest::newRow("de padded") << settingsFor("de") << at(2025, 1, 5, 9, 0, 0) << "05.01.2025 09:00:00" << "05.01.2025";
    QTest::newRow("C year in full") << settingsFor("C") << afternoon << "03/15/2025 14:05:09" << "03/15/2025";
    QTest::newRow("gb 24-hour") << settingsFor("gb") << afternoon << "15/03/2025 14:05:09" << "15/03/2025";
    // The year is padded to four digits. That keeps early years apart from short ones: 99 is
    // written 0099, whereas a bare "99" would be read through the fifty-year window.
    QTest::newRow("year below 1000") << settingsFor("cs") << at(999, 12, 31) << "31.12.0999" << "31.12.0999";
    // Whether a time is written depends on whole seconds, so half a second past midnight still
    // counts as midnight.
    QTest::newRow("milliseconds add nothing") << settingsFor("cs") << at(2025, 3, 15, 0, 0, 0, 500) << "15.3.2025" << "15.3.2025";
    // Milliseconds are cut off, not rounded: 1.999 seconds stays 01.
    QTest::newRow("milliseconds never written") << settingsFor("cs") << at(2025, 3, 15, 0, 0, 1, 999) << "15.3.2025 00:00:01" << "15.3.2025";

    // Less usual patterns.
    QTest::newRow("no seconds in format") << TFormatSettings{"%d.%m.%Y", "%H:%M", "", ""} << afternoon
                                          << "15.03.2025 14:05:09" << "15.03.2025";
    // Seconds are added even when the pattern lacks them, using the pattern's own separator:
    // "%H.%M" gives 14.05.09, not 14.05:09.
    QTest::newRow("no seconds, other separator") << TFormatSettings{"%d.%m.%Y", "%H.%M", "", ""} << afternoon
                                                 << "15.03.2025 14.05.09" << "15.03.2025";
    // Without designators a 12-hour text would be the same for 02:05 and 14:05, so the hour falls
    // back to 24-hour form.
    QTest::newRow("12-hour without AM/PM strings") << TFormatSettings{"%d.%m.%Y", "%r", "", ""} << afternoon
                                                   << "15.03.2025 14:05:09" << "15.03.2025";
    // One designator is not enough either; both must be present before the 12-hour form is used.
    QTest::newRow("12-hour with only a PM string") << TFormatSettings{"%d.%m.%Y", "%r", "", "PM"} << afternoon
                                                   << "15.03.2025 14:05:09" << "15.03.2025";
    // "%P" lowers the case of the designator, PM to pm. The C library pads "%e" and "%l" with a
    // space, but the expected text has none: 5/03 and 9:05:09.
    QTest::newRow("%P, %l, %e") << TFormatSettings{"%e/%m/%Y", "%l:%M:%S %P", "AM", "PM"} << at(2025, 3, 5, 21, 5, 9)
                                << "5/03/2025 9:05:09 pm" << "5/03/2025";
    QTest::newRow("%F, %R") << TFormatSettings{"%F", "%R", "", ""} << at(2025, 3, 5, 7, 5)
                            << "2025-03-05 07:05:00" << "2025-03-05";
    // "%%" stands for a literal percent sign, which here is the separator and so also comes before
    // the added seconds: 7%05%00. "%D" gets a four-digit year like "%y".
    QTest::newRow("%D, %k, %%") << TFormatSettings{"%D", "%k%%%M", "", ""} << at(2025, 3, 5, 7, 5)
                                << "03/05/2025 7%05%00" << "03/05/2025";
    // A null date gives empty text from both functions, with no stray separators or time.
    QTest::newRow("null date") << settingsFor("cs") << TDateTime{} << "" << "";
    // clang-format on
}

void TestDateText::writtenText()
{
    QFETCH(TFormatSettings, settings);
    QFETCH(TDateTime, value);
    QFETCH(QString, dateTime);
    QFETCH(QString, dateOnly);

    QCOMPARE(DateTimeToStr(value, settings), dateTime);
    QCOMPARE(DateToStr(value, settings), dateOnly);
}

void TestDateText::roundTrip_data()
{
    QTest::addColumn<TFormatSettings>("settings");
    QTest::addColumn<TDateTime>("value");

    // None of these carries milliseconds: the text drops them, so such a value could not come back
    // equal. The hours around midnight and noon are there for the 12-hour locale, and the early
    // years for the padding.
    const QList<std::pair<const char *, TDateTime>> values{
        {"plain date", at(2025, 3, 15)},
        {"afternoon", at(2025, 3, 15, 14, 5, 9)},
        {"leap day", at(2024, 2, 29, 8, 30)},
        {"one-digit parts", at(2025, 1, 5, 1, 2, 3)},
        {"just past midnight", at(2025, 7, 4, 0, 0, 1)},
        {"noon", at(2025, 7, 4, 12, 0, 0)},
        {"half past noon", at(2025, 7, 4, 12, 30, 0)},
        {"last second", at(2025, 12, 31, 23, 59, 59)},
        {"year below 100", at(99, 6, 30, 18)},
        {"year below 1000", at(999, 1, 1, 11, 59, 59)},
        {"first day", at(1, 1, 1)},
        {"year 9999", at(9999, 12, 31, 23, 59, 59)},
        {"far from the clock", at(1900, 5, 17)},
    };
    for (const QString &locale : allLocales) {
        // Six locales by thirteen values make 78 rows; the locale in the row name tells which
        // pattern failed.
        for (const auto &[name, value] : values)
            QTest::addRow("%s %s", qPrintable(locale), name) << settingsFor(locale) << value;
    }
}

void TestDateText::roundTrip()
{
    QFETCH(TFormatSettings, settings);
    QFETCH(TDateTime, value);

    QCOMPARE(StrToDateTime(DateTimeToStr(value, settings), settings), value);
    // DateToStr loses the time of day, so the value that comes back has the same date and no time.
    QCOMPARE(StrToDateTime(DateToStr(value, settings), settings), TDateTime{value.date});
}

void TestDateText::reading_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("clockYear");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TDateTime>("expected");

    const TDateTime march15 = at(2025, 3, 15);
    QTest::newRow("cs one-digit") << "cs" << 2025 << "5.3.2025" << at(2025, 3, 5);
    QTest::newRow("cs two-digit") << "cs" << 2025 << "05.03.2025" << at(2025, 3, 5);
    QTest::newRow("de one-digit") << "de" << 2025 << "5.3.2025" << at(2025, 3, 5);
    QTest::newRow("us one-digit") << "us" << 2025 << "3/5/2025" << at(2025, 3, 5);
    QTest::newRow("surrounding whitespace") << "cs" << 2025 << " \t15.3.2025 \n" << march15;
    // Three digits are taken as the year itself; the window applies to years of one or two digits.
    QTest::newRow("three-digit year") << "cs" << 2025 << "1.1.999" << at(999, 1, 1);
    // Leading zeros count as digits: "0099" is the year 99, while "99" with this clock would be
    // 1999.
    QTest::newRow("four-digit early year") << "cs" << 2025 << "1.1.0099" << at(99, 1, 1);

    // Short years fall within fifty years either side of the clock's year.
    QTest::newRow("short year, this year") << "cs" << 2025 << "15.3.25" << march15;
    QTest::newRow("short year, one digit") << "cs" << 2025 << "15.3.5" << at(2005, 3, 15);
    // With the clock in 2025 the window runs from 1976 to 2075, a hundred years in which a
    // two-digit year fits once: 75 gives 2075 and 76 gives 1976.
    QTest::newRow("short year, window top") << "cs" << 2025 << "15.3.75" << at(2075, 3, 15);
    QTest::newRow("short year, window bottom") << "cs" << 2025 << "15.3.76" << at(1976, 3, 15);
    // For 2060 the window is 2011 to 2110, so 10 lands in the next century. For 2030 it is 1981 to
    // 2080, so 99 becomes 1999.
    QTest::newRow("short year, next century") << "cs" << 2060 << "15.3.10" << at(2110, 3, 15);
    QTest::newRow("short year, previous century") << "cs" << 2030 << "15.3.99" << at(1999, 3, 15);
    QTest::newRow("C short year") << "C" << 2025 << "03/15/25" << march15;
    QTest::newRow("gb short year") << "gb" << 2025 << "15/03/25" << march15;

    QTest::newRow("time without seconds") << "cs" << 2025 << "15.3.2025 14:05" << at(2025, 3, 15, 14, 5);
    QTest::newRow("one-digit time") << "cs" << 2025 << "15.3.2025 4:5:6" << at(2025, 3, 15, 4, 5, 6);
    QTest::newRow("wide gap before time") << "cs" << 2025 << "15.3.2025  \t14:05:09" << at(2025, 3, 15, 14, 5, 9);
    QTest::newRow("midnight given") << "cs" << 2025 << "15.3.2025 0:00" << march15;
    QTest::newRow("lowercase pm") << "us" << 2025 << "03/15/2025 2:05 pm" << at(2025, 3, 15, 14, 5);
    QTest::newRow("pm without space") << "us" << 2025 << "03/15/2025 2:05PM" << at(2025, 3, 15, 14, 5);
    QTest::newRow("designator first") << "us" << 2025 << "03/15/2025 PM 2:05:09" << at(2025, 3, 15, 14, 5, 9);
    // With a designator, 12 AM becomes hour 0, 12 PM stays 12, and other PM hours gain 12: 11 PM
    // is 23.
    QTest::newRow("12 AM is midnight") << "us" << 2025 << "03/15/2025 12:00:01 AM" << at(2025, 3, 15, 0, 0, 1);
    QTest::newRow("12 PM is noon") << "us" << 2025 << "03/15/2025 12:30 PM" << at(2025, 3, 15, 12, 30);
    QTest::newRow("11 PM") << "us" << 2025 << "03/15/2025 11:59:59 pm" << at(2025, 3, 15, 23, 59, 59);
    // With no designator the hour is read on the 24-hour clock, even where the locale writes
    // 12-hour times.
    QTest::newRow("24-hour in a 12-hour locale") << "us" << 2025 << "03/15/2025 14:05" << at(2025, 3, 15, 14, 5);
    QTest::newRow("gb locale pm") << "gb" << 2025 << "15/03/2025 2:05 pm" << at(2025, 3, 15, 14, 5);
    // The cs settings have empty designator strings, so AM and PM must be recognised independently
    // of the locale.
    QTest::newRow("AM/PM where the locale has none") << "cs" << 2025 << "15.3.2025 2:05 PM" << at(2025, 3, 15, 14, 5);
}

void TestDateText::reading()
{
    QFETCH(QString, locale);
    QFETCH(int, clockYear);
    QFETCH(QString, text);
    QFETCH(TDateTime, expected);

    // Replaces the clock from init before the text is read, since the window is worked out from
    // the clock's year.
    SetClock([clockYear] { return QDateTime(QDate(clockYear, 6, 1), QTime(10, 0)); });
    QCOMPARE(StrToDateTime(text, settingsFor(locale)), expected);
}

void TestDateText::notADateTime_data()
{
    // clang-format off
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "cs" << "";
    QTest::newRow("a space") << "cs" << " ";
    QTest::newRow("words") << "cs" << "abc";
    // A day the month lacks is an error, not rolled over into March.
    QTest::newRow("no such day") << "cs" << "31.2.2025";
    QTest::newRow("not a leap year") << "cs" << "29.2.2025";
    QTest::newRow("month 13") << "cs" << "1.13.2025";
    QTest::newRow("day 0") << "cs" << "0.3.2025";
    QTest::newRow("year 0") << "cs" << "1.1.0000";
    QTest::newRow("five-digit year") << "cs" << "1.1.20250";
    QTest::newRow("three-digit day") << "cs" << "015.3.2025";
    QTest::newRow("missing year") << "cs" << "15.3.";
    QTest::newRow("day and month only") << "cs" << "15.3";
    QTest::newRow("wrong separator") << "cs" << "15/3/2025";
    // Month 15 fails; the parts are not swapped to make the date fit.
    QTest::newRow("day first in the US") << "us" << "15/03/2025";
    QTest::newRow("trailing junk") << "cs" << "15.3.2025x";
    QTest::newRow("time glued to date") << "cs" << "15.3.2025T14:05";
    QTest::newRow("hour 25") << "cs" << "15.3.2025 25:00";
    // Hour 24 is not taken as the following midnight.
    QTest::newRow("hour 24") << "cs" << "15.3.2025 24:00";
    QTest::newRow("minute 60") << "cs" << "15.3.2025 14:60";
    QTest::newRow("second 60") << "cs" << "15.3.2025 14:05:60";
    QTest::newRow("hour alone") << "cs" << "15.3.2025 14";
    QTest::newRow("dangling separator") << "cs" << "15.3.2025 14:05:";
    QTest::newRow("too many parts") << "cs" << "15.3.2025 14:05:09:01";
    QTest::newRow("milliseconds") << "cs" << "15.3.2025 14:05:09.5";
    QTest::newRow("designator alone") << "us" << "03/15/2025 PM";
    QTest::newRow("two designators") << "us" << "03/15/2025 AM 2:05 PM";
    // A designator limits the hour to 1 to 12, so 13 PM and 0 AM fail although 13:00 and 0:00 are
    // fine without one.
    QTest::newRow("13 PM") << "us" << "03/15/2025 13:00 PM";
    QTest::newRow("0 AM") << "us" << "03/15/2025 0:00 AM";
    QTest::newRow("time alone") << "cs" << "14:05";
    // clang-format on
}

void TestDateText::notADateTime()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);

    try {
        const TDateTime value = StrToDateTime(text, settingsFor(locale));
        // toString allocates with new[], and QFAIL returns from the function, so the array pointer
        // frees the text on the way out.
        const QScopedArrayPointer<char> shown(toString(value));
        QFAIL(qPrintable(QStringLiteral("read as %1").arg(shown.data())));
    } catch (const EConvertError &e) {
        // EConvertError is the one exception caught here; another type would escape and end the
        // test as a failure.
        QCOMPARE(e.Message(), notADate(text));
    }
}

void TestDateText::incMonth_data()
{
    QTest::addColumn<TDateTime>("value");
    QTest::addColumn<int>("months");
    QTest::addColumn<TDateTime>("expected");

    QTest::newRow("next month") << at(2025, 3, 15) << 1 << at(2025, 4, 15);
    QTest::newRow("no months") << at(2025, 3, 31) << 0 << at(2025, 3, 31);
    // The day is cut to the target month's last one: June has 30 days, so 31 August plus ten
    // months is 30 June. The next row reaches July and keeps the 31.
    QTest::newRow("into a shorter month") << at(2024, 8, 31) << 10 << at(2025, 6, 30);
    QTest::newRow("into a long month") << at(2024, 8, 31) << 11 << at(2025, 7, 31);
    QTest::newRow("into a leap February") << at(2023, 3, 31) << 11 << at(2024, 2, 29);
    QTest::newRow("into a plain February") << at(2024, 3, 31) << 11 << at(2025, 2, 28);
    QTest::newRow("across the year") << at(2025, 11, 30) << 3 << at(2026, 2, 28);
    QTest::newRow("back one month") << at(2025, 3, 31) << -1 << at(2025, 2, 28);
    QTest::newRow("back across the year") << at(2025, 1, 15) << -1 << at(2024, 12, 15);
    // Fifteen months back from May 2025 is February 2024, a leap year, so 31 becomes 29.
    QTest::newRow("back a year and more") << at(2025, 5, 31) << -15 << at(2024, 2, 29);
    QTest::newRow("time kept") << at(2025, 1, 31, 14, 5, 9, 250) << 1 << at(2025, 2, 28, 14, 5, 9, 250);
    QTest::newRow("up to the last month") << at(9998, 12, 31) << 12 << at(9999, 12, 31);
    QTest::newRow("down to the first month") << at(2, 1, 31) << -12 << at(1, 1, 31);
}

void TestDateText::incMonth()
{
    QFETCH(TDateTime, value);
    QFETCH(int, months);
    QFETCH(TDateTime, expected);

    QCOMPARE(IncMonth(value, months), expected);
}

void TestDateText::incMonthPastTheCalendar_data()
{
    QTest::addColumn<TDateTime>("value");
    QTest::addColumn<int>("months");

    // Twelve months on from January 9999 would be year 10000, and twelve back from December of
    // year 1 would be year 0. Both lie just outside the range incMonth_data still accepts.
    QTest::newRow("past 9999") << at(9999, 1, 1) << 12;
    QTest::newRow("before year 1") << at(1, 12, 31) << -12;
    // Adding this to a month count would overflow int, yet the same error is expected as for a
    // small step past the end.
    QTest::newRow("huge jump") << at(2025, 3, 15) << std::numeric_limits<int>::max();
}

void TestDateText::incMonthPastTheCalendar()
{
    QFETCH(TDateTime, value);
    QFETCH(int, months);

    try {
        IncMonth(value, months);
        QFAIL("no error");
    } catch (const EConvertError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Invalid argument to date encode"));
    }
}

void TestDateText::clockIsReadEachTime()
{
    QDateTime clock(QDate(2024, 2, 29), QTime(23, 59, 58, 400));
    // Captured by reference, so assigning to clock below changes what Now and Date see without
    // another SetClock. The lambda must be taken out before the local goes out of scope.
    SetClock([&clock] { return clock; });

    QCOMPARE(Now(), at(2024, 2, 29, 23, 59, 58, 400));
    QCOMPARE(Date(), at(2024, 2, 29));

    clock = QDateTime(QDate(2024, 3, 1), QTime(0, 0, 2));
    QCOMPARE(Now(), at(2024, 3, 1, 0, 0, 2));
    QCOMPARE(Date(), at(2024, 3, 1));

    // The window for short years moves with the clock.
    clock = QDateTime(QDate(2080, 1, 1), QTime(12, 0));
    // In 2080 the window is 2031 to 2130, so 30 means 2130; with the 2025 clock from init it would
    // be 2030.
    QCOMPARE(StrToDateTime("1.1.30", settingsFor("cs")), at(2130, 1, 1));
    SetClock(nullptr);
}

void TestDateText::systemClockRestored()
{
    SetClock({});
    const QDateTime before = QDateTime::currentDateTime();
    const TDateTime now = Now();
    const QDateTime after = QDateTime::currentDateTime();

    // The system time can't be known in advance, so Now must fall between two readings taken
    // around it.
    QVERIFY(QDateTime(now.date, now.time) >= before);
    QVERIFY(QDateTime(now.date, now.time) <= after);
    const TDateTime today = Date();
    // The test may run across midnight, so either day is accepted.
    QVERIFY(today.date == before.date() || today.date == after.date());
    QCOMPARE(today.time, QTime(0, 0));
}

void TestDateText::settingsFromLocale()
{
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied into a QByteArray first.
    const QByteArray saved = std::setlocale(LC_TIME, nullptr);
    QVERIFY(std::setlocale(LC_TIME, "C"));
    const TFormatSettings c = TFormatSettings::FromLocale();
    // The old locale goes back before the comparisons, because a failing QCOMPARE would return and
    // leave the process in "C".
    std::setlocale(LC_TIME, saved.constData());

    QCOMPARE(c.ShortDateFormat, QStringLiteral("%m/%d/%y"));
    QCOMPARE(c.LongTimeFormat, QStringLiteral("%H:%M:%S"));
    QCOMPARE(c.TimeAMString, QStringLiteral("AM"));
    QCOMPARE(c.TimePMString, QStringLiteral("PM"));
}

void TestDateText::processSettingsAreTheDefault()
{
    const TDateTime value = at(2025, 3, 15, 14, 5, 9);

    SetFormatSettings(settingsFor("cs"));
    QCOMPARE(DateTimeToStr(value), QStringLiteral("15.3.2025 14:05:09"));
    QCOMPARE(StrToDateTime("15.3.2025 14:05:09"), value);

    // Setting the format a second time must replace the first, and the calls without a settings
    // argument must follow it at once.
    SetFormatSettings(settingsFor("us"));
    QCOMPARE(FormatSettings().LongTimeFormat, QStringLiteral("%r"));
    QCOMPARE(DateToStr(value), QStringLiteral("03/15/2025"));
}

void TestDateText::pickerFormatShowsTheSameText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    for (const QString &locale : allLocales) {
        // One-digit parts tell padded patterns from unpadded ones: 5.3.2025 for cs but 05.03.2025
        // for de.
        QTest::newRow(qPrintable(locale + QStringLiteral(" one-digit parts"))) << locale << QDate(2025, 3, 5);
        QTest::newRow(qPrintable(locale + QStringLiteral(" two-digit parts"))) << locale << QDate(1999, 12, 31);
    }
}

void TestDateText::pickerFormatShowsTheSameText()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    const TFormatSettings settings = settingsFor(locale);
    // QtDateFormat turns the strftime-style pattern into one for QDate::toString. Comparing with
    // DateToStr covers the four-digit year as well as literal text such as the Korean words.
    QCOMPARE(date.toString(QtDateFormat(settings)), DateToStr({date, QTime(0, 0)}, settings));
}

QTEST_GUILESS_MAIN(TestDateText)

#include "tst_datetext.moc"
