// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FlueData.h"

#include <QDialog>

#include "ui_ApplianceDialog.h"

// An appliance on a flue, new or to change.
class TApplianceDialog : public QDialog, public Ui::TApplianceDialog
{
    Q_OBJECT

public:
    explicit TApplianceDialog(const TAppliance &appliance, QWidget *parent = nullptr);

    // The appliance given, with what the user chose.
    TAppliance Appliance() const;

    void accept() override;

private:
    TAppliance m_appliance;
};
