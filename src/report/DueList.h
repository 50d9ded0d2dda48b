// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DueBand.h"
#include "FlueStore.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class EConvertError;
class QIODevice;
class QPagedPaintDevice;
class TADOTable;

// A customer the overview lists, with what a route or a reminder needs.
struct TDueCustomer
{
    qint64 id = 0;
    QString name, address, phone, email, note;
    // "Datum kontroly:" as stored; a null text reads as empty.
    QString inspected;
    int months = 0; // 12, 11 or 10, as DueBand gives it; 0 when never inspected
    TDueBand band = TDueBand::None;
    // For a list by flue: what is due ("Kotelna: čištění do 1.2.2027; ..."),
    // shown instead of the band's words.
    QString flues;
};

class TField;

// The register's fields a list or a message names of a customer, looked up
// once for a walk over many records.
class TDueCustomerFields
{
public:
    explicit TDueCustomerFields(TADOTable &table);
    qint64 CurrentId() const;
    // The current record's ID, name, address, phone, e-mail, note and
    // inspection date into `customer`; the rest stays as it was.
    void ReadCurrent(TDueCustomer &customer) const;

private:
    const TField &m_id, &m_name, &m_address, &m_phone, &m_email, &m_note, &m_inspected;
};

// The customers due today in register order, by WalkDue: those never
// inspected among them. A record whose inspection date cannot be read goes
// to `unreadable` with its ID and is passed over; without one the
// conversion error is thrown, as the overview throws it.
QList<TDueCustomer> DueCustomers(TADOTable &table,
                                 const std::function<void(qint64 id, const EConvertError &)> &unreadable = {});

// The customers due on `day` as `due --flues` lists them: a customer with
// flues by the decree (a cleaning or check due within 60 days of `day`, or
// past), one without by the overview's yearly rule on that day; only those
// of `town` (TownOf) unless it is empty. What is due and the customers'
// details come from the register as stored, their rows as `table` holds
// them. A yearly inspection date that does not read throws EConvertError
// with the record's ID, as the overview stops at it.
QList<TDueCustomer> DueCustomersByFlue(TADOTable &table, TFlueRegister &flues, const QDate &day,
                                       const QString &town = {});
// The towns of the register's addresses (TownOf), in Czech order.
QStringList RegisterTowns(TADOTable &table);
// One due item in words: "Kotelna: čištění do 1.2.2027", "(termín už
// uplynul)" after a date before `today`, "dosud neproběhlo" for a task
// never done.
QString DueItemText(const TFlueRegister::TDueItem &item, const QDate &today);

// The overview legend's words for a band, so that paper in black and white
// says what the colours say; "dosud bez kontroly" for a customer never
// inspected.
QString BandWords(TDueBand band);
// The same by TDueCustomer::months.
QString BandWords(int months);

// In the order of a round: by town (what follows the address's last comma
// or line break; the whole address without one), then street and number
// ("Hlavní 9" before "Hlavní 10"), then name, in Czech order.
void SortByAddress(QList<TDueCustomer> &customers);

// The due list as a table on the device's pages (in the order given), each
// page headed by the date and its number, the count of customers at the
// end. Lays the rows out first, then paints a page per step, so that a
// caller can show progress between steps and stop; the time and memory it
// takes grow with the number of rows alone. The device's page layout is
// left as the caller set it.
class TDueListPainter
{
public:
    TDueListPainter(QPagedPaintDevice &device, const QList<TDueCustomer> &customers, const QDate &today);
    ~TDueListPainter();
    TDueListPainter(const TDueListPainter &) = delete;
    TDueListPainter &operator=(const TDueListPainter &) = delete;

    // Lays out the next rows or paints the next page; false once the
    // whole list is painted.
    bool Step();
    // Progress in steps of work: Done() reaches Total() at the end.
    qint64 Done() const;
    qint64 Total() const;
    // Ends the painting; what was painted so far stays on the device.
    void Finish();

private:
    struct Layout;
    std::unique_ptr<Layout> d;
};

// The whole list on the device at once.
void PrintDueList(QPagedPaintDevice &device, const QList<TDueCustomer> &customers, const QDate &today);

// The due list as a PDF on A4 in landscape to `out`, sorted by address.
// `progress` is asked between pages and stops the writing by returning
// false; then what reached `out` is not a whole PDF and the function
// returns false.
bool WriteDueListPdf(QIODevice &out, QList<TDueCustomer> customers, const QDate &today,
                     const std::function<bool(qint64 done, qint64 total)> &progress = {});

// The same in memory.
QByteArray DueListPdf(QList<TDueCustomer> customers, const QDate &today);
