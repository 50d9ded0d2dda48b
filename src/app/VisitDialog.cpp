// SPDX-License-Identifier: GPL-3.0-or-later
#include "VisitDialog.h"

#include "Application.h"
#include "DateText.h"
#include "DateTimePicker.h"
#include "Errors.h"
#include "FlueStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

// Turns one visit to a customer into a stored report: each flue handed in gets a form of its own,
// built by addForm() and kept in m_forms, and Visit() reads those forms back into checks. The Ok
// button and BookNext both go through store() under Application->Guard, and the dialog closes only
// when Guard returns true, so a failure leaves the inputs as they were. Correct() fills the same
// forms from an earlier report. The report number on show is only a preview by year; the one that
// counts is what StoreVisit() returns.
TVisitDialog::TVisitDialog(TADOTable *table, TFlueRegister &flues, qint64 customerId, const QList<TFlue> &inService,
                           QWidget *parent)
    : QDialog(parent)
    , m_table(table)
    , m_flues(flues)
    , m_customerId(customerId)
{
    setupUi(this);
    ButtonBox->button(QDialogButtonBox::Ok)->setText(u"Uložit"_s);
    ButtonBox->button(QDialogButtonBox::Cancel)->setText(u"Zrušit"_s);
    connect(ButtonBox, &QDialogButtonBox::accepted, this, &TVisitDialog::accept);
    connect(ButtonBox, &QDialogButtonBox::rejected, this, &TVisitDialog::reject);
    // Storing and booking the next visit in one go: the sweep books it while
    // still at the customer's door.
    BookNext = ButtonBox->addButton(u"Uložit a &objednat příští…"_s, QDialogButtonBox::ActionRole);
    BookNext->setObjectName(u"BookNext"_s);
    BookNext->setAccessibleName(u"Objednat příští"_s);
    // A button in the ActionRole emits neither accepted nor rejected, so it needs a handler of its
    // own. QDialog::accept() is called directly because the override would store the visit a
    // second time, and m_bookNext is set only once the storing went through.
    connect(BookNext, &QPushButton::clicked, this, [this] {
        if (Application->Guard([this] { store(); })) {
            m_bookNext = true;
            QDialog::accept();
        }
    });

    // A visit is entered once it took place.
    DatumNavstevy->setMaximumDate(Date().date);
    DatumNavstevy->setDate(Date().date);
    LabelNahrazuje->hide();
    Nahrazuje->hide();
    for (const TFlue &flue : inService)
        addForm(flue);
    // The stretch has to follow the last form: it pushes the forms to the top, and a form added
    // later would land below it.
    static_cast<QVBoxLayout *>(FlueForms->layout())->addStretch();
    connect(DatumNavstevy, &QDateEdit::dateChanged, this, [this] { showNextNumber(); });
    // The date was set before its signal was connected, so the first preview has to be asked for
    // here.
    showNextNumber();
}

void TVisitDialog::addForm(const TFlue &flue)
{
    // Counts from 1, because the form joins m_forms only at the end: the first flue's task box is
    // named "Ukon_1", the second's "Ukon_2".
    const int n = int(m_forms.size()) + 1;
    const auto name = [n](const char *what) { return QString::fromLatin1(what) + u'_' + QString::number(n); };
    FlueForm form;
    form.flueId = flue.id;
    form.box = new QGroupBox(flue.label, FlueForms);
    form.box->setObjectName(name("Flue"));
    auto *layout = new QFormLayout(form.box);
    form.task = new QComboBox(form.box);
    form.task->addItem(u"bez úkonu"_s);
    for (const TTask task : AllTasks())
        form.task->addItem(TaskText(task), int(task));
    // Chosen before the signals below are connected, so no handler runs. The inputs start enabled
    // and the deadline disabled, which is just what a chosen task with no open defects calls for.
    form.task->setCurrentIndex(form.task->findData(int(TTask::CleaningAndCheck)));
    form.fixedDefects = new QLineEdit(form.box);
    form.openDefects = new QLineEdit(form.box);
    form.remedyBy = new TDateTimePicker(form.box);
    // A month ahead is only a suggestion; addMonths() stays within the month, so 31 January gives
    // the last day of February.
    form.remedyBy->setDate(Date().date.addMonths(1));
    form.remedyBy->setEnabled(false);
    form.verdict = new QComboBox(form.box);
    for (const TVerdict verdict : AllVerdicts())
        form.verdict->addItem(VerdictText(verdict), int(verdict));
    form.recommendation = new QLineEdit(form.box);
    form.danger = new QCheckBox(u"Ohrožení"_s, form.box);
    form.task->setObjectName(name("Ukon"));
    form.fixedDefects->setObjectName(name("OdstraneneNedostatky"));
    form.openDefects->setObjectName(name("NeodstraneneNedostatky"));
    form.remedyBy->setObjectName(name("TerminOdstraneni"));
    form.verdict->setObjectName(name("Zaver"));
    form.recommendation->setObjectName(name("Doporuceni"));
    form.danger->setObjectName(name("Ohrozeni"));
    // Each label is its input's buddy, so a screen reader names the input;
    // the box's title says which flue it is about.
    layout->addRow(u"Ú&kon:"_s, form.task);
    layout->addRow(u"Odstraněné nedostatky:"_s, form.fixedDefects);
    layout->addRow(u"Neodstraněné nedostatky:"_s, form.openDefects);
    layout->addRow(u"Termín odstranění:"_s, form.remedyBy);
    layout->addRow(u"Závěr:"_s, form.verdict);
    layout->addRow(u"Doporučení:"_s, form.recommendation);
    layout->addRow(form.danger);
    for (QWidget *input : std::initializer_list<QWidget *>{form.task, form.fixedDefects, form.openDefects,
                                                           form.remedyBy, form.verdict, form.recommendation})
        input->setAccessibleDescription(flue.label);
    // The handlers outlive this call, so they capture a copy of the pointers, not the local form
    // or an element of m_forms, which may move as the list grows.
    const FlueForm f = form;
    // A deadline only for defects left; nothing else for a flue left alone.
    connect(form.openDefects, &QLineEdit::textChanged, this, [f](const QString &text) {
        f.remedyBy->setEnabled(f.task->currentIndex() > 0 && !text.trimmed().isEmpty());
    });
    // Item 0 disables the inputs but does not clear them, so choosing a task again brings back
    // what was typed. The deadline is worked out anew, since it depends on both the task and the
    // open defects.
    connect(form.task, &QComboBox::currentIndexChanged, this, [f](int index) {
        for (QWidget *input :
             std::initializer_list<QWidget *>{f.fixedDefects, f.openDefects, f.verdict, f.recommendation, f.danger})
            input->setEnabled(index > 0);
        f.remedyBy->setEnabled(index > 0 && !f.openDefects->text().trimmed().isEmpty());
    });
    FlueForms->layout()->addWidget(form.box);
    m_forms.append(form);
}

void TVisitDialog::Correct(const TVisit &visit)
{
    // Visit() copies this into the visit's `replaces`; for a new visit it stays empty.
    m_replaces = visit.reportNumber;
    setWindowTitle(u"Oprava zprávy č. "_s + visit.reportNumber);
    Nahrazuje->setText(visit.reportNumber);
    LabelNahrazuje->show();
    Nahrazuje->show();
    BookNext->hide();
    // A change of date also refreshes the previewed number through dateChanged, so a report from
    // an earlier year shows the next number of that year.
    DatumNavstevy->setDate(visit.date);
    for (const FlueForm &form : std::as_const(m_forms)) {
        const auto check = std::find_if(visit.checks.cbegin(), visit.checks.cend(),
                                        [&](const TFlueCheck &c) { return c.flueId == form.flueId; });
        // A task this program does not know is left for the user to choose.
        if (check == visit.checks.cend() || !check->task) {
            // addForm() preselected CleaningAndCheck; left so, a flue the report does not cover
            // would be stored as cleaned and checked.
            form.task->setCurrentIndex(0);
            continue;
        }
        form.task->setCurrentIndex(form.task->findData(int(*check->task)));
        form.fixedDefects->setText(check->fixedDefects);
        // Setting the text fires textChanged, which enables the deadline when defects are left.
        // The task is set before it because that handler looks at the task too.
        form.openDefects->setText(check->openDefects);
        if (check->remedyBy.isValid())
            form.remedyBy->setDate(check->remedyBy);
        if (check->verdict)
            form.verdict->setCurrentIndex(form.verdict->findData(int(*check->verdict)));
        form.recommendation->setText(check->recommendation);
        form.danger->setChecked(check->danger);
    }
}

void TVisitDialog::showNextNumber()
{
    Application->Guard([this] { CisloZpravy->setText(m_flues.PeekReportNumber(DatumNavstevy->date().year())); });
}

// Reads the inputs without changing anything, so it may be called before or after storing. The
// result has no checks when no flue has a task, which store() refuses.
TVisit TVisitDialog::Visit() const
{
    TVisit visit;
    visit.customerId = m_customerId;
    visit.date = DatumNavstevy->date();
    visit.replaces = m_replaces;
    for (const FlueForm &form : m_forms) {
        // Covers item 0 and also -1, the index when nothing is selected. Past this point the item
        // carries a task's number, so the cast below has a real value to work on.
        if (form.task->currentIndex() <= 0)
            continue;
        TFlueCheck check;
        check.customerId = m_customerId;
        check.flueId = form.flueId;
        check.date = visit.date;
        check.task = TTask(form.task->currentData().toInt());
        check.fixedDefects = form.fixedDefects->text().trimmed();
        check.openDefects = form.openDefects->text().trimmed();
        // The date box holds a date even while disabled, so it is read only when defects are left;
        // otherwise the suggested deadline would get into the report.
        if (!check.openDefects.isEmpty())
            check.remedyBy = form.remedyBy->date();
        check.verdict = TVerdict(form.verdict->currentData().toInt());
        check.recommendation = form.recommendation->text().trimmed();
        check.danger = form.danger->isChecked();
        visit.checks.append(check);
    }
    return visit;
}

void TVisitDialog::accept()
{
    if (Application->Guard([this] { store(); }))
        QDialog::accept();
}

// Reports failure by throwing, which the callers' Guard turns into a dialog that stays open.
// m_stored changes only after StoreVisit() has returned.
void TVisitDialog::store()
{
    TVisit visit = Visit();
    if (visit.checks.isEmpty())
        throw EDatabaseError(u"Vyberte aspoň u jedné spalinové cesty, co se při návštěvě dělalo"_s);
    if (!m_table)
        throw EDatabaseError(u"The visit has no table to write to"_s);
    m_stored = TFlueRegister::StoreVisit(*m_table, visit);
}
