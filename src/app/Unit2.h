// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include "ui_Unit2.h"

class QKeyEvent;

// The record entry window: its inputs become one new record of the main
// window's register. It holds no connection of its own and writes through
// Form1->ADOTable1. Controls are reachable by their names, e.g.
// PridatZaznam->eAdresa, through the generated layout class.
class TPridatZaznam : public QWidget, public Ui::TPridatZaznam
{
    Q_OBJECT

public:
    explicit TPridatZaznam(QWidget *parent = nullptr);
    ~TPridatZaznam() override;

    void FormCreate();
    void Button1Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

extern TPridatZaznam *PridatZaznam;
