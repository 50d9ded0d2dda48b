// SPDX-License-Identifier: GPL-3.0-or-later
// book: a visit booked or cancelled; round: the day's booked visits as a
// list, on paper and for the phone's calendar.

#include "AdminSupport.h"
#include "Bookings.h"
#include "Commands.h"
#include "Csv.h"
#include "DateText.h"
#include "Files.h"
#include "RegisterEngine.h"
#include "RegisterName.h"
#include "Round.h"

#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Carries out two commands on a register. Book either cancels a booking by its ID or stores a new
// one, printing the new ID on stdout and any overlaps on stderr. Round reads the stops and offers
// of a span of days into one TRound, closes the engine, and then writes a calendar, a PDF, a
// printed list or a mix of these from it. Both check their options before they open the register,
// so a usage error leaves it untouched.
QDate ParseDay(const QString &option, const QString &text)
{
    // An impossible day such as 2023-02-30 gives an invalid date, just as a wrong layout does, so
    // one test catches both.
    const QDate day = QDate::fromString(text.trimmed(), u"yyyy-MM-dd"_s);
    if (!day.isValid())
        throw UsageError(option + u" takes a date as YYYY-MM-DD, not '"_s + text + u"'"_s);
    return day;
}

// Joins the cells into one line. CSV cells may keep their line breaks, while Flat removes tabs and
// breaks from the text form, where they would shift columns or split the row.
void PrintRow(const QStringList &cells, bool csv)
{
    QByteArray line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += csv ? ',' : '\t';
        if (csv)
            AppendCsvField(line, CsvText(cells[i]));
        else
            line += Flat(cells[i]);
    }
    Print(line + (csv ? "\r\n" : "\n"));
}

// The file takes its name at Commit, so an exception in Write leaves before anything is put at
// path.
void WriteNew(const QString &path, const QByteArray &bytes)
{
    Fs::NewFile file(path);
    file.Write(bytes);
    file.Commit();
}

// The round as lines: each stop, then the customers offered.
void PrintRound(const TRound &round, bool csv)
{
    if (csv) {
        // Thirteen columns. The stop rows and offer rows below must each supply thirteen cells in
        // this order, with empty strings where a column does not apply.
        PrintRow({u"Druh"_s, u"Začátek"_s, u"Minut"_s, u"Objednávka"_s, u"Zákazník"_s, u"Jméno"_s, u"Adresa"_s,
                  u"Telefon"_s, u"Úkon"_s, u"Stav"_s, u"Termíny"_s, u"Nedostatky"_s, u"Poznámka"_s},
                 true);
    }
    for (const TRoundStop &stop : round.stops) {
        const TBooking &b = stop.booking;
        // Cancelled visits are left out of the printed list only; the calendar and the PDF are
        // given the whole round.
        if (b.state == TBookingState::Cancelled)
            continue;
        // A booking can outlast its customer's record; the stop is still listed, with this text in
        // place of the name.
        const QString name = stop.customerFound ? stop.name : u"(zákazník už v rejstříku není)"_s;
        // The booking's own note comes first, then the stop's; blank ones are dropped so that no
        // empty entry is joined or printed.
        QStringList notes;
        if (!b.note.trimmed().isEmpty())
            notes << b.note.trimmed();
        if (!stop.note.trimmed().isEmpty())
            notes << stop.note.trimmed();
        if (csv) {
            PrintRow({u"objednávka"_s, BookingTimeText(b.start), QString::number(b.minutes), QString::number(b.id),
                      QString::number(b.customerId), name, stop.address, stop.phone, b.task, BookingStateText(b.state),
                      stop.flues.join(u"; "_s), stop.defects.join(u"; "_s), notes.join(u"; "_s)},
                     true);
            // The CSV row already holds flues, defects and notes joined by "; ", so the indented
            // lines below are for the text form alone.
            continue;
        }
        // A round of one day shows times only; a longer one puts the date before them, since the
        // same hour may occur on several days.
        const QString when = round.from == round.to ? StopTimes(b) : b.start.toString(u"yyyy-MM-dd "_s) + StopTimes(b);
        PrintRow(
            {when, QString::number(b.customerId), name, stop.address, stop.phone, b.task, BookingStateText(b.state)},
            false);
        // What the sweep needs at the door, indented under the stop.
        for (const QString &flue : stop.flues)
            Print("\t" + Flat(flue) + '\n');
        for (const QString &defect : stop.defects)
            Print("\tnedostatek: " + Flat(defect) + '\n');
        for (const QString &note : notes)
            Print("\tpoznámka: " + Flat(note) + '\n');
    }
    if (!csv && !round.offers.isEmpty())
        Print("nabídka:\n");
    for (const TRoundOffer &offer : round.offers) {
        // An offer without a valid due date gets an empty cell, which keeps the later columns of
        // the text row in place.
        const QString due = offer.due.isValid() ? offer.due.toString(Qt::ISODate) : QString();
        if (csv) {
            PrintRow({u"nabídka"_s, QString(), QString(), QString(), QString::number(offer.customerId), offer.name,
                      offer.address, offer.phone, QString(), QString(), offer.what.join(u"; "_s), QString(), QString()},
                     true);
        } else {
            PrintRow({due, QString::number(offer.customerId), offer.name, offer.address, offer.phone,
                      offer.what.join(u"; "_s)},
                     false);
        }
    }
    // Print only fills the buffer, so a write error may first appear here.
    if (std::fflush(stdout) != 0)
        FailWriting();
}

} // namespace

int Book(const TArguments &args)
{
    const QString path = args.Operands(u"book"_s, {u"the REGISTER"_s})[0];
    if (args.IsSet(u"cancel"_s)) {
        // Cancelling needs the ID alone. Options that describe a new booking are refused rather
        // than ignored, so a mixed-up command changes nothing.
        for (const QString &other : {u"customer"_s, u"at"_s, u"minutes"_s, u"task"_s, u"note"_s}) {
            if (args.IsSet(other))
                throw UsageError(u"--cancel takes no --"_s + other);
        }
        const qint64 id = ParseId(u"--cancel"_s, args.Value(u"cancel"_s));
        const std::unique_ptr<TEngine> engine = OpenRegisterEngine(path, false);
        RequireRegisterTable(*engine, path);
        TBookings bookings(*engine);
        try {
            WithEngine(u"cannot cancel the booking in"_s, path, [&] { bookings.Cancel(id); });
        } catch (const ENotFound &) {
            // arg is applied to the literal before the name is appended, so a "%1" in the path is
            // left as it is.
            throw Failure{ExitFailure, u"there is no booking with ID %1 in "_s.arg(id) + DisplayName(path)};
        }
        std::printf("Cancelled booking %lld.\n", static_cast<long long>(id));
        return 0;
    }
    if (!args.IsSet(u"customer"_s) || !args.IsSet(u"at"_s))
        throw UsageError(u"book needs --customer ID and --at \"YYYY-MM-DD HH:MM\", or --cancel ID"_s);
    TBooking booking;
    booking.customerId = ParseId(u"--customer"_s, args.Value(u"customer"_s));
    booking.start = BookingTimeFromText(args.Value(u"at"_s));
    if (!booking.start.isValid())
        throw UsageError(u"--at takes \"YYYY-MM-DD HH:MM\", not '"_s + args.Value(u"at"_s) + u"'"_s);
    if (args.IsSet(u"minutes"_s)) {
        bool ok = false;
        booking.minutes = args.Value(u"minutes"_s).toInt(&ok);
        // At most one day: "90" passes, while "0", "1441" and "1h" are refused. Without the
        // option, minutes keeps the value a new TBooking starts with.
        if (!ok || booking.minutes <= 0 || booking.minutes > 24 * 60)
            throw UsageError(u"--minutes takes a number of minutes from 1 to 1440, not '"_s + args.Value(u"minutes"_s)
                             + u"'"_s);
    }
    booking.task = args.Value(u"task"_s);
    booking.note = args.Value(u"note"_s);

    const std::unique_ptr<TEngine> engine = OpenRegisterEngine(path, false);
    RequireRegisterTable(*engine, path);
    TBookings bookings(*engine);
    QList<TBooking> overlapping;
    try {
        // Add fills the list of overlapping bookings and sets booking.id, both of which are used
        // below once the booking is stored.
        WithEngine(u"cannot store the booking in"_s, path, [&] { bookings.Add(booking, &overlapping); });
    } catch (const ENotFound &e) {
        throw Failure{ExitFailure,
                      u"customer ID %1 is not in "_s.arg(e.Id()) + DisplayName(path) + u"; nothing was stored"_s};
    }
    // Told, not refused: the sweep may well mean two visits next door.
    for (const TBooking &other : overlapping) {
        PrintError(u"booking %1 overlaps booking %2 (customer ID %3, %4, %5 minutes)"_s.arg(booking.id)
                       .arg(other.id)
                       .arg(other.customerId)
                       .arg(BookingTimeText(other.start))
                       .arg(other.minutes));
    }
    // The bare ID is all that goes to stdout, so a script can read it; the overlap messages went
    // to stderr.
    std::printf("%lld\n", static_cast<long long>(booking.id));
    if (std::fflush(stdout) != 0)
        FailWriting();
    return 0;
}

// Settles the days, the format and the output files first, then reads the register once and makes
// every output from that one reading.
int Round(const TArguments &args)
{
    const QString path = args.Operands(u"round"_s, {u"the REGISTER"_s})[0];
    QDate from, to;
    if (args.IsSet(u"date"_s)) {
        if (args.IsSet(u"from"_s) || args.IsSet(u"to"_s))
            throw UsageError(u"round takes --date or --from and --to, not both"_s);
        from = to = ParseDay(u"--date"_s, args.Value(u"date"_s));
    } else if (args.IsSet(u"from"_s) && args.IsSet(u"to"_s)) {
        from = ParseDay(u"--from"_s, args.Value(u"from"_s));
        to = ParseDay(u"--to"_s, args.Value(u"to"_s));
        // Equal days are allowed and make a round of one day, the same as --date.
        if (to < from)
            throw UsageError(u"--to comes before --from"_s);
        // daysTo counts the steps between the days: 2024-01-01 to 2025-01-01 is 366 and passes,
        // one day more is refused.
        if (from.daysTo(to) > 366)
            throw UsageError(u"round takes a year at most"_s);
    } else {
        throw UsageError(u"round needs --date YYYY-MM-DD, or --from and --to"_s);
    }
    bool csv = false;
    if (args.IsSet(u"format"_s)) {
        const QString format = args.Value(u"format"_s);
        if (format != u"text"_s && format != u"csv"_s)
            throw UsageError(u"--format takes text or csv, not '"_s + format + u"'"_s);
        csv = format == u"csv"_s;
    }
    const QString ics = args.Value(u"ics"_s);
    const QString pdf = args.Value(u"pdf"_s);
    // Both targets are checked before the register is opened, so a name already taken is reported
    // before any work is done.
    if (!ics.isEmpty())
        RequireNothingAt(ics);
    if (!pdf.isEmpty())
        RequireNothingAt(pdf);
    // Neither file exists yet, so the checks above would let the same name through twice.
    if (!ics.isEmpty() && ics == pdf)
        throw UsageError(u"--ics and --pdf name the same file"_s);

    // Writable where it may be: the visits stored since settle bookings.
    std::unique_ptr<TEngine> engine;
    try {
        engine = OpenRegisterEngine(path, false);
    } catch (const Failure &) {
        // A register that cannot be opened for writing can still be listed. If this attempt fails
        // too, its own Failure reaches the user.
        engine = OpenRegisterEngine(path, true);
    }
    RequireRegisterTable(*engine, path);
    TRound round;
    WithEngine(u"cannot read the bookings of"_s, path, [&] { round = ReadRound(*engine, from, to, from == to); });
    // The round now holds all that the outputs need, so the register is not kept open while files
    // are written.
    engine.reset();

    if (!ics.isEmpty())
        WriteNew(ics, RoundCalendar(round, QDateTime(Now().date, Now().time)));
    if (!pdf.isEmpty())
        WriteNew(pdf, RoundPdf(round));
    // With --pdf or --ics alone nothing is printed; adding --format asks for the list as well.
    // With neither file, the list is the result.
    if ((ics.isEmpty() && pdf.isEmpty()) || args.IsSet(u"format"_s))
        PrintRound(round, csv);
    return 0;
}
