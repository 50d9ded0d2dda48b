// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FlueData.h"

#include <QDialog>

#include "ui_FlueDialog.h"

// A flue's own details, new or to change; its appliances are kept apart.
class TFlueDialog : public QDialog, public Ui::TFlueDialog
{
    Q_OBJECT

public:
    explicit TFlueDialog(const TFlue &flue, QWidget *parent = nullptr);

    // The flue given, with what the user typed.
    TFlue Flue() const;

    void accept() override;

private:
    TFlue m_flue;
};
