// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlueDialog.h"

#include "Application.h"
#include "Errors.h"

using namespace Qt::StringLiterals;

// Edits one flue's descriptive texts on a copy, so the caller's flue stays untouched. The
// constructor fills the fields from the copy and lets the id choose between the titles for a new
// and a changed flue. Accepting goes through accept(), which keeps the dialog open while the name
// is blank; the caller then takes the result from Flue().
TFlueDialog::TFlueDialog(const TFlue &flue, QWidget *parent)
    : QDialog(parent)
    , m_flue(flue)
{
    setupUi(this);
    setWindowTitle(flue.id ? u"Změnit spalinovou cestu"_s : u"Nová spalinová cesta"_s);
    Oznaceni->setText(flue.label);
    AdresaObjektu->setText(flue.objectAddress);
    AdresaObjektu->setPlaceholderText(u"adresa zákazníka"_s);
    Podlazi->setText(flue.floor);
    Provedeni->setText(flue.construction);
    Vlozka->setText(flue.liner);
    UcinnaVyska->setText(flue.effectiveHeight);
    Kourovod->setText(flue.fluePipe);
    Revize->setText(flue.revision);
    Poznamka->setText(flue.note);
    connect(ButtonBox, &QDialogButtonBox::accepted, this, &TFlueDialog::accept);
    connect(ButtonBox, &QDialogButtonBox::rejected, this, &TFlueDialog::reject);
}

TFlue TFlueDialog::Flue() const
{
    // Starting from the stored copy carries over what the form has no field for, such as the id.
    TFlue flue = m_flue;
    flue.label = Oznaceni->text().trimmed();
    flue.objectAddress = AdresaObjektu->text().trimmed();
    flue.floor = Podlazi->text().trimmed();
    flue.construction = Provedeni->text().trimmed();
    flue.liner = Vlozka->text().trimmed();
    flue.effectiveHeight = UcinnaVyska->text().trimmed();
    flue.fluePipe = Kourovod->text().trimmed();
    flue.revision = Revize->text().trimmed();
    flue.note = Poznamka->text().trimmed();
    return flue;
}

// The customer tells the flues apart by their names alone.
void TFlueDialog::accept()
{
    // Guard returns false when the check throws, so QDialog::accept() is not reached and the typed
    // text stays.
    const bool named = Application->Guard([this] {
        if (Oznaceni->text().trimmed().isEmpty()) {
            Oznaceni->setFocus();
            throw EDatabaseError(u"Zadejte označení spalinové cesty, např. „Komín 1 – kuchyň“"_s);
        }
    });
    if (named)
        QDialog::accept();
}
