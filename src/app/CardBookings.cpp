// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardBookings.h"

#include "Application.h"
#include "BookingDialog.h"
#include "Bookings.h"
#include "Connection.h"
#include "DateText.h"
#include "Errors.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Shows one customer's booked visits as a list and opens the booking dialog from a button or from
// the owning card. Reload fills the list from the register, first here and again after each
// booking stored through BookVisitClick. The connection is held weakly, so both methods test it
// before use.
TCardBookings::TCardBookings(TADOConnection *connection, qint64 customerId, bool readOnly, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_customerId(customerId)
    , m_readOnly(readOnly)
{
    setObjectName(u"CardBookings"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(u"Objednané ná&vštěvy:"_s, this);
    BookingList = new QTreeWidget(this);
    BookingList->setObjectName(u"BookingList"_s);
    BookingList->setAccessibleName(u"Objednané návštěvy"_s);
    BookingList->setRootIsDecorated(false);
    BookingList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BookingList->setHeaderLabels({u"Začátek"_s, u"Minut"_s, u"Úkon"_s, u"Stav"_s, u"Poznámka"_s});
    BookingList->setMaximumHeight(110);
    label->setBuddy(BookingList);
    BookVisit = new QPushButton(u"Ob&jednat návštěvu…"_s, this);
    BookVisit->setObjectName(u"BookVisit"_s);
    BookVisit->setAccessibleName(u"Objednat návštěvu"_s);
    BookVisit->setEnabled(!m_readOnly);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BookVisit);
    buttons->addStretch();
    layout->addWidget(label);
    layout->addWidget(BookingList);
    layout->addLayout(buttons);
    // The button passes no proposal, so BookVisitClick works out the start itself.
    connect(BookVisit, &QPushButton::clicked, this, [this] { Application->Guard([this] { BookVisitClick(); }); });
    Application->Guard([this] { Reload(); });
}

void TCardBookings::Reload()
{
    // Cleared before the connection is tested, so a closed register leaves an empty list and not
    // an outdated one.
    BookingList->clear();
    if (!m_connection || !m_connection->Engine())
        return;
    for (const TBooking &b : TBookings(*m_connection->Engine()).OfCustomer(m_customerId, Date().date)) {
        new QTreeWidgetItem(BookingList,
                            {b.start.toString(u"d.M.yyyy HH:mm"_s), QString::number(b.minutes), b.task,
                             BookingStateText(b.state), b.note});
    }
    BookingList->resizeColumnToContents(0);
}

bool TCardBookings::BookVisitClick(const QDateTime &proposed)
{
    // Tested here as well as on the button, because the customer card calls this method directly
    // after a visit.
    if (m_readOnly || !m_connection)
        throw EDatabaseError(u"Registr je otevřen jen pro čtení: návštěvu nelze objednat"_s);
    QDateTime start = proposed;
    if (!start.isValid()) {
        // The next whole hour from now, within working hours.
        const TDateTime now = Now();
        start = QDateTime(now.date, QTime(now.time.hour(), 0)).addSecs(3600);
        // At 10:20 the proposal is 11:00, and at 16:45 it is 17:00, which still passes. At 17:05
        // the next hour is 18:00, so it becomes 8:00 the next day. At 23:30 the added hour has
        // already moved the date on, so midnight becomes 8:00 of that new day without another day
        // added.
        if (start.time() < QTime(7, 0) || start.time() > QTime(17, 0))
            start = QDateTime(start.time() > QTime(17, 0) ? start.date().addDays(1) : start.date(), QTime(8, 0));
    }
    TBookingDialog dialog(m_connection, m_customerId, start, window());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Reload();
    return true;
}
