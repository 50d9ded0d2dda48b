// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QTreeWidget;
class TADOConnection;

// The customer card's booked visits from today on, and "Objednat
// návštěvu…" to book another: a part of the card of its own.
class TCardBookings : public QWidget
{
    Q_OBJECT

public:
    TCardBookings(TADOConnection *connection, qint64 customerId, bool readOnly, QWidget *parent = nullptr);

    QTreeWidget *BookingList = nullptr;
    QPushButton *BookVisit = nullptr;

    void Reload();
    // The booking dialog, proposing `proposed` (the next working hour when
    // invalid); true when a booking was stored.
    bool BookVisitClick(const QDateTime &proposed = {});

private:
    QPointer<TADOConnection> m_connection;
    qint64 m_customerId;
    bool m_readOnly;
};
