// SPDX-License-Identifier: GPL-3.0-or-later
#include "OverviewPaper.h"

#include "DateText.h"
#include "DueList.h"
#include "Errors.h"
#include "Table.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The overview's customers, by the overview's walk; the user's place in the
// grid is kept, also when a date will not read and the walk stops.
QList<TDueCustomer> DueList(TADOTable &table)
{
    if (!table.Active())
        return {};
    const int row = table.CurrentRow();
    const auto back = [&] {
        if (row >= 0 && row < table.RowCount())
            table.MoveTo(row);
    };
    QList<TDueCustomer> due;
    try {
        due = DueCustomers(table);
    } catch (...) {
        back();
        throw;
    }
    back();
    return due;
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

// The printer is painted in the window's own thread, as it must be; a page
// per step, with the events handled between steps.
void PrintDueList(TADOTable &table, QWidget *parent)
{
    QList<TDueCustomer> due = DueList(table);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                      QPageLayout::Millimeter));
    printer.setDocName(u"Zákazníci na řadě ke kontrole"_s);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SortByAddress(due);
    DueListProgress progress(parent);
    TDueListPainter painter(printer, due, Date().date);
    while (painter.Step()) {
        if (!progress(painter.Done(), painter.Total())) {
            printer.abort();
            return;
        }
    }
    painter.Finish();
}

void SaveDueListPdf(TADOTable &table, const QString &path, QWidget *parent)
{
    const QList<TDueCustomer> due = DueList(table);
    // Under a temporary name until whole: a cancel or a failure leaves
    // whatever was at `path` before.
    QSaveFile file(path);
    auto fail = [&] { throw Exception(u"Soubor "_s + path + u" nelze uložit: "_s + file.errorString()); };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    DueListProgress progress(parent);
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
