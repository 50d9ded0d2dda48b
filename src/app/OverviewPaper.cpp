// SPDX-License-Identifier: GPL-3.0-or-later
// The overview on paper: its context menu, and the customers it lists
// printed or saved as a PDF for the day's round.
#include "Unit1.h"

#include "Application.h"
#include "DateText.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

QMenu *TForm1::CreateOverviewMenu()
{
    QMenu *menu = RichEdit1->createStandardContextMenu();
    menu->addSeparator();
    QAction *goTo = menu->addAction(u"Přejít na zákazníka\tCtrl+Enter"_s);
    goTo->setObjectName(u"OverviewGoTo"_s);
    goTo->setEnabled(RichEdit1->lineKey(RichEdit1->cursorLine()).has_value());
    connect(goTo, &QAction::triggered, this, [this] { Application->Guard([this] { GoToOverviewCustomer(); }); });
    menu->addSeparator();
    QAction *print = menu->addAction(u"Tisk…"_s);
    QAction *save = menu->addAction(u"Uložit jako PDF…"_s);
    print->setObjectName(u"OverviewPrint"_s);
    save->setObjectName(u"OverviewSavePdf"_s);
    connect(print, &QAction::triggered, this, [this] { Application->Guard([this] { PrintDueList(); }); });
    connect(save, &QAction::triggered, this, [this] {
        Application->Guard([this] {
            QString path = QFileDialog::getSaveFileName(this, u"Uložit jako PDF"_s, u"Kontroly.pdf"_s,
                                                        u"Dokument PDF (*.pdf)"_s);
            if (path.isEmpty())
                return;
            if (!path.endsWith(u".pdf"_s, Qt::CaseInsensitive))
                path += u".pdf"_s;
            SaveDueListPdf(path);
        });
    });
    return menu;
}

// The overview's customers, by the overview's walk; the user's place in the
// grid is kept, also when a date will not read and the walk stops.
QList<TDueCustomer> TForm1::DueList()
{
    if (!ADOTable1->Active())
        return {};
    const int row = ADOTable1->CurrentRow();
    const auto back = [&] {
        if (row >= 0 && row < ADOTable1->RowCount())
            ADOTable1->MoveTo(row);
    };
    QList<TDueCustomer> due;
    try {
        due = DueCustomers(*ADOTable1);
    } catch (...) {
        back();
        throw;
    }
    back();
    return due;
}

namespace {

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

// The printer is painted in the window's own thread, as it must be; a page
// per step, with the events handled between steps.
void TForm1::PrintDueList()
{
    QList<TDueCustomer> due = DueList();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                      QPageLayout::Millimeter));
    printer.setDocName(u"Zákazníci na řadě ke kontrole"_s);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SortByAddress(due);
    DueListProgress progress(this);
    TDueListPainter painter(printer, due, Date().date);
    while (painter.Step()) {
        if (!progress(painter.Done(), painter.Total())) {
            printer.abort();
            return;
        }
    }
    painter.Finish();
}

void TForm1::SaveDueListPdf(const QString &path)
{
    const QList<TDueCustomer> due = DueList();
    // Under a temporary name until whole: a cancel or a failure leaves
    // whatever was at `path` before.
    QSaveFile file(path);
    auto fail = [&] { throw Exception(u"Soubor "_s + path + u" nelze uložit: "_s + file.errorString()); };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    DueListProgress progress(this);
    bool whole = false;
    try {
        whole = WriteDueListPdf(file, due, Date().date, std::ref(progress));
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
