// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui_Unit2.h"

class QKeyEvent;
class TADOTable;

// The record entry window: its inputs become one new record of the main
// window's register. It holds no connection of its own and writes through
// the table it is given, the main window's. Controls are reachable by their
// names, e.g. PridatZaznam->eAdresa, through the generated layout class.
class TPridatZaznam : public QWidget, public Ui::TPridatZaznam
{
    Q_OBJECT

public:
    explicit TPridatZaznam(TADOTable *table, QWidget *parent = nullptr);
    ~TPridatZaznam() override;

    void FormCreate();
    void Button1Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<TADOTable> m_table;
};

extern TPridatZaznam *PridatZaznam;
