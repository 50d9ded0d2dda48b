// SPDX-License-Identifier: GPL-3.0-or-later
#include "SweepDialog.h"

#include "Application.h"
#include "Connection.h"
#include "Errors.h"
#include "FlueStore.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

// Loads the sweep's details from the register into line edits and, on OK, writes them back
// trimmed. Loading and saving both run inside Application->Guard, so a failure is reported there
// instead of leaving the dialog's code. save() signals refusal by throwing, and accept() closes
// the dialog only when Guard returns true. The connection is borrowed and must outlive the dialog.
TSweepDialog::TSweepDialog(TADOConnection *connection, QWidget *parent)
    : QDialog(parent)
    , m_connection(connection)
{
    setupUi(this);
    // A register without an engine of its own (an Access file) or one that
    // may only be read shows what is there and keeps it.
    const bool writable = m_connection->Engine() && !m_connection->ReadOnly();
    // Found by type, so this must follow setupUi, which creates the edits.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setReadOnly(!writable);
    ButtonBox->button(QDialogButtonBox::Ok)->setEnabled(writable);
    connect(ButtonBox, &QDialogButtonBox::accepted, this, &TSweepDialog::accept);
    connect(ButtonBox, &QDialogButtonBox::rejected, this, &TSweepDialog::reject);

    Application->Guard([this] {
        if (!m_connection->Engine())
            return;
        const TSweep sweep = TFlueRegister(*m_connection).Sweep();
        Jmeno->setText(sweep.name);
        Adresa->setText(sweep.address);
        Ico->setText(sweep.ico);
        Telefon->setText(sweep.phone);
        Email->setText(sweep.email);
        Opravneni->setText(sweep.licence);
    });
}

void TSweepDialog::accept()
{
    if (Application->Guard([this] { save(); }))
        QDialog::accept();
}

// Every check throws before the write, so a refused entry leaves the register unchanged.
void TSweepDialog::save()
{
    TSweep sweep;
    sweep.name = Jmeno->text().trimmed();
    sweep.address = Adresa->text().trimmed();
    sweep.ico = Ico->text().trimmed();
    sweep.phone = Telefon->text().trimmed();
    sweep.email = Email->text().trimmed();
    sweep.licence = Opravneni->text().trimmed();
    // An empty IČO is allowed; one of blanks alone counts as empty after trimming.
    if (!sweep.ico.isEmpty() && !IcoValid(sweep.ico)) {
        Ico->setFocus();
        Ico->selectAll();
        throw EDatabaseError(u"IČO „"_s + sweep.ico
                             + u"“ není platné: má osm číslic a poslední z nich musí odpovídat kontrolnímu součtu"_s);
    }
    // accept() is public and can be called even while the OK button is disabled.
    if (!m_connection->Engine())
        throw EDatabaseError(u"Do tohoto registru nelze údaje kominíka uložit"_s);
    TFlueRegister(*m_connection).SaveSweep(sweep);
}
