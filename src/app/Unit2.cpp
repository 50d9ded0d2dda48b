// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit2.h"

#include "Application.h"
#include "DateText.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "Table.h"
#include "TextLimit.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

TPridatZaznam *PridatZaznam = nullptr;

namespace {

// A top-level plain widget reads to a screen reader as a "filler"; this one
// is a window of its own, titled by its caption.
QAccessibleInterface *EntryWindowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TPridatZaznam") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

TPridatZaznam::TPridatZaznam(TADOTable *table, QWidget *parent)
    : QWidget(parent)
    , m_table(table)
{
    PridatZaznam = this;
    static const bool accessible = (QAccessible::installFactory(EntryWindowAccessible), true);
    Q_UNUSED(accessible);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setupUi(this);
    // The layout's size is the client area; with a Windows frame around it
    // the window measures 353 x 517.
    move(128, 68);
    // Closing only hides this window, and it must not keep the program
    // running once the main window is closed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);

    // The inputs take no more than a field holds, so that nothing typed is
    // cut when it is stored.
    for (QLineEdit *edit : findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly))
        LimitLength(edit, RegisterTextSize);
    mPoznamka->SetMaxLength(RegisterTextSize);
    // A label grows to fit its text, whatever the font turned out to be, but
    // never below its designed size: a shorter line box would clip the
    // háček of a capital such as the Č of "Číslo zprávy:".
    for (QLabel *label : findChildren<QLabel *>())
        label->resize(label->sizeHint().expandedTo(label->size()));

    connect(Button1, &QPushButton::clicked, this, [this] { Application->Guard([this] { Button1Click(); }); });

    Application->Guard([this] { FormCreate(); });
}

TPridatZaznam::~TPridatZaznam()
{
    if (PridatZaznam == this)
        PridatZaznam = nullptr;
}

void TPridatZaznam::FormCreate()
{
    eDatumCisteni->setDate(Date().date);
}

void TPridatZaznam::Button1Click()
{
    TADOTable *table = m_table;
    if (!table)
        throw EDatabaseError(u"The entry window has no table to write to"_s);
    table->Append();
    // A record the engine refused is dropped, not left pending: left, the
    // next press would store it as well as the corrected one, and the
    // customer would be in the register twice.
    try {
        table->FieldByName(RegisterField::Name)->SetAsString(eJmenoAprijmeni->text());
        table->FieldByName(RegisterField::Address)->SetAsString(eAdresa->text());
        table->FieldByName(RegisterField::Contact)->SetAsString(eKontakt->text());
        table->FieldByName(RegisterField::Email)->SetAsString(eEmail->text());
        table->FieldByName(RegisterField::Chimneys)->SetAsString(eVorbanyCelkem->text());
        table->FieldByName(RegisterField::Inspected)->SetAsString(eKontrolovane->text());
        table->FieldByName(RegisterField::InspectionDate)->SetAsDateTime({eDatumCisteni->date(), QTime(0, 0)});
        table->FieldByName(RegisterField::IssueDate)->SetAsString(eDatumVystaveni->text());
        table->FieldByName(RegisterField::Note)->SetAsString(mPoznamka->Text());
        table->FieldByName(RegisterField::ReportNumber)->SetAsString(eCisloZpravy->text());
        table->FieldByName(RegisterField::Vip)->SetAsString(eVIP->text());
        table->FieldByName(RegisterField::Suitable)->SetAsString(eVyhovuje->text());
        table->Post();
    } catch (...) {
        table->Cancel();
        throw;
    }

    eJmenoAprijmeni->clear();
    eAdresa->clear();
    eVorbanyCelkem->clear();
    eKontakt->clear();
    mPoznamka->clear();
    eEmail->clear();
    eKontrolovane->clear();
    eDatumVystaveni->clear();
    eCisloZpravy->clear();
    eVIP->clear();
    eVyhovuje->clear();
}

// This window is no dialog, so Enter that an input leaves unused (every one
// but the note, which starts a new line) reaches the window here and presses
// the default button, as in a dialog.
void TPridatZaznam::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && Button1->isEnabled()) {
        Button1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
