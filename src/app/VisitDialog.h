// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FlueData.h"

#include <QDialog>
#include <QList>

#include "ui_VisitDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TADOTable;
class TDateTimePicker;
class TFlueRegister;

// "Nová návštěva": what was done to each flue in service on one visit, on
// a day up to today. The visit is stored through the main window's table,
// so that the grid shows the customer's new inspection date and report
// number at once; when that fails the dialog stays open with everything the
// user entered. The same dialog corrects an issued report (Correct()).
class TVisitDialog : public QDialog, public Ui::TVisitDialog
{
    Q_OBJECT

public:
    TVisitDialog(TADOTable *table, TFlueRegister &flues, qint64 customerId, const QList<TFlue> &inService,
                 QWidget *parent = nullptr);

    // The inputs of one flue, in the order of the flues given.
    struct FlueForm
    {
        qint64 flueId = 0;
        QGroupBox *box = nullptr;
        QComboBox *task = nullptr; // item 0: nothing done to this flue
        QLineEdit *fixedDefects = nullptr;
        QLineEdit *openDefects = nullptr;
        TDateTimePicker *remedyBy = nullptr;
        QComboBox *verdict = nullptr;
        QLineEdit *recommendation = nullptr;
        QCheckBox *danger = nullptr;
    };
    const QList<FlueForm> &Forms() const { return m_forms; }
    // Makes it the correction of `visit`'s report: filled in with what the
    // report said, stored as a new report that replaces it.
    void Correct(const TVisit &visit);
    // The visit as entered; its report number is given when it is stored.
    TVisit Visit() const;
    // The report number the visit got, once stored.
    QString StoredNumber() const { return m_stored; }
    // "Objednat příští…": stores the visit as OK does; the caller then books
    // the next visit. Hidden on a correction.
    QPushButton *BookNext = nullptr;
    bool BookNextWanted() const { return m_bookNext; }

    void accept() override;

private:
    void addForm(const TFlue &flue);
    void showNextNumber();
    void store();

    TADOTable *m_table;
    TFlueRegister &m_flues;
    qint64 m_customerId;
    QList<FlueForm> m_forms;
    QString m_replaces;
    QString m_stored;
    bool m_bookNext = false;
};
