// SPDX-License-Identifier: GPL-3.0-or-later
#include "OverviewPaper.h"

#include "DateText.h"
#include "DueList.h"
#include "Errors.h"
#include "FlueStore.h"
#include "Table.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The customers due on the day chosen, as DueCustomersByFlue reads them
// from the register the table shows. The grid's record stays where it was.
QList<TDueCustomer> DueList(TADOTable &table, const TDueListChoice &choice)
{
    if (!table.Active() || !table.Connection())
        return {};
    TFlueRegister flues(*table.Connection());
    return DueCustomersByFlue(table, flues, choice.day.isValid() ? choice.day : Date().date, choice.town);
}

// Progress of a long list on paper, which the user may cancel; the window
// stays painted meanwhile but takes no input.
class DueListProgress
{
public:
    explicit DueListProgress(QWidget *parent)
        : m_dialog(u"Připravuji seznam zákazníků…"_s, u"Zrušit"_s, 0, Steps, parent)
    {
        m_dialog.setObjectName(u"DueListProgress"_s);
        m_dialog.setWindowTitle(u"Zákazníci na řadě ke kontrole"_s);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoClose(false);
        m_dialog.setValue(0);
    }
    // False once the user has cancelled.
    bool operator()(qint64 done, qint64 total)
    {
        const int value = total > 0 ? int(done * Steps / total) : Steps;
        if (value != m_dialog.value())
            m_dialog.setValue(std::min(value, Steps - 1));
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    static constexpr int Steps = 1000;
    QProgressDialog m_dialog;
};

} // namespace

std::optional<TDueListChoice> AskDueListChoice(TADOTable &table, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(u"DueListChoice"_s);
    dialog.setWindowTitle(u"Zákazníci na řadě ke kontrole"_s);
    // Wide enough for the title in full.
    dialog.setMinimumWidth(420);
    auto *day = new QDateEdit(Date().date, &dialog);
    day->setObjectName(u"DueListDay"_s);
    day->setCalendarPopup(true);
    day->setDisplayFormat(u"d.M.yyyy"_s);
    auto *town = new QComboBox(&dialog);
    town->setObjectName(u"DueListTown"_s);
    town->addItem(u"všechny obce"_s, QString());
    if (table.Active()) {
        for (const QString &name : RegisterTowns(table))
            town->addItem(name, name);
    }
    auto *note = new QLabel(u"Zákazníci se spalinovými cestami podle vyhlášky, ostatní podle data poslední "
                            u"kontroly."_s,
                            &dialog);
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(u"ButtonBox"_s);
    buttons->button(QDialogButtonBox::Ok)->setText(u"Pokračovat"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Zrušit"_s);
    auto *form = new QFormLayout;
    form->addRow(u"Na &den:"_s, day);
    form->addRow(u"&Obec:"_s, town);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return TDueListChoice{day->date(), town->currentData().toString()};
}

// The printer is painted in the window's own thread, as it must be; a page
// per step, with the events handled between steps.
void PrintDueList(TADOTable &table, const TDueListChoice &choice, QWidget *parent)
{
    QList<TDueCustomer> due = DueList(table, choice);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                      QPageLayout::Millimeter));
    printer.setDocName(u"Zákazníci na řadě ke kontrole"_s);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SortByAddress(due);
    DueListProgress progress(parent);
    TDueListPainter painter(printer, due, choice.day.isValid() ? choice.day : Date().date);
    while (painter.Step()) {
        if (!progress(painter.Done(), painter.Total())) {
            printer.abort();
            return;
        }
    }
    painter.Finish();
}

void SaveDueListPdf(TADOTable &table, const TDueListChoice &choice, const QString &path, QWidget *parent)
{
    const QList<TDueCustomer> due = DueList(table, choice);
    // Under a temporary name until whole: a cancel or a failure leaves
    // whatever was at `path` before.
    QSaveFile file(path);
    auto fail = [&] { throw Exception(u"Soubor "_s + path + u" nelze uložit: "_s + file.errorString()); };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    DueListProgress progress(parent);
    bool whole = false;
    try {
        whole = WriteDueListPdf(file, due, choice.day.isValid() ? choice.day : Date().date, std::ref(progress));
    } catch (const Exception &) {
        // The painting stops at the file's failure: name that instead.
        if (file.error() != QFileDevice::NoError)
            fail();
        throw;
    }
    if (!whole) {
        file.cancelWriting();
        return;
    }
    if (!file.commit())
        fail();
}
