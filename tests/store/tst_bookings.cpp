// SPDX-License-Identifier: GPL-3.0-or-later
// Booked visits: a day in time order, overlaps told but kept, a customer
// who is not there refused, a booking settled by the day's visit.
#include "Bookings.h"
#include "DateText.h"
#include "FlueStore.h"
#include "RegisterFixture.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Each test that stores something builds its own RegisterFixture, so ids start at 1 again and no
// booking carries over. Only the format settings and the clock are shared.
class TestBookings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetFormatSettings({u"%-d.%-m.%Y"_s, u"%H:%M:%S"_s, {}, {}});
        // The evening of the day listed: its visits are stored once they are done.
        SetClock([] { return QDateTime(QDate(2026, 12, 18), QTime(18, 0)); });
    }

    // Steps, one a line: "add CUSTOMER YYYY-MM-DD HH:MM MINUTES" (the
    // bookings are numbered from 1 as added), "cancel ID", "visit CUSTOMER
    // YYYY-MM-DD", "delete CUSTOMER". Then 18 December 2026 as listed, and
    // what each add said.
    void day_data()
    {
        // A line of "day" reads start, customer, minutes, state. A line of "said" is the new
        // booking's id, with " overlaps " and the other's id if there is one, or "refused " and
        // the customer's id.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("day");
        QTest::addColumn<QStringList>("said");

        // Added out of time order on purpose. The booking for the 19th takes id 3 but is not
        // listed, so the last one added is 4.
        QTest::newRow("time order, the next day apart")
            << QStringList{u"add 2 2026-12-18 10:00 30"_s, u"add 1 2026-12-18 08:00 30"_s,
                           u"add 3 2026-12-19 07:00 30"_s, u"add 3 2026-12-18 09:00 45"_s}
            << QStringList{u"08:00 1 30 objednáno"_s, u"09:00 3 45 objednáno"_s, u"10:00 2 30 objednáno"_s}
            << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s};
        // The first lasts from 08:00 to 09:00 and the second starts at 08:30. The overlap is
        // reported to the caller, not refused.
        QTest::newRow("overlap told, both kept")
            << QStringList{u"add 1 2026-12-18 08:00 60"_s, u"add 2 2026-12-18 08:30 30"_s}
            << QStringList{u"08:00 1 60 objednáno"_s, u"08:30 2 30 objednáno"_s}
            << QStringList{u"1"_s, u"2 overlaps 1"_s};
        // The first ends at 08:30, the very minute the second starts, so the end of a booking does
        // not belong to it.
        QTest::newRow("one after the other is no overlap")
            << QStringList{u"add 1 2026-12-18 08:00 30"_s, u"add 2 2026-12-18 08:30 30"_s}
            << QStringList{u"08:00 1 30 objednáno"_s, u"08:30 2 30 objednáno"_s} << QStringList{u"1"_s, u"2"_s};
        // 23:45 and 30 minutes end at 00:15, so the search for overlaps has to reach back into the
        // day before. The list goes by the start, which is why the first booking is not in it.
        QTest::newRow("over midnight") << QStringList{u"add 1 2026-12-17 23:45 30"_s, u"add 2 2026-12-18 00:00 30"_s}
                                       << QStringList{u"00:00 2 30 objednáno"_s}
                                       << QStringList{u"1"_s, u"2 overlaps 1"_s};
        QTest::newRow("cancelled stays listed, takes no time")
            << QStringList{u"add 1 2026-12-18 08:00 60"_s, u"cancel 1"_s, u"add 2 2026-12-18 08:30 30"_s}
            << QStringList{u"08:00 1 60 zrušeno"_s, u"08:30 2 30 objednáno"_s} << QStringList{u"1"_s, u"2"_s};
        // Customer 2 was visited too, but on the 17th, which leaves the booking of the 18th open.
        QTest::newRow("done by the customer's visit that day only")
            << QStringList{u"add 1 2026-12-18 08:00 30"_s, u"add 2 2026-12-18 09:00 30"_s, u"visit 1 2026-12-18"_s,
                           u"visit 2 2026-12-17"_s}
            << QStringList{u"08:00 1 30 hotovo"_s, u"09:00 2 30 objednáno"_s} << QStringList{u"1"_s, u"2"_s};
        QTest::newRow("a cancelled one is not done by a visit")
            << QStringList{u"add 1 2026-12-18 08:00 30"_s, u"cancel 1"_s, u"visit 1 2026-12-18"_s}
            << QStringList{u"08:00 1 30 zrušeno"_s} << QStringList{u"1"_s};
        // The refused booking uses up no number: the next one still gets id 1.
        QTest::newRow("customer not in the register refused")
            << QStringList{u"add 9 2026-12-18 08:00 30"_s, u"add 1 2026-12-18 08:00 30"_s}
            << QStringList{u"08:00 1 30 objednáno"_s} << QStringList{u"refused 9"_s, u"1"_s};
        // The booking keeps the customer's id and its state although the customer's row is gone.
        QTest::newRow("customer deleted after booking")
            << QStringList{u"add 2 2026-12-18 08:00 30"_s, u"delete 2"_s} << QStringList{u"08:00 2 30 objednáno"_s}
            << QStringList{u"1"_s};
    }

    // Plays the steps through the program's classes, then checks the result twice over: the stored
    // states through a separate connection, and the day as TBookings lists it.
    void day()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, day);
        QFETCH(QStringList, said);

        RegisterFixture f;
        f.createRegister();
        // In a fresh register these get the ids 1, 2 and 3 that the steps use, so 9 is nobody.
        f.addNames({u"Novák"_s, u"Dvořák"_s, u"Svoboda"_s});
        f.open();
        // Both objects work on the fixture's connection. Being declared after f, they are
        // destroyed before it.
        TFlueRegister flues(*f.connection);
        TBookings bookings(*f.connection);
        QStringList told;
        for (const QString &step : steps) {
            const QStringList word = step.split(u' ');
            if (word[0] == u"add") {
                TBooking booking;
                booking.customerId = word[1].toLongLong();
                booking.start = BookingTimeFromText(word[2] + u' ' + word[3]);
                booking.minutes = word[4].toInt();
                booking.task = u"kontrola"_s;
                // Fresh for each booking, so one add's overlaps cannot show up in the line of the
                // next.
                QList<TBooking> overlapping;
                try {
                    const qint64 id = bookings.Add(booking, &overlapping);
                    QString line = QString::number(id);
                    for (const TBooking &other : overlapping)
                        line += u" overlaps "_s + QString::number(other.id);
                    told << line;
                } catch (const ENotFound &e) {
                    // The exception carries the id that was not found, here the customer's.
                    told << u"refused "_s + QString::number(e.Id());
                }
            } else if (word[0] == u"cancel") {
                bookings.Cancel(word[1].toLongLong());
            } else if (word[0] == u"visit") {
                const qint64 customer = word[1].toLongLong();
                // A visit needs a check of one of the customer's flues, so the first visit of a
                // customer makes one and later visits use it again.
                QList<TFlue> own = flues.Flues(customer);
                if (own.isEmpty()) {
                    TFlue flue;
                    flue.customerId = customer;
                    flue.label = u"Komín"_s;
                    flues.AddFlue(flue);
                    // Appended only after AddFlue, because the check below takes the flue's id
                    // from this copy.
                    own << flue;
                }
                TVisit visit;
                visit.customerId = customer;
                visit.date = QDate::fromString(word[2], Qt::ISODate);
                TFlueCheck check;
                check.flueId = own[0].id;
                visit.checks << check;
                // No step marks a booking done; storing the visit has to do that by itself.
                flues.StoreVisit(visit);
            } else if (word[0] == u"delete") {
                // Deletes the row as another program would, past the classes under test.
                f.exec({u"DELETE FROM \"Vorbany\" WHERE \"ID\" = "_s + word[1]});
            }
        }
        QCOMPARE(told, said);

        const auto listed = [&] {
            QStringList lines;
            for (const TBooking &b : bookings.Day(QDate(2026, 12, 18))) {
                lines << b.start.toString(u"HH:mm"_s) + u' ' + QString::number(b.customerId) + u' '
                        + QString::number(b.minutes) + u' ' + BookingStateText(b.state);
            }
            return lines;
        };
        // Stored done with the visit, before anything reads the bookings.
        QStringList stored = f.column(u"SELECT \"Stav\" FROM \"Objednávky\" WHERE \"Začátek\" LIKE '2026-12-18%' "
                                      "ORDER BY \"Začátek\""_s);
        // The state is what follows the third space, so "08:00 1 30 hotovo" leaves "hotovo". Both
        // lists are in order of start, so they can be compared line by line.
        QStringList expected;
        for (const QString &line : day)
            expected << line.section(u' ', 3);
        QCOMPARE(stored, expected);
        QCOMPARE(listed(), day);
        // Listed a second time to show that reading the day changes nothing in it.
        QCOMPARE(listed(), day);
    }

    // Reading makes nothing; a refused first booking leaves no table; a
    // cancel of what is not there says so.
    void nothingMadeByReadingOrRefusal()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s});
        f.open();
        TBookings bookings(*f.connection);
        QVERIFY(bookings.Day(QDate(2026, 12, 18)).isEmpty());
        TBooking booking;
        booking.customerId = 5;
        booking.start = QDateTime(QDate(2026, 12, 18), QTime(8, 0));
        // The register has one customer, so 5 does not exist.
        QVERIFY_THROWS_EXCEPTION(ENotFound, bookings.Add(booking));
        // Asked through another connection, which sees what is really stored and not what this one
        // may remember.
        QVERIFY(!f.other()->TableExists(u"Objednávky"_s));
        // With no table yet, this must still be a plain "not found" and not an error from the
        // database.
        QVERIFY_THROWS_EXCEPTION(ENotFound, bookings.Cancel(1));
        booking.customerId = 1;
        // The refused attempt left no trace, so the first booking stored is number 1.
        QCOMPARE(bookings.Add(booking), 1);
        QVERIFY_THROWS_EXCEPTION(ENotFound, bookings.Cancel(2));
        // The date is where the search starts: the booking of 18 December is found from the 1st
        // on, but not from the 19th on.
        QCOMPARE(bookings.OfCustomer(1, QDate(2026, 12, 1)).size(), 1);
        QVERIFY(bookings.OfCustomer(1, QDate(2026, 12, 19)).isEmpty());
    }

    // What storing a visit calls inside its transaction: that customer's
    // bookings of that day alone, a cancelled one left so.
    void markedDoneInsideAWrite()
    {
        RegisterFixture f;
        f.createRegister();
        f.addNames({u"Novák"_s, u"Dvořák"_s});
        f.open();
        TBookings bookings(*f.connection);
        // The ids follow this order, 1 to 5. The times probe the limits of the day: 23:30 on the
        // 18th still belongs to it, midnight of the 19th no longer does. Number 4 is another
        // customer's, and number 5 is cancelled below.
        for (const auto &[customer, at] :
             QList<std::pair<qint64, QDateTime>>{{1, QDateTime(QDate(2026, 12, 18), QTime(8, 0))},
                                                 {1, QDateTime(QDate(2026, 12, 18), QTime(23, 30))},
                                                 {1, QDateTime(QDate(2026, 12, 19), QTime(0, 0))},
                                                 {2, QDateTime(QDate(2026, 12, 18), QTime(9, 0))},
                                                 {1, QDateTime(QDate(2026, 12, 18), QTime(10, 0))}}) {
            TBooking booking;
            booking.customerId = customer;
            booking.start = at;
            bookings.Add(booking);
        }
        bookings.Cancel(5);
        const auto engine = f.other();
        // The caller opens and commits the transaction, as MarkDone is meant to run inside one
        // that is already writing.
        engine->Begin(TEngine::TTransaction::Write);
        TBookings::MarkDone(*engine, 1, QDate(2026, 12, 18));
        // Has to come before the query below, which uses a connection of its own and would not see
        // uncommitted changes.
        engine->Commit();
        QCOMPARE(f.column(u"SELECT \"Stav\" FROM \"Objednávky\" ORDER BY \"ID\""_s),
                 (QStringList{u"hotovo"_s, u"hotovo"_s, u"objednáno"_s, u"objednáno"_s, u"zrušeno"_s}));
    }

    void timeText_data()
    {
        // The format is exact: a date without a time and a time with seconds are both refused, as
        // are days and hours that do not exist, such as 30 February or 24:00.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("minutes") << u"2026-12-18 08:05"_s << true;
        QTest::newRow("no time") << u"2026-12-18"_s << false;
        QTest::newRow("seconds") << u"2026-12-18 08:05:00"_s << false;
        QTest::newRow("no such day") << u"2026-02-30 08:00"_s << false;
        QTest::newRow("no such hour") << u"2026-12-18 24:00"_s << false;
    }
    void timeText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const QDateTime time = BookingTimeFromText(text);
        QCOMPARE(time.isValid(), valid);
        // A valid time must give back the very same text, leading zeros included, so 08:05 may not
        // turn into 8:5.
        if (valid)
            QCOMPARE(BookingTimeText(time), text);
    }
};

QTEST_GUILESS_MAIN(TestBookings)
#include "tst_bookings.moc"
