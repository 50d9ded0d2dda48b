// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Errors.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

class TADOConnection;
class TEngine;

// The booked visits, in a table beside the register table, made by the
// first booking. The names are what other programs see.
namespace BookingTable {
inline constexpr QStringView Bookings = u"Objednávky";
} // namespace BookingTable

namespace BookingColumn {
inline constexpr QStringView Id = u"ID";
inline constexpr QStringView Customer = u"Zákazník";
inline constexpr QStringView Start = u"Začátek"; // "YYYY-MM-DD HH:MM", local time
inline constexpr QStringView Minutes = u"Minut";
inline constexpr QStringView Task = u"Úkon";
inline constexpr QStringView Note = u"Poznámka";
inline constexpr QStringView State = u"Stav";
} // namespace BookingColumn

enum class TBookingState { Booked, Done, Cancelled };
// "objednáno", "hotovo", "zrušeno"
QString BookingStateText(TBookingState state);
std::optional<TBookingState> BookingStateFromText(QStringView text);

// "YYYY-MM-DD HH:MM" as stored and as vorbany-admin takes it; an invalid
// QDateTime for anything else.
QDateTime BookingTimeFromText(QStringView text);
QString BookingTimeText(const QDateTime &time);

struct TBooking
{
    qint64 id = 0; // 0 until stored
    qint64 customerId = 0;
    QDateTime start; // local time, whole minutes
    int minutes = 30;
    QString task;
    QString note;
    TBookingState state = TBookingState::Booked;

    QDateTime end() const { return start.addSecs(qint64(minutes) * 60); }
    // Whether both take up some of the same time; a cancelled one takes up
    // none.
    bool overlaps(const TBooking &other) const;
};

// A booking or a customer that is not on record; the ID is kept for a
// caller that words its own message.
class ENotFound : public EDatabaseError
{
public:
    ENotFound(const QString &message, qint64 id)
        : EDatabaseError(message)
        , m_id(id)
    {
    }
    qint64 Id() const { return m_id; }

private:
    qint64 m_id;
};

// The bookings of a register. Reading a register without the table gives
// no bookings and makes nothing. Every write is one transaction; a failure
// leaves the register as it was. A booking "objednáno" of a customer whose
// visit is on record for its day reads as "hotovo", and is stored so where
// the register may be written.
class TBookings
{
public:
    explicit TBookings(TEngine &engine);
    // For the program: every write checks first that the file is still the
    // one opened.
    explicit TBookings(TADOConnection &connection);

    // Stores a new booking of a customer in the register; returns its ID
    // (also set in `booking`). The bookings it overlaps go to `overlapping`:
    // they are told, not refused. Throws ENotFound for a customer not in
    // the register; nothing is stored then.
    qint64 Add(TBooking &booking, QList<TBooking> *overlapping = nullptr);
    // Marks the booking "zrušeno". Throws ENotFound for none with `id`.
    void Cancel(qint64 id);

    // Every booking starting on a day from `from` to `to` (both included),
    // in time order, cancelled ones too.
    QList<TBooking> Range(const QDate &from, const QDate &to);
    QList<TBooking> Day(const QDate &day) { return Range(day, day); }
    // Every booking from `from` on, in time order.
    QList<TBooking> Since(const QDate &from);
    // The customers with a booking not cancelled from `from` on: read
    // without the bookings' times, for a large register's round.
    QSet<qint64> CustomersBookedSince(const QDate &from);
    // The customer's bookings from `from` on, in time order.
    QList<TBooking> OfCustomer(qint64 customerId, const QDate &from);
    // The bookings not cancelled that overlap `booking` (itself left out).
    QList<TBooking> Overlapping(const TBooking &booking);

    // Makes the table and its index where missing, inside the caller's
    // write transaction.
    static void MakeTable(TEngine &engine);
    // Marks the customer's bookings "objednáno" on `day` done, inside the
    // caller's write transaction (storing a visit); nothing without the
    // table.
    static void MarkDone(TEngine &engine, qint64 customerId, const QDate &day);

private:
    QList<TBooking> Select(const QString &where, const QList<std::optional<QString>> &values);
    void StoreDone(const QList<qint64> &ids);
    template <typename F> void InWrite(F &&what);

    TEngine &m_engine;
    TADOConnection *m_connection = nullptr;
};
