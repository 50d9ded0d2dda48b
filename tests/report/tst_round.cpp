// SPDX-License-Identifier: GPL-3.0-or-later
// The day's round read from a register on either engine: the stops with
// their customers, the customers offered in the stops' towns.
#include "Bookings.h"
#include "DateText.h"
#include "RegisterFixture.h"
#include "Round.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Books visits in small registers made for each data row and compares what ReadRound returns: the
// stops with their state and name, and the customers offered beside them. The town rule is first
// checked by itself through TownOf, then through its effect on the offers. The clock and date
// formats set in initTestCase hold for the whole class, while the registers share nothing from row
// to row.
class TestRound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The date format has no leading zeros, as in the inspection dates written below, such as
        // 10.3.2026.
        SetFormatSettings({u"%-d.%-m.%Y"_s, u"%H:%M:%S"_s, {}, {}});
        // The clock stands still on the day before the booked round, so the offers don't change
        // with the day the test is run.
        SetClock([] { return QDateTime(QDate(2026, 12, 17), QTime(9, 0)); });
    }

    void town_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("town");
        QTest::newRow("after the last comma") << u"Školní 220, Lidečko"_s << u"Lidečko"_s;
        QTest::newRow("no comma: the number goes") << u"Valašská Bystřice 495"_s << u"Valašská Bystřice"_s;
        QTest::newRow("no comma, a number with a slash") << u"Lidečko 12/3a"_s << u"Lidečko"_s;
        QTest::newRow("a line break counts as a comma") << u"Horní 7\nKarolinka"_s << u"Karolinka"_s;
        QTest::newRow("no number at all") << u"Zašová"_s << u"Zašová"_s;
    }
    void town()
    {
        QFETCH(QString, address);
        QFETCH(QString, town);
        QCOMPARE(TownOf(address), town);
    }

    // Bookings as "CUSTOMER HH:MM" on 18 December 2026, "-CUSTOMER" for
    // one cancelled; "delete CUSTOMER" afterwards. Then the stops as
    // "CUSTOMER NAME" and the customers offered by ID.
    void round_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("stops");
        QTest::addColumn<QList<qint64>>("offered");

        // IDs 1, 3, 5 and 6 live in Lidečko. 1 is booked, and 6, inspected on 1.6.2026, is not
        // expected. 5 comes before 3 because its inspection of 1.11.2025 is older than that of
        // 20.12.2025.
        QTest::newRow("a town after the comma")
            << QStringList{u"1 08:00"_s} << QStringList{u"1 Sýkorová Eva"_s} << QList<qint64>{5, 3};
        QTest::newRow("a town without a comma")
            << QStringList{u"2 08:00"_s} << QStringList{u"2 Trčka Jan"_s} << QList<qint64>{4};
        // The cancelled visit stays listed as a stop, but its town brings no offers: 5 and 3 from
        // Lidečko are missing.
        QTest::newRow("a cancelled stop's town not searched")
            << QStringList{u"-1 08:00"_s, u"2 09:00"_s} << QStringList{u"-1 Sýkorová Eva"_s, u"2 Trčka Jan"_s}
            << QList<qint64>{4};
        QTest::newRow("a customer booked is not offered")
            << QStringList{u"1 08:00"_s, u"3 10:00"_s} << QStringList{u"1 Sýkorová Eva"_s, u"3 Holub Libor"_s}
            << QList<qint64>{5};
        // The booking outlives its customer. The stop keeps the ID with an empty name, hence "3 "
        // with its trailing space, and with the address gone there is no town to offer from.
        QTest::newRow("a customer deleted after booking")
            << QStringList{u"3 08:00"_s, u"delete 3"_s} << QStringList{u"3 "_s} << QList<qint64>{};
    }
    void round()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, stops);
        QFETCH(QList<qint64>, offered);

        RegisterFixture f;
        f.createRegister();
        // The records take the IDs 1 to 6 in this order; the steps and expected lists count on it,
        // so new records belong at the end.
        f.addRecords({RegisterField::Name, RegisterField::Address, RegisterField::InspectionDate},
                     {
                         {u"Sýkorová Eva"_s, u"Školní 220, Lidečko"_s, u"14.12.2025"_s},
                         {u"Trčka Jan"_s, u"Valašská Bystřice 495"_s, u"10.3.2026"_s},
                         {u"Holub Libor"_s, u"Horní 173, Lidečko"_s, u"20.12.2025"_s},
                         {u"Kolář Petr"_s, u"Valašská Bystřice 12"_s, u"10.1.2026"_s},
                         {u"Malá Jana"_s, u"Lidečko 595"_s, u"1.11.2025"_s},
                         {u"Nová Alena"_s, u"Nová 5, Lidečko"_s, u"1.6.2026"_s},
                     });
        f.open();
        TBookings bookings(*f.connection);
        for (const QString &step : steps) {
            if (step.startsWith(u"delete "_s)) {
                f.exec({u"DELETE FROM \"Vorbany\" WHERE \"ID\" = "_s + step.section(u' ', 1)});
                continue;
            }
            TBooking booking;
            // "-1 08:00" gives -1 here and qAbs makes it customer 1; the sign is looked at again
            // below to cancel the booking.
            booking.customerId = qAbs(step.section(u' ', 0, 0).toLongLong());
            booking.start = BookingTimeFromText(u"2026-12-18 "_s + step.section(u' ', 1));
            // Cancel needs booking.id, which nothing here sets, so Add has to come first and fill
            // it in.
            bookings.Add(booking);
            if (step.startsWith(u'-'))
                bookings.Cancel(booking.id);
        }

        const TRound round = ReadRound(*f.connection->Engine(), QDate(2026, 12, 18), QDate(2026, 12, 18), true);
        QStringList listed;
        for (const TRoundStop &stop : round.stops) {
            listed << (stop.booking.state == TBookingState::Cancelled ? u"-"_s : QString())
                    + QString::number(stop.booking.customerId) + u' ' + stop.name;
            // Each record above has a name, so an empty one can only mean the customer's record is
            // gone.
            QCOMPARE(stop.customerFound, !stop.name.isEmpty());
        }
        QCOMPARE(listed, stops);
        QList<qint64> ids;
        for (const TRoundOffer &offer : round.offers)
            ids << offer.customerId;
        // Compared in order, so the sorting of the offers is tested as well as their choice.
        QCOMPARE(ids, offered);
    }

    // Whether a customer never inspected is offered beside a stop: the
    // engine's sifting of addresses lets through whatever may hold the
    // town, the town rule decides.
    void offeredTown_data()
    {
        QTest::addColumn<QString>("booked");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("offered");
        // "Lidečkov" contains "Lidečko", so a plain text search would let it through; the whole
        // town has to match.
        QTest::newRow("a town that begins another's name") << u"Školní 220, Lidečko"_s << u"Lidečkov 12"_s << false;
        QTest::newRow("the town's name in the street") << u"Školní 220, Lidečko"_s << u"Lidečko 5, Vsetín"_s << false;
        QTest::newRow("the town in other case") << u"Školní 220, Lidečko"_s << u"LIDEČKO 7"_s << true;
        // Folding the case of ASCII letters alone would leave Ž, Ď and Á different from ž, ď and á
        // and lose this customer.
        QTest::newRow("a town with other case beyond ASCII") << u"Ždánská 3, Žďár"_s << u"ŽĎÁR 41"_s << true;
        QTest::newRow("the town without its diacritics") << u"Školní 220, Lidečko"_s << u"Nová 5, Lidecko"_s << false;
        QTest::newRow("spaces and a line break as the rule reads them")
            << u"Valašská Bystřice 495"_s << u"Horní 7\nValašská   Bystřice"_s << true;
    }
    void offeredTown()
    {
        QFETCH(QString, booked);
        QFETCH(QString, other);
        QFETCH(bool, offered);

        RegisterFixture f;
        f.createRegister();
        f.addRecords({RegisterField::Name, RegisterField::Address},
                     {{u"Sýkorová Eva"_s, booked}, {u"Trčka Jan"_s, other}});
        f.open();
        TBooking booking;
        booking.customerId = 1;
        booking.start = BookingTimeFromText(u"2026-12-18 08:00"_s);
        TBookings(*f.connection).Add(booking);

        const TRound round = ReadRound(*f.connection->Engine(), QDate(2026, 12, 18), QDate(2026, 12, 18), true);
        // Customer 1 is booked, which leaves customer 2 as the one possible offer. A wrong count
        // ends the test here, before first() could be called on an empty list.
        QCOMPARE(round.offers.size(), offered ? 1 : 0);
        if (offered)
            QCOMPARE(round.offers.first().customerId, 2);
    }
};

QTEST_GUILESS_MAIN(TestRound)
#include "tst_round.moc"
