// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "ui_SweepDialog.h"

class TADOConnection;

// "Údaje kominíka": the sweep's own details, which every report carries.
// OK stores them; a refusal keeps the dialog open with what was typed.
class TSweepDialog : public QDialog, public Ui::TSweepDialog
{
    Q_OBJECT

public:
    explicit TSweepDialog(TADOConnection *connection, QWidget *parent = nullptr);

    void accept() override;

private:
    void save();

    TADOConnection *m_connection;
};
