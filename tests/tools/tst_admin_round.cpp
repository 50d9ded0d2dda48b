// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin book and round, run as a user would on a fixed day
// (VORBANY_TODAY): the day's list, its paper read back with pdftotext and
// its calendar file read back by Python's icalendar parser.

#include "AdminTest.h"
#include "FieldNames.h"
#include "FlueStore.h"
#include "SqliteEngine.h"

#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// The round is planned on the day before it takes place. Both dates are fixed, so due dates and
// offers do not move with the real calendar.
const QString Today = u"2026-12-17"_s;
const QString Day = u"2026-12-18"_s;

Outcome Admin(const QString &dir, const QStringList &args)
{
    // The date travels in the environment of the tool alone; the test's own process keeps the real
    // day.
    return RunAdmin(dir, args, {{u"VORBANY_TODAY"_s, Today}});
}

// Customers 1 to 9; the dates as the tool writes them in its locale. Only
// customer 2 has a flue: solid fuel, cleaned and checked on 1 June 2026,
// a defect left to be remedied by 31 January 2027.
bool MakeFixture(const QString &dir)
{
    const QString name = RegisterField::Name.toString(), address = RegisterField::Address.toString(),
                  phone = RegisterField::Contact.toString(), inspected = RegisterField::InspectionDate.toString(),
                  note = RegisterField::Note.toString();
    // The date is text in the month/day/year form that initTestCase sets. An empty one means no
    // inspection is recorded in the customer's own row.
    const auto customer = [&](const QString &n, const QString &a, const QString &date) {
        return QVariantMap{{name, n}, {address, a}, {phone, u"777 000 111"_s}, {inspected, date}};
    };
    // IDs follow the position in this list, so the steps of the tests depend on its order:
    // records[0] is customer 1.
    QList<QVariantMap> records{
        customer(u"Sýkorová Eva"_s, u"Školní 220, Lidečko"_s, u"12/14/2025"_s),
        customer(u"Trčka Jan"_s, u"Valašská Bystřice 495"_s, QString()),
        customer(u"Holub Libor"_s, u"Horní 173, Lidečko"_s, u"12/20/2025"_s),
        customer(u"Kolář Petr"_s, u"Valašská Bystřice 12"_s, u"01/10/2026"_s),
        customer(u"Malá Jana"_s, u"Lidečko 595"_s, u"12/25/2025"_s),
        customer(u"Dušek Ota"_s, u"Vsetín 3"_s, u"12/01/2025"_s),
        customer(u"Říha Jan"_s, u"Na Kopci 1, Lidečko"_s, u"12/01/2025"_s),
        customer(u"Zeman Karel"_s, u"Dolní 8, Lidečko"_s, u"12/01/2025"_s),
        customer(u"Nová Alena"_s, u"Nová 5, Lidečko"_s, u"06/01/2026"_s),
    };
    records[0].insert(note, u"zvonek nefunguje"_s);
    if (!MakeRegisterWith(dir, u"Vorbany.mdb"_s, records))
        return false;
    // The engine is local and gone when the function returns, before the first command opens the
    // register.
    TSqliteEngine engine(QDir(dir).filePath(u"Vorbany.mdb"_s), false, 3000);
    TFlueRegister store(engine);
    TFlue flue;
    flue.customerId = 2;
    flue.label = u"Komín 1"_s;
    TAppliance stove;
    stove.fuel = TFuel::Solid;
    stove.powerKw = 12;
    flue.appliances = {stove};
    // Adding the flue gives it the ID that the check below refers to.
    store.AddFlue(flue);
    TVisit visit;
    visit.customerId = 2;
    // The due dates in the tests come from this day: the check a year later, 1 June 2027, and the
    // cleaning four months later, 1 October 2026, which is already past on the round's day.
    visit.date = QDate(2026, 6, 1);
    TFlueCheck check;
    check.flueId = flue.id;
    check.openDefects = u"prasklá vložka"_s;
    check.remedyBy = QDate(2027, 1, 31);
    check.verdict = TVerdict::PassesAfterRemedy;
    visit.checks = {check};
    store.StoreVisit(visit);
    return true;
}

// Whether `lines` holds each of `wanted` as the start of a line, in order.
bool InOrder(const QStringList &lines, const QStringList &wanted, QString &missing)
{
    qsizetype at = 0;
    for (const QString &want : wanted) {
        // Lines that match nothing are passed over, so other lines may stand between the wanted
        // ones. The position is never set back, which is what makes the order count.
        while (at < lines.size() && !lines[at].startsWith(want))
            ++at;
        // The first text not found is handed back for the failure message; on success `missing` is
        // left as it was.
        if (at == lines.size()) {
            missing = want;
            return false;
        }
        // A line is used up by its match, so a text wanted three times needs three lines.
        ++at;
    }
    return true;
}

} // namespace

// Each case makes its own directory and register with MakeFixture and then runs the tool as
// separate commands through Admin. What one command stores, the next has to find in the file.
class TestAdminRound : public QObject
{
    Q_OBJECT

private slots:
    // Must agree with the dates written by MakeFixture, such as "12/14/2025".
    void initTestCase() { SetFormatSettings({u"%m/%d/%Y"_s, u"%H:%M:%S"_s, {}, {}}); }

    // Steps, one a line: "book CUSTOMER HH:MM MINUTES [YYYY-MM-DD]" (on the
    // round's day unless a date is given; bookings are numbered from 1),
    // "cancel ID", "visit CUSTOMER" (stored on the round's day), "delete
    // CUSTOMER". Then the beginnings of lines the round lists in this
    // order, and texts it must not hold.
    void round_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("absent");

        // Booked in the wrong order on purpose. The first line is given in full to fix the
        // columns: time, customer ID, name, address, phone, task and state, with tabs between
        // them.
        QTest::newRow("time order")
            << QStringList{u"book 2 10:00 60"_s, u"book 1 08:00 30"_s}
            << QStringList{u"08:00–08:30\t1\tSýkorová Eva\tŠkolní 220, Lidečko\t777 000 111\tkontrola\tobjednáno"_s,
                           u"10:00–11:00\t2\tTrčka Jan"_s}
            << QStringList{};
        // The second booking lies inside the first, 08:30 to 09:00 within 08:00 to 09:00; both
        // stay and are sorted by their start.
        QTest::newRow("overlap kept") << QStringList{u"book 1 08:00 60"_s, u"book 3 08:30 30"_s}
                                      << QStringList{u"08:00–09:00\t1\t"_s, u"08:30–09:00\t3\t"_s} << QStringList{};
        // "cancel 1" names the booking, which here happens to be customer 1's. With it gone,
        // Lidečko is no longer on the round, and Vsetín has no other customer, so there must be no
        // offer at all.
        QTest::newRow("cancelled: not listed, its town not searched")
            << QStringList{u"book 1 08:00 30"_s, u"book 6 11:00 30"_s, u"cancel 1"_s}
            << QStringList{u"11:00–11:30\t6\tDušek Ota"_s} << QStringList{u"Sýkorová"_s, u"nabídka"_s};
        // The visit does not mention the booking; the same customer and the same day are enough to
        // turn the state from "objednáno" to "hotovo".
        QTest::newRow("done by the customer's visit that day")
            << QStringList{u"book 2 10:00 60"_s, u"visit 2"_s}
            << QStringList{u"10:00–11:00\t2\tTrčka Jan\tValašská Bystřice 495\t777 000 111\tkontrola\thotovo"_s}
            << QStringList{u"objednáno"_s};
        // Once a customer has a flue, its own dates count, so the yearly rule must not show beside
        // them.
        QTest::newRow("flue by the decree, its open defect")
            << QStringList{u"book 2 10:00 60"_s}
            << QStringList{u"10:00–11:00\t2\t"_s, u"\tKomín 1: kontrola do 1.6.2027, čištění do 1.10.2026"_s,
                           u"\tnedostatek: Komín 1: prasklá vložka (odstranit do 31.1.2027)"_s}
            << QStringList{u"roční"_s};
        // The last inspection on 14 December 2025 makes the next one due on 14 December 2026. It
        // is listed although that day has passed.
        QTest::newRow("customer without flues: the yearly rule, the notes")
            << QStringList{u"book 1 08:00 30"_s}
            << QStringList{u"08:00–08:30\t1\t"_s, u"\troční kontrola do 14.12.2026"_s,
                           u"\tpoznámka: zvonek nefunguje"_s}
            << QStringList{};
        // The town is Lidečko, taken from "Školní 220, Lidečko", and it also matches "Lidečko
        // 595". Zeman is overdue since 1 December and still offered. Říha has a booking on 20
        // December, Nová is not due until June 2027, and Kolář and Dušek live elsewhere.
        QTest::newRow("offered in a town after the comma, not booked later")
            << QStringList{u"book 1 08:00 30"_s, u"book 7 09:00 30 2026-12-20"_s}
            << QStringList{u"nabídka:"_s, u"2026-12-01\t8\tZeman Karel"_s, u"2026-12-20\t3\tHolub Libor"_s,
                           u"2026-12-25\t5\tMalá Jana\tLidečko 595"_s}
            << QStringList{u"Říha"_s, u"Nová Alena"_s, u"Kolář"_s, u"Dušek"_s};
        // With no comma the town is the address without its house number: "Valašská Bystřice 495"
        // and "Valašská Bystřice 12" belong together.
        QTest::newRow("offered in a town without a comma")
            << QStringList{u"book 2 10:00 60"_s}
            << QStringList{u"nabídka:"_s, u"2027-01-10\t4\tKolář Petr\tValašská Bystřice 12"_s}
            << QStringList{u"Holub"_s, u"Malá"_s};
        // The booking holds only the customer's ID, so the name gives way to a note and the
        // address and phone columns stay empty. No address means no town, hence no offers.
        QTest::newRow("customer deleted after booking")
            << QStringList{u"book 8 09:00 30"_s, u"delete 8"_s}
            << QStringList{u"09:00–09:30\t8\t(zákazník už v rejstříku není)\t\t\tkontrola\tobjednáno"_s}
            << QStringList{u"nabídka"_s};
    }

    void round()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, absent);

        QTemporaryDir dir;
        QVERIFY(MakeFixture(dir.path()));
        const QString path = dir.filePath(u"Vorbany.mdb"_s);
        for (const QString &step : steps) {
            const QStringList word = step.split(u' ');
            if (word[0] == u"book") {
                // The fifth word is the optional date; without it the booking falls on the round's
                // day.
                const QString day = word.size() > 4 ? word[4] : Day;
                const Outcome booked = Admin(dir.path(),
                                             {u"book"_s, u"--customer"_s, word[1], u"--at"_s, day + u' ' + word[2],
                                              u"--minutes"_s, word[3], u"--task"_s, u"kontrola"_s, u"Vorbany.mdb"_s});
                QVERIFY2(booked.exitCode == 0, booked.err.constData());
            } else if (word[0] == u"cancel") {
                const Outcome cancelled = Admin(dir.path(), {u"book"_s, u"--cancel"_s, word[1], u"Vorbany.mdb"_s});
                QVERIFY2(cancelled.exitCode == 0, cancelled.err.constData());
            } else if (word[0] == u"visit") {
                // The visit is stored directly, as the steps need no more than a customer and a
                // date. The engine ends with this branch, before the next command runs.
                TSqliteEngine engine(path, false, 3000);
                TFlueRegister store(engine);
                TVisit visit;
                visit.customerId = word[1].toLongLong();
                visit.date = QDate::fromString(Day, Qt::ISODate);
                TFlueCheck check;
                // value(0) gives a blank flue when the customer has none, so "visit" makes sense
                // for customer 2 only.
                check.flueId = store.Flues(visit.customerId).value(0).id;
                visit.checks = {check};
                store.StoreVisit(visit);
            } else if (word[0] == u"delete") {
                // Deleting the row by SQL leaves the booking in place, which is the state the case
                // is about.
                Reader(path, false).Rows(u"DELETE FROM Vorbany WHERE ID = ?"_s, {word[1].toInt()});
            }
        }
        const Outcome round = Admin(dir.path(), {u"round"_s, u"--date"_s, Day, u"Vorbany.mdb"_s});
        QVERIFY2(round.exitCode == 0, round.err.constData());
        const QString out = QString::fromUtf8(round.out);
        QString missing;
        // The output is split but not trimmed, because the detail lines under a stop are
        // recognised by their leading tab.
        QVERIFY2(InOrder(out.split(u'\n'), lines, missing), qPrintable(u"no line '"_s + missing + u"' in:\n"_s + out));
        for (const QString &text : absent)
            QVERIFY2(!out.contains(text), qPrintable(text + u" in:\n"_s + out));
    }

    // The arguments stand without the command and the register, which the test adds around them.
    void bookRefusesAndTells_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");

        QTest::newRow("customer not in the register")
            << QStringList{u"--customer"_s, u"99"_s, u"--at"_s, u"2026-12-18 08:00"_s} << 1
            << u"vorbany-admin: customer ID 99 is not in Vorbany.mdb; nothing was stored\n"_s;
        // 08:15 falls into the first booking, 08:00 to 08:30. The overlap is told on the error
        // output, yet the exit code is 0 and the booking is stored.
        QTest::newRow("overlap said, booking kept")
            << QStringList{u"--customer"_s, u"3"_s, u"--at"_s, u"2026-12-18 08:15"_s} << 0
            << u"vorbany-admin: booking 2 overlaps booking 1 (customer ID 1, 2026-12-18 08:00, 30 minutes)\n"_s;
        QTest::newRow("no time")
            << QStringList{u"--customer"_s, u"3"_s, u"--at"_s, u"2026-12-18"_s} << 2
            << u"vorbany-admin: --at takes \"YYYY-MM-DD HH:MM\", not '2026-12-18' (see vorbany-admin --help)\n"_s;
        QTest::newRow("no booking to cancel") << QStringList{u"--cancel"_s, u"7"_s} << 1
                                              << u"vorbany-admin: there is no booking with ID 7 in Vorbany.mdb\n"_s;
    }
    void bookRefusesAndTells()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        QTemporaryDir dir;
        QVERIFY(MakeFixture(dir.path()));
        // The first booking gives the later ones something to overlap. It names no length and so
        // takes 30 minutes, and its new ID is the whole output.
        QCOMPARE(
            Admin(dir.path(), {u"book"_s, u"--customer"_s, u"1"_s, u"--at"_s, u"2026-12-18 08:00"_s, u"Vorbany.mdb"_s})
                .out,
            QByteArray("1\n"));
        const Outcome outcome = Admin(dir.path(), QStringList{u"book"_s} + args + QStringList{u"Vorbany.mdb"_s});
        QCOMPARE(QString::fromUtf8(outcome.err), err);
        QCOMPARE(outcome.exitCode, exitCode);
        Reader reader(dir.filePath(u"Vorbany.mdb"_s));
        // One booking was there before; a second row may exist only if the command succeeded.
        QCOMPARE(reader.Value(u"SELECT COUNT(*) FROM \"Objednávky\""_s).toInt(), exitCode == 0 ? 2 : 1);
    }

    // The calendar file read by a real parser: each event's fields, its
    // times in Prague's zone (summer time in July), a cancelled one so.
    void calendarReadBack()
    {
        if (!QFile::exists(u"/usr/bin/python3"_s))
            QSKIP("python3 is not installed (scripts/install-deps --test)");
        QTemporaryDir dir;
        QVERIFY(MakeFixture(dir.path()));
        // The semicolon, comma and backslash have to be escaped in a calendar file, and three
        // repeats make the text too long for one line. The space at the end is not expected back,
        // hence trimmed() below.
        const QString longNote = u"Klíč u sousedky; vchod zezadu, pes – pozor\\zvonek "_s.repeated(3);
        // The second booking sets its length, 13:30 plus 90 minutes being 15:00, and has no task,
        // so its title is the name alone.
        for (const QStringList &args : {
                 QStringList{u"--customer"_s, u"1"_s, u"--at"_s, u"2026-12-18 08:00"_s, u"--task"_s,
                             u"čištění a kontrola"_s, u"--note"_s, longNote},
                 QStringList{u"--customer"_s, u"2"_s, u"--at"_s, u"2026-12-19 13:30"_s, u"--minutes"_s, u"90"_s},
                 QStringList{u"--customer"_s, u"3"_s, u"--at"_s, u"2026-12-20 07:00"_s},
             }) {
            QCOMPARE(Admin(dir.path(), QStringList{u"book"_s} + args + QStringList{u"Vorbany.mdb"_s}).exitCode, 0);
        }
        // Cancelled on the last day of the range: the calendar must still hold the event, marked
        // CANCELLED, while the day's list leaves such a booking out.
        QCOMPARE(Admin(dir.path(), {u"book"_s, u"--cancel"_s, u"3"_s, u"Vorbany.mdb"_s}).exitCode, 0);
        const Outcome written = Admin(dir.path(),
                                      {u"round"_s, u"--from"_s, u"2026-12-14"_s, u"--to"_s, u"2026-12-20"_s, u"--ics"_s,
                                       u"tyden.ics"_s, u"Vorbany.mdb"_s});
        QVERIFY2(written.exitCode == 0, written.err.constData());
        const QByteArray ics = ReadAll(dir.filePath(u"tyden.ics"_s));
        // Calendar lines end in CR LF, so a split at LF leaves the CR on each piece; the empty
        // piece after the last line is skipped.
        for (const QByteArray &line : ics.split('\n')) {
            if (line.isEmpty())
                continue;
            QVERIFY2(line.endsWith('\r'), line.constData());
            // The limit of 75 counts bytes without the line end, not characters, so accented
            // letters weigh two. Continuation lines are measured the same way.
            QVERIFY2(line.size() - 1 <= 75, line.constData());
        }

        QProcess python;
        python.start(QStringLiteral(VORBANY_TOOL_TESTS "/read-ics"), {dir.filePath(u"tyden.ics"_s)});
        QVERIFY(python.waitForFinished(60000));
        const QString err = QString::fromUtf8(python.readAllStandardError());
        // Asked before the exit code, so that a missing module skips the test instead of failing
        // it.
        if (err.contains(u"No module named 'icalendar'"_s))
            QSKIP("python3-icalendar is not installed (scripts/install-deps --test)");
        QVERIFY2(python.exitCode() == 0, qPrintable(err));
        const QStringList events = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(events,
                 (QStringList{
                     u"objednavka-1@vorbany|2026-12-18T08:00:00+01:00|2026-12-18T08:30:00+01:00|CONFIRMED|"
                     "Sýkorová Eva – čištění a kontrola|Školní 220, Lidečko|"
                     "Telefon: 777 000 111/roční kontrola do 14.12.2026/Poznámka: "_s
                         + longNote.trimmed() + u"/Poznámka zákazníka: zvonek nefunguje"_s,
                     u"objednavka-2@vorbany|2026-12-19T13:30:00+01:00|2026-12-19T15:00:00+01:00|CONFIRMED|"
                     "Trčka Jan|Valašská Bystřice 495|Telefon: 777 000 111/Komín 1: kontrola do 1.6.2027, "
                     "čištění do 1.10.2026/Komín 1: prasklá vložka (odstranit do 31.1.2027)"_s,
                     u"objednavka-3@vorbany|2026-12-20T07:00:00+01:00|2026-12-20T07:30:00+01:00|CANCELLED|"
                     "Holub Libor|Horní 173, Lidečko|Telefon: 777 000 111/roční kontrola do 20.12.2026"_s,
                 }));

        // In summer the same zone is two hours ahead.
        QCOMPARE(
            Admin(dir.path(), {u"book"_s, u"--customer"_s, u"1"_s, u"--at"_s, u"2027-07-01 09:00"_s, u"Vorbany.mdb"_s})
                .exitCode,
            0);
        QCOMPARE(
            Admin(dir.path(), {u"round"_s, u"--date"_s, u"2027-07-01"_s, u"--ics"_s, u"leto.ics"_s, u"Vorbany.mdb"_s})
                .exitCode,
            0);
        // The finished process object is used again; starting it anew drops the output of the
        // first run.
        python.start(QStringLiteral(VORBANY_TOOL_TESTS "/read-ics"), {dir.filePath(u"leto.ics"_s)});
        QVERIFY(python.waitForFinished(60000));
        // The cancelled booking keeps its number, so this one is the fourth. Only the start of the
        // output is compared, since the zone offset is the point here.
        QVERIFY(python.readAllStandardOutput().startsWith("objednavka-4@vorbany|2027-07-01T09:00:00+02:00|"));
    }

    // The paper read back: a block per stop with its box and line, the
    // customers offered after them.
    void paperReadBack()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed (scripts/install-deps --test)");
        QTemporaryDir dir;
        QVERIFY(MakeFixture(dir.path()));
        // Pairs of customer and time, booked at 10:00, 08:00 and 09:00, so the paper has to sort
        // them itself.
        for (const QStringList &at :
             {QStringList{u"2"_s, u"2026-12-18 10:00"_s}, QStringList{u"1"_s, u"2026-12-18 08:00"_s},
              QStringList{u"8"_s, u"2026-12-18 09:00"_s}}) {
            QCOMPARE(Admin(dir.path(),
                           {u"book"_s, u"--customer"_s, at[0], u"--at"_s, at[1], u"--task"_s, u"čištění"_s,
                            u"Vorbany.mdb"_s})
                         .exitCode,
                     0);
        }
        const Outcome written
            = Admin(dir.path(), {u"round"_s, u"--date"_s, Day, u"--pdf"_s, u"den.pdf"_s, u"Vorbany.mdb"_s});
        QVERIFY2(written.exitCode == 0, written.err.constData());
        // With a PDF asked for, the list is not printed as well.
        QVERIFY(written.out.isEmpty());
        QProcess text;
        // The layout option keeps what stands side by side on one line, so a box and the text next
        // to it can be matched together once the gaps are reduced to single spaces.
        text.start(u"pdftotext"_s, {u"-layout"_s, dir.filePath(u"den.pdf"_s), u"-"_s});
        QVERIFY(text.waitForFinished(60000));
        QStringList lines;
        for (const QString &line : QString::fromUtf8(text.readAllStandardOutput()).split(u'\n'))
            lines << line.simplified();
        QString missing;
        // The box line is wanted once per stop, and each must be a line of its own after that
        // stop's heading. The offers follow by due date and from both towns: Holub on 20 December,
        // then Kolář on 10 January.
        QVERIFY2(
            InOrder(lines,
                    {u"Plán dne 18. 12. 2026"_s, u"08:00–08:30 Sýkorová Eva – čištění"_s,
                     u"Školní 220, Lidečko, tel. 777 000 111"_s, u"roční kontrola do 14.12.2026"_s,
                     u"Poznámka zákazníka: zvonek nefunguje"_s, u"hotovo Zaplaceno: Kč"_s,
                     u"09:00–09:30 Zeman Karel – čištění"_s, u"hotovo Zaplaceno: Kč"_s,
                     u"10:00–10:30 Trčka Jan – čištění"_s, u"Komín 1: kontrola do 1.6.2027, čištění do 1.10.2026"_s,
                     u"Nedostatek: Komín 1: prasklá vložka (odstranit do 31.1.2027)"_s, u"hotovo Zaplaceno: Kč"_s,
                     u"Lze nabídnout (termín do 30 dnů)"_s, u"Holub Libor"_s, u"Kolář Petr"_s},
                    missing),
            qPrintable(missing + u" not in:\n"_s + lines.join(u'\n')));
    }
};

// A core application without a GUI is enough here, so the test needs no display.
QTEST_GUILESS_MAIN(TestAdminRound)
#include "tst_admin_round.moc"
