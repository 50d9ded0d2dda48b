// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Bookings.h"

#include <QDialog>
#include <QPointer>

#include "ui_BookingDialog.h"

class TADOConnection;

// "Objednat návštěvu": the date and time, length, task and note of one
// customer's booking, with the day's other bookings beside it and an
// overlap said plainly; the booking is stored on OK (an overlap is
// allowed), and the dialog stays open with the input when storing fails.
class TBookingDialog : public QDialog, public Ui::TBookingDialog
{
    Q_OBJECT

public:
    TBookingDialog(TADOConnection *connection, qint64 customerId, const QDateTime &proposed, QWidget *parent = nullptr);

    // The booking as entered; its ID once stored.
    TBooking Booking() const;
    const TBooking &Stored() const { return m_stored; }

    void accept() override;

private:
    void showDay();

    QPointer<TADOConnection> m_connection;
    qint64 m_customerId;
    QDate m_shownDay;
    QList<TBooking> m_dayBookings;
    TBooking m_stored;
};
