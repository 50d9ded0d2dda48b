// SPDX-License-Identifier: GPL-3.0-or-later
#include "BookingDialog.h"

#include "Application.h"
#include "Connection.h"
#include "Errors.h"
#include "FlueData.h"
#include "Round.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

// Takes one customer's booking and stores it on OK, with the rest of that day shown beside it. A
// change of start or length runs showDay, which builds the booking through Booking() and compares
// it with the cached bookings of the shown day; the register is read again when the date differs
// from m_shownDay. accept() builds the booking by the same route, so the times compared are the
// times stored.
TBookingDialog::TBookingDialog(TADOConnection *connection, qint64 customerId, const QDateTime &proposed,
                               QWidget *parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_customerId(customerId)
{
    setupUi(this);
    for (TTask task : {TTask::Check, TTask::Cleaning, TTask::CleaningAndCheck, TTask::Revision})
        TaskEdit->addItem(TaskText(task));
    TaskEdit->setCurrentText(TaskText(TTask::CleaningAndCheck));
    StartEdit->setDateTime(proposed);
    connect(ButtonBox, &QDialogButtonBox::accepted, this, &TBookingDialog::accept);
    connect(ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    const auto changed = [this] { Application->Guard([this] { showDay(); }); };
    connect(StartEdit, &QDateTimeEdit::dateTimeChanged, this, changed);
    connect(MinutesEdit, &QSpinBox::valueChanged, this, changed);
    // The proposed start was set before the signals were connected, so it triggered nothing; this
    // call fills the day list and the overlap note for the first time.
    Application->Guard([this] { showDay(); });
}

TBooking TBookingDialog::Booking() const
{
    TBooking booking;
    booking.customerId = m_customerId;
    const QDateTime start = StartEdit->dateTime();
    // Seconds are dropped, so a start of 10:30:45 is stored and compared as 10:30:00.
    booking.start = QDateTime(start.date(), QTime(start.time().hour(), start.time().minute()));
    booking.minutes = MinutesEdit->value();
    booking.task = TaskEdit->currentText().trimmed();
    booking.note = NoteEdit->text().trimmed();
    return booking;
}

// The day's other bookings, read again only when the day changes; whether
// the one entered overlaps any, each time.
void TBookingDialog::showDay()
{
    const TBooking booking = Booking();
    const QDate day = booking.start.date();
    // m_shownDay starts as a null date, so the first call reads whatever day is proposed. Without
    // an open engine the day is not marked as shown, and a later change tries again.
    if (day != m_shownDay && m_connection && m_connection->Engine()) {
        m_shownDay = day;
        DayList->clear();
        m_dayBookings.clear();
        const TRound round = ReadRound(*m_connection->Engine(), day, day, false);
        for (const TRoundStop &stop : round.stops) {
            // A cancelled visit frees its time: it is neither listed nor counted as an overlap.
            if (stop.booking.state == TBookingState::Cancelled)
                continue;
            m_dayBookings << stop.booking;
            DayList->addItem(StopTimes(stop.booking) + u"  "_s + (stop.customerFound ? stop.name : QString()) + u" – "_s
                             + stop.address);
        }
        // The placeholder goes into the widget alone; m_dayBookings stays empty, so the overlap
        // test below finds nothing.
        if (m_dayBookings.isEmpty())
            DayList->addItem(u"nic"_s);
    }
    QStringList overlaps;
    for (const TBooking &other : m_dayBookings) {
        if (other.overlaps(booking))
            overlaps << StopTimes(other);
    }
    // The text is set on each call, so a warning disappears once the times no longer collide.
    OverlapNote->setText(
        overlaps.isEmpty()
            ? QString()
            : u"Pozor: tato návštěva se překrývá s objednávkou %1. Uložit ji lze i tak."_s.arg(overlaps.join(u", "_s)));
}

void TBookingDialog::accept()
{
    Application->Guard([this] {
        if (!m_connection)
            throw Exception(u"Žádný registr není otevřen"_s);
        TBooking booking = Booking();
        // Storing comes before closing: an exception from Add skips both lines below, so m_stored
        // is not filled and the dialog is not accepted.
        TBookings(*m_connection).Add(booking);
        m_stored = booking;
        QDialog::accept();
    });
}
