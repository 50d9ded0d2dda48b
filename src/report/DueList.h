// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

class EConvertError;
class QPagedPaintDevice;
class TADOTable;

// A customer the overview lists, with what a route or a reminder needs.
struct TDueCustomer
{
    qint64 id = 0;
    QString name, address, phone, email;
    // "Datum kontroly:" as stored; a null text reads as empty.
    QString inspected;
    int months = 0; // 12, 11 or 10, as DueBand gives it
};

// The customers due today in register order, by the overview's walk and
// test. A record whose inspection date cannot be read goes to `unreadable`
// with its ID and is passed over; without one the conversion error is
// thrown, as the overview throws it.
QList<TDueCustomer> DueCustomers(TADOTable &table,
                                 const std::function<void(qint64 id, const EConvertError &)> &unreadable = {});

// The overview legend's words for a band, so that paper in black and white
// says what the colours say.
QString BandWords(int months);

// Sorted by address, so that neighbours stand together on the route; the
// same address by name.
void SortByAddress(QList<TDueCustomer> &customers);

// The due list as a table on the device's pages (in the order given), each
// page headed by the date and its number. The device's page layout is left
// as the caller set it.
void PrintDueList(QPagedPaintDevice &device, const QList<TDueCustomer> &customers, const QDate &today);

// The due list as a PDF on A4, sorted by address.
QByteArray DueListPdf(QList<TDueCustomer> customers, const QDate &today);
