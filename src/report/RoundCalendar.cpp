// SPDX-License-Identifier: GPL-3.0-or-later
// The round for the phone's calendar, as RFC 5545 has it.
#include "Round.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// A text value: backslash, semicolon, comma and line breaks escaped.
QString Escaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u';' || c == u',') {
            escaped += u'\\';
            escaped += c;
        } else if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            escaped += u"\\n"_s;
        } else if (c == u'\n') {
            escaped += u"\\n"_s;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            // Other control characters are not allowed in a value.
            escaped += u' ';
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// One content line, folded so that no line is longer than 75 octets
// without its CRLF, never inside a UTF-8 sequence.
void AppendLine(QByteArray &out, const QString &line)
{
    const QByteArray utf8 = line.toUtf8();
    qsizetype width = 75;
    qsizetype begin = 0;
    while (utf8.size() - begin > width) {
        qsizetype cut = begin + width;
        // Back to the start of a character: continuation bytes are 10xxxxxx.
        while (cut > begin && (uchar(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        out += utf8.mid(begin, cut - begin);
        out += "\r\n ";
        begin = cut;
        width = 74; // the leading space counts
    }
    out += utf8.mid(begin);
    out += "\r\n";
}

QString Local(const QDateTime &time)
{
    return time.toString(u"yyyyMMdd'T'HHmmss"_s);
}

// Central European time with the EU's rules: summer time from the last
// Sunday of March, 02:00, to the last Sunday of October, 03:00.
const QStringList Prague{
    u"BEGIN:VTIMEZONE"_s,
    u"TZID:Europe/Prague"_s,
    u"BEGIN:DAYLIGHT"_s,
    u"TZOFFSETFROM:+0100"_s,
    u"TZOFFSETTO:+0200"_s,
    u"TZNAME:CEST"_s,
    u"DTSTART:19700329T020000"_s,
    u"RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"_s,
    u"END:DAYLIGHT"_s,
    u"BEGIN:STANDARD"_s,
    u"TZOFFSETFROM:+0200"_s,
    u"TZOFFSETTO:+0100"_s,
    u"TZNAME:CET"_s,
    u"DTSTART:19701025T030000"_s,
    u"RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"_s,
    u"END:STANDARD"_s,
    u"END:VTIMEZONE"_s,
};

} // namespace

QByteArray RoundCalendar(const TRound &round, const QDateTime &stamp)
{
    QByteArray out;
    for (const QString &line : {u"BEGIN:VCALENDAR"_s, u"VERSION:2.0"_s, u"PRODID:-//Vorbany//Plan dne//CS"_s,
                                u"CALSCALE:GREGORIAN"_s, u"METHOD:PUBLISH"_s})
        AppendLine(out, line);
    for (const QString &line : Prague)
        AppendLine(out, line);
    const QString stampText = stamp.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    for (const TRoundStop &stop : round.stops) {
        const TBooking &booking = stop.booking;
        if (!booking.start.isValid())
            continue;
        const QString name = stop.customerFound ? stop.name.simplified() : u"zákazník %1"_s.arg(booking.customerId);
        QStringList description;
        if (!stop.phone.trimmed().isEmpty())
            description << u"Telefon: "_s + stop.phone.trimmed();
        description << stop.flues << stop.defects;
        if (!booking.note.trimmed().isEmpty())
            description << u"Poznámka: "_s + booking.note.trimmed();
        if (!stop.note.trimmed().isEmpty())
            description << u"Poznámka zákazníka: "_s + stop.note.trimmed();
        const QString status = booking.state == TBookingState::Cancelled ? u"CANCELLED"_s : u"CONFIRMED"_s;

        AppendLine(out, u"BEGIN:VEVENT"_s);
        // The booking's ID names the event: importing the round again
        // updates the event instead of adding another.
        AppendLine(out, u"UID:objednavka-%1@vorbany"_s.arg(booking.id));
        AppendLine(out, u"DTSTAMP:"_s + stampText);
        AppendLine(out, u"DTSTART;TZID=Europe/Prague:"_s + Local(booking.start));
        AppendLine(out, u"DTEND;TZID=Europe/Prague:"_s + Local(booking.end()));
        AppendLine(out,
                   u"SUMMARY:"_s
                       + Escaped(booking.task.trimmed().isEmpty() ? name : name + u" – "_s + booking.task.trimmed()));
        if (!stop.address.trimmed().isEmpty())
            AppendLine(out, u"LOCATION:"_s + Escaped(stop.address.trimmed()));
        if (!description.isEmpty())
            AppendLine(out, u"DESCRIPTION:"_s + Escaped(description.join(u'\n')));
        AppendLine(out, u"STATUS:"_s + status);
        AppendLine(out, u"END:VEVENT"_s);
    }
    AppendLine(out, u"END:VCALENDAR"_s);
    return out;
}
