// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplianceDialog.h"

#include "Application.h"
#include "Errors.h"

using namespace Qt::StringLiterals;

// Fills the form from an appliance and, on request, builds a changed appliance from the widgets.
// The constructor keeps the appliance it was given, Appliance() lays the form's values over a copy
// of it, and accept() closes the dialog only when the kind and the power are filled in. The
// caller's own appliance is never written to.
TApplianceDialog::TApplianceDialog(const TAppliance &appliance, QWidget *parent)
    : QDialog(parent)
    , m_appliance(appliance)
{
    setupUi(this);
    setWindowTitle(appliance.id ? u"Změnit spotřebič"_s : u"Nový spotřebič"_s);
    Druh->addItems({u"kotel"_s, u"kamna"_s, u"krbová vložka"_s, u"krb"_s, u"sporák"_s, u"průtokový ohřívač"_s,
                    u"zásobníkový ohřívač"_s});
    Druh->setCurrentText(appliance.kind);
    // Each entry carries its fuel as a number in the item data, so selecting and reading back do
    // not depend on the order of the list.
    for (const TFuel fuel : {TFuel::Solid, TFuel::Liquid, TFuel::Gas})
        Palivo->addItem(FuelText(fuel), int(fuel));
    Palivo->setCurrentIndex(Palivo->findData(int(appliance.fuel)));
    Typ->setText(appliance.type);
    Vykon->setValue(appliance.powerKw);
    Kondenzacni->setChecked(appliance.condensing);
    Sezonni->setChecked(appliance.seasonal);
    Umisteni->setText(appliance.location);
    connect(ButtonBox, &QDialogButtonBox::accepted, this, &TApplianceDialog::accept);
    connect(ButtonBox, &QDialogButtonBox::rejected, this, &TApplianceDialog::reject);
}

TAppliance TApplianceDialog::Appliance() const
{
    // Starting from the stored copy keeps the id and whatever else has no widget here.
    TAppliance appliance = m_appliance;
    appliance.kind = Druh->currentText().trimmed();
    appliance.type = Typ->text().trimmed();
    appliance.fuel = TFuel(Palivo->currentData().toInt());
    appliance.powerKw = Vykon->value();
    appliance.condensing = Kondenzacni->isChecked();
    appliance.seasonal = Sezonni->isChecked();
    appliance.location = Umisteni->text().trimmed();
    return appliance;
}

// The intervals follow from the fuel and the power, so both must be known.
void TApplianceDialog::accept()
{
    // The focus is moved before each throw, as nothing after it in the lambda runs. Unless Guard
    // returns true the dialog stays open with the input intact.
    const bool complete = Application->Guard([this] {
        if (Druh->currentText().trimmed().isEmpty()) {
            Druh->setFocus();
            throw EDatabaseError(u"Zadejte druh spotřebiče, např. „kotel“"_s);
        }
        if (Vykon->value() <= 0) {
            Vykon->setFocus();
            throw EDatabaseError(u"Zadejte výkon spotřebiče v kW"_s);
        }
    });
    if (complete)
        QDialog::accept();
}
