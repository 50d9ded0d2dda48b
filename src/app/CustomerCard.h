// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FlueData.h"
#include "FlueStore.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

#include "ui_CustomerCard.h"

class QTreeWidgetItem;
class TADOTable;
class TCardBookings;

// "Karta zákazníka": one customer's flues with their appliances, when each
// is next due to be cleaned and checked, and the visits, newest first. It
// is made for the main window's current customer and writes the flues and
// visits beside the register table; a visit also reaches the customer's
// record through the main window's table. A register that may only be read
// (or has no engine to hold flues, an Access file) shows what it has and
// takes nothing.
class TCustomerCard : public QDialog, public Ui::TCustomerCard
{
    Q_OBJECT

public:
    explicit TCustomerCard(TADOTable *table, QWidget *parent = nullptr);

    qint64 CustomerId() const { return m_customerId; }
    bool ReadOnly() const { return m_readOnly; }
    const QList<TFlue> &Flues() const { return m_flues; }
    const QList<TVisit> &Visits() const { return m_visits; }
    TCardBookings *Bookings() const { return m_bookings; }

    // Reads the flues and visits again.
    void Reload();

    void AddFlueClick();
    void AddApplianceClick();
    void EditItemClick();
    void RetireItemClick();
    void NewVisitClick();
    // The selected visit's report corrected: the visit dialog filled in with
    // it, stored as a new report that replaces it. A report already
    // replaced is not corrected again; its correction is.
    void CorrectReportClick();
    // The selected visit's report (and the notice, where the visit found a
    // danger), on paper or into a PDF file.
    void PrintReportClick();
    void SaveReportAs(const QString &path);

    // The colour of a date that has passed, as the overview paints the
    // customers overdue.
    static QColor OverdueColour();

private:
    void fillFlues();
    void fillVisits();
    void updateButtons();
    // The selected flue's index in m_flues and, for an appliance, its index
    // in that flue's list; -1 for the flue itself.
    struct Selection
    {
        int flue = 0;
        int appliance = -1;
    };
    std::optional<Selection> selection() const;
    std::optional<int> selectedVisit() const;
    void checkWritable() const;
    // The visit dialog over `flues`; a correction of `corrected` when given.
    void runVisitDialog(const QList<TFlue> &flues, const TVisit *corrected);
    // The date to propose for the visit after `visit`, once it is stored.
    QDate nextVisitDate(const TVisit &visit) const;

    QPointer<TADOTable> m_table;
    qint64 m_customerId = 0;
    QString m_name;
    std::unique_ptr<TFlueRegister> m_register;
    bool m_readOnly = true;
    QList<TFlue> m_flues;
    QList<TFlueCheck> m_history;
    QList<TVisit> m_visits;
    TCardBookings *m_bookings = nullptr;
};
