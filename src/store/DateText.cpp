// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateText.h"

#include "Errors.h"

#include <langinfo.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One piece of a strftime pattern, after the composite conversions (%D, %r,
// ...) have been expanded into their parts.
struct Token
{
    // A two-digit and a four-digit year share one kind, Year: format() writes four digits for
    // both, and readDate() tells them apart by the digits it finds in the text.
    enum Kind { Literal, Day, Month, Year, Hour24, Hour12, Minute, Second, AmPm };

    Token(Kind kind, QString text = {})
        : kind(kind)
        , text(std::move(text))
    {
    }

    Kind kind;
    QString text;       // Literal only
    bool padded = true; // numbers: two digits with a leading zero
    bool lower = false; // AmPm: %P
};

using Tokens = std::vector<Token>;

// Neighbouring pieces of text are joined, so a parsed pattern has no two Literals in a row.
// timeSeparator() needs this, as it looks at one token between hours and minutes, and so does the
// quoting in QtDateFormat().
void appendLiteral(Tokens &tokens, const QString &text)
{
    if (!tokens.empty() && tokens.back().kind == Token::Literal)
        tokens.back().text += text;
    else
        tokens.push_back({Token::Literal, text});
}

// Appends to `tokens` instead of starting afresh, so that a composite conversion can expand itself
// by a nested call and its text joins what came before.
void tokenize(const QString &pattern, Tokens &tokens)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // A lone % at the very end starts no conversion and stays as text.
        if (pattern[i] != u'%' || i + 1 >= pattern.size()) {
            appendLiteral(tokens, pattern[i]);
            continue;
        }
        // `start` keeps the place of the %, so that a conversion that is cut short or not known
        // can be copied as it was written.
        const qsizetype start = i++;
        // glibc flags, field width and the E/O modifiers: only "no padding"
        // matters here, the rest is accepted and ignored.
        bool padded = true;
        while (i < pattern.size() && QStringView(u"-_0^#").contains(pattern[i])) {
            if (pattern[i] == u'-' || pattern[i] == u'_')
                padded = false;
            ++i;
        }
        // A leading 0 was already taken as a flag above: in "%02d" only the 2 is read here as the
        // width.
        while (i < pattern.size() && pattern[i].isDigit())
            ++i;
        if (i < pattern.size() && (pattern[i] == u'E' || pattern[i] == u'O'))
            ++i;
        // The pattern ended inside a conversion, as in "%d.%-": the unfinished "%-" is kept as
        // text.
        if (i >= pattern.size()) {
            appendLiteral(tokens, pattern.mid(start));
            break;
        }
        auto add = [&](Token::Kind kind, bool pad) {
            Token t{kind};
            t.padded = pad;
            tokens.push_back(t);
        };
        switch (pattern[i].unicode()) {
        case 'd': add(Token::Day, padded); break;
        // strftime pads %e, %k and %l with a space; here they are written with no padding at all.
        case 'e': add(Token::Day, false); break;
        case 'm': add(Token::Month, padded); break;
        // The padding flag is dropped for years, as format() fixes their width.
        case 'y':
        case 'Y': add(Token::Year, true); break;
        case 'H': add(Token::Hour24, padded); break;
        case 'k': add(Token::Hour24, false); break;
        case 'I': add(Token::Hour12, padded); break;
        case 'l': add(Token::Hour12, false); break;
        case 'M': add(Token::Minute, padded); break;
        case 'S': add(Token::Second, padded); break;
        case 'p': tokens.push_back({Token::AmPm}); break;
        case 'P': {
            Token t{Token::AmPm};
            t.lower = true;
            tokens.push_back(t);
            break;
        }
        // The composites are spelled out as in the POSIX locale, and flags put before them have no
        // effect on their parts. %D gives Month, "/", Day, "/", Year.
        case 'D': tokenize(QStringLiteral("%m/%d/%y"), tokens); break;
        case 'F': tokenize(QStringLiteral("%Y-%m-%d"), tokens); break;
        case 'r': tokenize(QStringLiteral("%I:%M:%S %p"), tokens); break;
        case 'T': tokenize(QStringLiteral("%H:%M:%S"), tokens); break;
        case 'R': tokenize(QStringLiteral("%H:%M"), tokens); break;
        case 'n': appendLiteral(tokens, QStringLiteral("\n")); break;
        case 't': appendLiteral(tokens, QStringLiteral("\t")); break;
        case '%': appendLiteral(tokens, QStringLiteral("%")); break;
        // A conversion not known here becomes literal text, % included. "%d %b %Y" parses to Day,
        // the text " %b " and Year; with no Month in it, IsDatePattern() refuses it and readDate()
        // cannot succeed with it.
        default: appendLiteral(tokens, pattern.mid(start, i - start + 1)); break;
        }
    }
}

// Walks read a date for every record: the few patterns in use are parsed
// once. Shared, so that tokens in use outlive their place in the cache when
// another pattern moves or drops it.
std::shared_ptr<const Tokens> tokenize(const QString &pattern)
{
    // Each thread has its own cache, so no lock is needed. It holds at most 8 patterns, few enough
    // to search one by one.
    thread_local std::vector<std::pair<QString, std::shared_ptr<const Tokens>>> cache;
    for (const auto &[known, tokens] : cache) {
        if (known == pattern)
            return tokens;
    }
    // The pattern parsed first goes, however often it is used. A caller that still holds its
    // tokens keeps them through the shared pointer.
    if (cache.size() >= 8)
        cache.erase(cache.begin());
    auto tokens = std::make_shared<Tokens>();
    // This is the parsing overload, with two arguments; the nested calls for composites use it too
    // and so never enter the cache.
    tokenize(pattern, *tokens);
    cache.emplace_back(pattern, tokens);
    return tokens;
}

// Both strings are needed: with one missing, a 12-hour time could not show which half of the day
// it means.
bool hasDesignators(const TFormatSettings &settings)
{
    return !settings.TimeAMString.isEmpty() && !settings.TimePMString.isEmpty();
}

// The text between hours and minutes; ':' when the format does not show one.
QString timeSeparator(const Tokens &tokens)
{
    // The first and the last token are passed over, since the separator needs an hour before it
    // and a minute after it. "%H.%M.%S" gives "."; a pattern of fewer than three tokens gives the
    // default.
    for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Literal && tokens[i + 1].kind == Token::Minute
            && (tokens[i - 1].kind == Token::Hour24 || tokens[i - 1].kind == Token::Hour12))
            return tokens[i].text;
    }
    return QStringLiteral(":");
}

// The long time as it is written: always with seconds, so that what is
// written reads back as the same time, and in 24 hours when the locale has
// no AM/PM strings to tell the halves of the day apart.
Tokens writtenTimeTokens(const TFormatSettings &settings)
{
    Tokens tokens = *tokenize(settings.LongTimeFormat);
    const bool twelveHour = hasDesignators(settings);
    const bool hasSeconds
        = std::any_of(tokens.begin(), tokens.end(), [](const Token &t) { return t.kind == Token::Second; });
    const QString separator = timeSeparator(tokens);
    Tokens result;
    for (const Token &t : tokens) {
        // The text around a dropped AM/PM stays in the tokens: "%I:%M:%S %p" ends in a space,
        // which format() trims off.
        if (t.kind == Token::AmPm && !twelveHour)
            continue;
        Token copy = t;
        // Without AM/PM a 12-hour figure would lose the half of the day: 15:00 would be written as
        // 03:00 and read back as the morning.
        if (copy.kind == Token::Hour12 && !twelveHour)
            copy.kind = Token::Hour24;
        result.push_back(copy);
        // The seconds go right after the minutes, before any AM/PM: "%I:%M %p" is written as
        // "%I:%M:%S %p".
        if (t.kind == Token::Minute && !hasSeconds) {
            result.push_back({Token::Literal, separator});
            result.push_back({Token::Second});
        }
    }
    return result;
}

// `width` counts only when padded: 7 gives "07" with the default width, and "7" when not padded.
QString number(int value, bool padded, int width = 2)
{
    return padded ? QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')) : QString::number(value);
}

QString format(const Tokens &tokens, const TDateTime &value, const TFormatSettings &settings)
{
    // A value without a time is written as midnight.
    const QTime time = value.time.isValid() ? value.time : QTime(0, 0);
    QString out;
    for (const Token &t : tokens) {
        switch (t.kind) {
        case Token::Literal: out += t.text; break;
        case Token::Day: out += number(value.date.day(), t.padded); break;
        case Token::Month: out += number(value.date.month(), t.padded); break;
        // Four digits whatever the pattern says, so no century is lost.
        case Token::Year: out += number(value.date.year(), true, 4); break;
        case Token::Hour24: out += number(time.hour(), t.padded); break;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        case Token::Hour12: out += number(time.hour() % 12 == 0 ? 12 : time.hour() % 12, t.padded); break;
        case Token::Minute: out += number(time.minute(), t.padded); break;
        case Token::Second: out += number(time.second(), t.padded); break;
        case Token::AmPm: {
            const QString s = time.hour() < 12 ? settings.TimeAMString : settings.TimePMString;
            out += t.lower ? s.toLower() : s;
            break;
        }
        }
    }
    // A dropped AM/PM may leave its separating space behind.
    return out.trimmed();
}

// Reads a date and time off a text, left to right; every step either
// consumes what it expects or reports failure.
class Reader
{
public:
    // Only a view is kept: the text must outlive the Reader. A copy of a Reader goes on from the
    // same place on its own, which readWrittenTime() uses to make a try that costs the caller
    // nothing.
    explicit Reader(QStringView text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos >= m_text.size(); }

    // One to maxDigits decimal digits; `digits` receives how many there were.
    std::optional<int> number(int maxDigits, int *digits = nullptr)
    {
        int value = 0;
        int count = 0;
        // Stops at maxDigits even when more digits follow, so a pattern without separators can be
        // read: "%d%m%Y" splits "07032024" into 07, 03 and 2024. When no digit is found the place
        // does not move.
        while (count < maxDigits && !atEnd() && m_text[m_pos].isDigit()) {
            value = value * 10 + m_text[m_pos].digitValue();
            ++m_pos;
            ++count;
        }
        if (digits)
            *digits = count;
        return count > 0 ? std::optional<int>(value) : std::nullopt;
    }

    // Whitespace in the pattern stands for any run of whitespace.
    bool literal(QStringView expected)
    {
        for (const QChar c : expected) {
            if (c.isSpace()) {
                if (!whitespace())
                    return false;
            } else if (!atEnd() && m_text[m_pos] == c) {
                ++m_pos;
            } else {
                return false;
            }
        }
        return true;
    }

    // Tells whether there was any whitespace. Callers that ignore the answer treat it as optional.
    bool whitespace()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && m_text[m_pos].isSpace())
            ++m_pos;
        return m_pos > start;
    }

    // The longest of the candidates found here, ignoring case.
    bool oneOf(const QStringList &candidates)
    {
        // The longest match is taken so that a short candidate does not leave the tail of a longer
        // one unread: "a" would leave ".m." of "a.m.". An empty candidate can never match, since
        // it must be longer than `best`.
        qsizetype best = 0;
        for (const QString &c : candidates) {
            if (c.size() > best && m_text.mid(m_pos).startsWith(c, Qt::CaseInsensitive))
                best = c.size();
        }
        m_pos += best;
        return best > 0;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

int windowedYear(int twoDigits)
{
    // The year within (now - 50, now + 50] ending in these digits.
    const int current = Date().date.year();
    // With 2025 as the current year, 75 gives 2075 and stays, while 76 gives 2076, past the
    // window, and becomes 1976. With 2060, 10 gives 2010, which is just outside, and becomes 2110.
    int year = current - current % 100 + twoDigits;
    if (year <= current - 50)
        year += 100;
    else if (year > current + 50)
        year -= 100;
    return year;
}

// Follows the order of the pattern and stops after the date, leaving the rest of the text to the
// caller. Padding is not asked for: "7.3.2024" fits "%d.%m.%Y" as well as "07.03.2024" does.
std::optional<QDate> readDate(Reader &reader, const Tokens &tokens)
{
    int day = 0, month = 0, year = 0;
    bool haveDay = false, haveMonth = false, haveYear = false;
    for (const Token &t : tokens) {
        switch (t.kind) {
        case Token::Literal:
            if (!reader.literal(t.text))
                return std::nullopt;
            break;
        case Token::Day:
        case Token::Month: {
            const auto n = reader.number(2);
            if (!n)
                return std::nullopt;
            (t.kind == Token::Day ? day : month) = *n;
            (t.kind == Token::Day ? haveDay : haveMonth) = true;
            break;
        }
        case Token::Year: {
            int digits = 0;
            const auto n = reader.number(4, &digits);
            if (!n)
                return std::nullopt;
            // The count of digits decides, not the value: "24" is placed in the window around
            // today, while "0024" means the year 24.
            year = digits <= 2 ? windowedYear(*n) : *n;
            haveYear = true;
            break;
        }
        default: return std::nullopt; // a date format has no business with times
        }
    }
    // The flags catch a pattern that lacks a day, a month or a year. The range of years is the one
    // IncMonth() keeps to.
    if (!haveDay || !haveMonth || !haveYear || year < 1 || year > 9999)
        return std::nullopt;
    // QDate knows the lengths of the months, so 30 February is refused here.
    const QDate date(year, month, day);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// Hours and minutes, seconds if given, and an AM/PM before or after them.
// The time exactly as DateTimeToStr writes it, whatever text the locale puts
// between hours, minutes and seconds ("10시 30분 00초").
std::optional<QTime> readWrittenTime(Reader reader, const TFormatSettings &settings)
{
    const QStringList am{settings.TimeAMString}, pm{settings.TimePMString};
    // -1 marks a format that holds no hour, which is refused below; minutes and seconds it does
    // not hold count as 0.
    int hour = -1, minute = 0, second = 0;
    enum { None, Am, Pm } half = None;
    for (const Token &t : writtenTimeTokens(settings)) {
        std::optional<int> n;
        switch (t.kind) {
        case Token::Literal:
            if (!reader.literal(t.text))
                return std::nullopt;
            continue;
        case Token::AmPm:
            if (reader.oneOf(pm))
                half = Pm;
            else if (reader.oneOf(am))
                half = Am;
            else
                return std::nullopt;
            // Text and AM/PM bring no number, so they must skip the assignments below, which read
            // `n`.
            continue;
        default:
            if (!(n = reader.number(2)))
                return std::nullopt;
            break;
        }
        if (t.kind == Token::Hour24 || t.kind == Token::Hour12)
            hour = *n;
        else if (t.kind == Token::Minute)
            minute = *n;
        else if (t.kind == Token::Second)
            second = *n;
        else
            return std::nullopt; // a time format has no business with dates
    }
    // The whole text must be used up; otherwise this is not the written form, and readTime() tries
    // its looser reading.
    reader.whitespace();
    if (!reader.atEnd() || hour < 0)
        return std::nullopt;
    if (half != None) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // 12 stands for 0 in both halves: 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
        hour = hour % 12 + (half == Pm ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return QTime(hour, minute, second);
}

// Hours and minutes, seconds if given, and an AM/PM before or after them:
// what the written form above does not match.
std::optional<QTime> readTime(Reader &reader, const TFormatSettings &settings)
{
    // The try works on a copy of the Reader. If it fails, the loose reading below begins at the
    // same place; if it succeeds, the text was read to its end although the caller's own Reader
    // has not moved.
    if (const auto written = readWrittenTime(reader, settings))
        return written;
    // The English AM and PM are understood whatever the locale, beside its own strings.
    QStringList am{QStringLiteral("AM")};
    QStringList pm{QStringLiteral("PM")};
    if (!settings.TimeAMString.isEmpty())
        am << settings.TimeAMString;
    if (!settings.TimePMString.isEmpty())
        pm << settings.TimePMString;
    const QString separator = timeSeparator(*tokenize(settings.LongTimeFormat));

    enum { None, Am, Pm } half = None;
    // Finding nothing is no failure, as AM/PM is optional. Once one has been read a second is not
    // taken: in "PM 3:00 PM" the last PM stays unread, and the check for the end refuses the text.
    auto designator = [&] {
        if (half != None)
            return;
        if (reader.oneOf(pm))
            half = Pm;
        else if (reader.oneOf(am))
            half = Am;
    };

    designator();
    reader.whitespace();
    const auto hour = reader.number(2);
    if (!hour || !reader.literal(separator))
        return std::nullopt;
    const auto minute = reader.number(2);
    if (!minute)
        return std::nullopt;
    // Seconds may be missing and then count as 0, but a separator after the minutes promises them:
    // "10:30" is read, "10:30:" is refused.
    std::optional<int> second = 0;
    if (reader.literal(separator) && !(second = reader.number(2)))
        return std::nullopt;
    reader.whitespace();
    designator();
    reader.whitespace();
    if (!reader.atEnd())
        return std::nullopt;

    int h = *hour;
    // With AM/PM the hour must be 1 to 12, so "3:15 pm" gives 15:15 and "15:15 pm" is refused;
    // without it the hour is taken as one of 24.
    if (half != None) {
        if (h < 1 || h > 12)
            return std::nullopt;
        h = h % 12 + (half == Pm ? 12 : 0);
    } else if (h > 23) {
        return std::nullopt;
    }
    if (*minute > 59 || *second > 59)
        return std::nullopt;
    return QTime(h, *minute, *second);
}

std::function<QDateTime()> &clockSource()
{
    // Made at first use and shared by the whole process. While it is empty, Now() asks the system
    // clock.
    static std::function<QDateTime()> instance;
    return instance;
}

std::optional<TFormatSettings> &currentSettings()
{
    // Empty until the settings are first asked for or set.
    static std::optional<TFormatSettings> instance;
    return instance;
}

QString langinfo(nl_item item)
{
    // The C library may reuse the buffer it returns at the next call, so the text is copied into a
    // QString at once.
    return QString::fromLocal8Bit(nl_langinfo(item));
}

} // namespace

TFormatSettings TFormatSettings::FromLocale()
{
    // nl_langinfo answers for the locale the process has set, so setlocale must have run before
    // this for the user's own formats to appear.
    TFormatSettings s;
    s.ShortDateFormat = langinfo(D_FMT);
    s.LongTimeFormat = langinfo(T_FMT);
    s.TimeAMString = langinfo(AM_STR);
    s.TimePMString = langinfo(PM_STR);
    // The POSIX values, should a locale leave them out.
    if (s.ShortDateFormat.isEmpty())
        s.ShortDateFormat = QStringLiteral("%m/%d/%y");
    if (s.LongTimeFormat.isEmpty())
        s.LongTimeFormat = QStringLiteral("%H:%M:%S");
    // AM/PM strings that are empty stay so: this is how hasDesignators() learns that times are to
    // be written in 24 hours.
    return s;
}

const TFormatSettings &FormatSettings()
{
    auto &s = currentSettings();
    // The locale is read once, at the first call, and not at all if SetFormatSettings() came
    // before; a later change of locale goes unnoticed.
    if (!s)
        s = TFormatSettings::FromLocale();
    return *s;
}

void SetFormatSettings(const TFormatSettings &settings)
{
    // References handed out by FormatSettings() refer to this same object and see the new values.
    currentSettings() = settings;
}

QString DateTimeToStr(const TDateTime &value, const TFormatSettings &settings)
{
    QString text = DateToStr(value, settings);
    const QTime t = value.time.isValid() ? value.time : QTime(0, 0);
    // At midnight the date stands alone, and fractions of a second are neither tested nor written:
    // half a second past midnight also gives just the date. An empty date gives an empty text even
    // when a time is set.
    if (!text.isEmpty() && (t.hour() || t.minute() || t.second()))
        text += u' ' + format(writtenTimeTokens(settings), value, settings);
    return text;
}

QString DateToStr(const TDateTime &value, const TFormatSettings &settings)
{
    // An empty date field stays empty rather than becoming a made-up day.
    if (!value.date.isValid())
        return {};
    return format(*tokenize(settings.ShortDateFormat), value, settings);
}

TDateTime StrToDateTime(const QString &text, const TFormatSettings &settings)
{
    // The Reader keeps a view of this string, so it must be a variable that lasts as long as the
    // Reader does.
    const QString trimmed = text.trimmed();
    Reader reader(trimmed);
    TDateTime result;
    const auto date = readDate(reader, *tokenize(settings.ShortDateFormat));
    bool ok = date.has_value();
    if (ok) {
        result.date = *date;
        if (!reader.atEnd()) {
            // Whitespace must part the date from the time; any other text straight after the date
            // makes the whole text invalid.
            const auto time = reader.whitespace() ? readTime(reader, settings) : std::nullopt;
            ok = time.has_value();
            if (ok)
                result.time = *time;
        }
    }
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return result;
}

TDateTime IncMonth(const TDateTime &value, int months)
{
    const QDate d = value.date;
    // Months are counted from January of year 0, in 64 bits so that a large `months` cannot
    // overflow. 31 January 2023 plus 1 gives 2023 * 12 + 0 + 1 = 24277, which is year 2023 and
    // month 2.
    const qint64 index = qint64(d.year()) * 12 + (d.month() - 1) + months;
    // Rounds down for negative counts too, where plain division would round towards zero: -1
    // belongs to year -1, not 0. Such years are then refused below.
    const qint64 year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    if (!d.isValid() || year < 1 || year > 9999)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    const int month = int(index - year * 12) + 1;
    const int lastDay = QDate(int(year), month, 1).daysInMonth();
    // A day the month does not have becomes its last: 31 January 2023 plus 1 month is 28 February.
    // Steps therefore do not add up: one more month gives 28 March, while 2 months at once give 31
    // March.
    return {QDate(int(year), month, std::min(d.day(), lastDay)), value.time};
}

TDateTime Now()
{
    if (clockSource()) {
        // A clock that was set may answer in any time zone; dates and times here are local.
        const QDateTime now = clockSource()().toLocalTime();
        return {now.date(), now.time()};
    }
    // The C library's local time is far cheaper than QDateTime's, and the
    // overview asks for today three times a record.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // struct tm counts years from 1900 and months from 0. A leap second can show as 60, which
    // QTime would refuse, so it is held at 59.
    return {QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
            QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(ts.tv_nsec / 1000000))};
}

TDateTime Date()
{
    // Goes through Now(), so a clock given to SetClock() also decides what today is, and with it
    // the window for two-digit years.
    return {Now().date, QTime(0, 0)};
}

void SetClock(std::function<QDateTime()> clock)
{
    // An empty function brings back the system clock.
    clockSource() = std::move(clock);
}

bool IsDatePattern(const QString &pattern)
{
    // Accepts what readDate() can read: a day, a month and a year in any order, and no part of a
    // time.
    bool day = false, month = false, year = false;
    // The cache holds these tokens for the length of the loop, as its body parses no other
    // pattern.
    for (const Token &t : *tokenize(pattern)) {
        switch (t.kind) {
        case Token::Literal: break;
        case Token::Day: day = true; break;
        case Token::Month: month = true; break;
        case Token::Year: year = true; break;
        default: return false;
        }
    }
    return day && month && year;
}

QString QtDateFormat(const TFormatSettings &settings)
{
    // "%d.%m.%Y" becomes dd'.'MM'.'yyyy, and "%-d" becomes a single d. The year has four digits,
    // as format() writes it.
    QString out;
    const std::shared_ptr<const Tokens> tokens = tokenize(settings.ShortDateFormat);
    for (const Token &t : *tokens) {
        switch (t.kind) {
        case Token::Day: out += t.padded ? u"dd"_s : u"d"_s; break;
        case Token::Month: out += t.padded ? u"MM"_s : u"M"_s; break;
        case Token::Year: out += u"yyyy"_s; break;
        case Token::Literal: {
            // Text is quoted because Qt would take letters such as d or M in it for parts of the
            // date; an apostrophe inside is doubled. Two quoted pieces side by side would read as
            // an apostrophe between them, which cannot arise while appendLiteral() joins
            // neighbouring text.
            QString quoted = t.text;
            quoted.replace(u'\'', u"''"_s);
            out += u'\'' + quoted + u'\'';
            break;
        }
        // Parts of a time are left out, as the result describes a date.
        default: break;
        }
    }
    return out;
}
