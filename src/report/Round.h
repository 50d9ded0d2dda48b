// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Bookings.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class TEngine;

// The sweep's day: the booked visits with what each customer's flues need,
// and the customers worth calling nearby. Read from a register's engine;
// the same for the window, the list, the paper and the phone's calendar.

// One booked visit with what the sweep needs at the door.
struct TRoundStop
{
    TBooking booking;
    bool customerFound = false; // false: the customer was deleted after booking
    QString name, address, phone;
    QString note; // the customer's note in the register
    // Each flue in service with its tasks and their dates ("Komín 1:
    // kontrola do 1.2.2027, čištění do 1.6.2027"); a customer without flues:
    // the yearly inspection.
    QStringList flues;
    // Defects the latest visit left, each with its deadline.
    QStringList defects;
};

// A customer due soon in a town of the day's round, not booked.
struct TRoundOffer
{
    qint64 customerId = 0;
    QString name, address, phone;
    QDate due;        // the earliest task's date
    QStringList what; // the tasks due, as TRoundStop::flues has them
};

struct TRound
{
    QDate from, to;
    QList<TRoundStop> stops; // in time order, cancelled ones too
    QList<TRoundOffer> offers;
};

// The town of an address: what follows its last comma; without a comma,
// the address without its house number ("Valašská Bystřice 495" →
// "Valašská Bystřice").
QString TownOf(const QString &address);

// The bookings from `from` to `to` with their customers. With `offers`,
// the customers due within 30 days of `from` (or past) in the towns of the
// stops not cancelled, who have no booking from `from` on. Bookings a
// visit settled are stored as done where the register may be written.
TRound ReadRound(TEngine &engine, const QDate &from, const QDate &to, bool offers);

// "08:00–08:30"
QString StopTimes(const TBooking &booking);

// The round as an iCalendar file (RFC 5545): one event per booking, a
// cancelled one as cancelled, so that a calendar importing it again drops
// it. `stamp` is the moment it is made.
QByteArray RoundCalendar(const TRound &round, const QDateTime &stamp);

// "Plán dne 18. 12. 2026", or "Plán od … do …" for several days.
QString RoundTitle(const TRound &round);
// The round on A4 on the device's pages: a printer's or a PDF's.
void PaintRound(QPagedPaintDevice &device, const TRound &round);
// The round on A4 as a PDF: one block per stop with room to tick "hotovo"
// and write the amount paid, then the customers offered.
QByteArray RoundPdf(const TRound &round);
