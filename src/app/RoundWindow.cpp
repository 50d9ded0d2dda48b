// SPDX-License-Identifier: GPL-3.0-or-later
#include "RoundWindow.h"

#include "Application.h"
#include "Bookings.h"
#include "Connection.h"
#include "DateText.h"
#include "Errors.h"
#include "FileSystem.h"

#include <QAccessibleWidget>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// A top-level plain widget reads to a screen reader as a "filler"; this one
// is a window of its own, named by its caption.
QAccessibleInterface *RoundWindowAccessible(const QString &className, QObject *object)
{
    // Qt offers the factory objects of other classes too; a null answer passes them on to the
    // other factories.
    if (className == QLatin1String("TRoundWindow") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

TRoundWindow::TRoundWindow(TADOConnection *connection, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_connection(connection)
{
    // A static's initialiser runs once, so the factory is installed with the first window and not
    // again with later ones.
    static const bool accessible = (QAccessible::installFactory(RoundWindowAccessible), true);
    Q_UNUSED(accessible);
    setupUi(this);
    // Set before dateChanged is connected, so that the day is not read here as well as by the
    // Reload() at the end.
    DayPicker->setDate(Date().date);
    StopList->header()->setStretchLastSection(true);
    OfferList->header()->setStretchLastSection(true);
    OfferList->installEventFilter(this);
    // Wraps a handler so that its exception ends in Guard and does not escape into Qt's signal
    // code. The lambda takes no arguments, which lets it serve both dateChanged and clicked.
    const auto guarded = [this](void (TRoundWindow::*handler)()) {
        return [this, handler] { Application->Guard([this, handler] { (this->*handler)(); }); };
    };
    connect(DayPicker, &QDateEdit::dateChanged, this, guarded(&TRoundWindow::Reload));
    connect(BookOffer, &QPushButton::clicked, this, [this] {
        Application->Guard([this] {
            if (QTreeWidgetItem *item = OfferList->currentItem())
                BookOfferRow(OfferList->indexOfTopLevelItem(item));
        });
    });
    connect(PrintButton, &QPushButton::clicked, this, guarded(&TRoundWindow::PrintClick));
    connect(SavePdfButton, &QPushButton::clicked, this, guarded(&TRoundWindow::SavePdfClick));
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    // Guarded too: without an open register the window still comes up, with empty lists.
    Application->Guard([this] { Reload(); });
}

void TRoundWindow::ShowDay(const QDate &day)
{
    // The picker emits dateChanged only when the date differs, so the same day has to be read
    // again by hand. In this branch an exception from Reload() reaches the caller; in the other
    // one Guard takes it.
    if (DayPicker->date() == day)
        Reload();
    else
        DayPicker->setDate(day); // reloads
}

void TRoundWindow::Reload()
{
    // The old round is cleared and the empty lists shown before anything can throw, so a failed
    // read does not leave another day's visits under the new date.
    m_round = {};
    Fill();
    // m_connection is a QPointer and turns null once the connection is destroyed, which this
    // window may outlive.
    if (!m_connection || !m_connection->Engine())
        throw Exception(u"Žádný registr není otevřen"_s);
    const QDate day = DayPicker->date();
    // The day is both the first and the last of the range.
    m_round = ReadRound(*m_connection->Engine(), day, day, true);
    Fill();
}

void TRoundWindow::Fill()
{
    StopList->clear();
    OfferList->clear();
    int stops = 0;
    for (const TRoundStop &stop : m_round.stops) {
        const TBooking &b = stop.booking;
        // Cancelled visits stay in m_round but get no row, so a row of StopList is not an index
        // into m_round.stops; the booking's id is kept in the item for that.
        if (b.state == TBookingState::Cancelled)
            continue;
        ++stops;
        QStringList details = stop.flues;
        for (const QString &defect : stop.defects)
            details << u"nedostatek: "_s + defect;
        if (!b.note.trimmed().isEmpty())
            details << u"poznámka: "_s + b.note.trimmed();
        if (!stop.note.trimmed().isEmpty())
            details << u"poznámka zákazníka: "_s + stop.note.trimmed();
        auto *item
            = new QTreeWidgetItem(StopList,
                                  {StopTimes(b), stop.customerFound ? stop.name : u"(zákazník už v rejstříku není)"_s,
                                   stop.address, stop.phone, b.task, BookingStateText(b.state), details.join(u"; "_s)});
        item->setData(0, Qt::UserRole, b.id);
    }
    // Each offer gets its row, in order, so a row's number is the index into m_round.offers.
    // BookOfferRow() relies on this: skipping or sorting rows here would book another customer.
    for (const TRoundOffer &offer : m_round.offers) {
        auto *item = new QTreeWidgetItem(
            OfferList,
            {offer.due.toString(u"d.M.yyyy"_s), offer.name, offer.address, offer.phone, offer.what.join(u"; "_s)});
        item->setData(0, Qt::UserRole, offer.customerId);
    }
    for (QTreeWidget *list : {StopList, OfferList}) {
        // The last column is left out, as it stretches to fill the rest of the width.
        for (int column = 0; column + 1 < list->columnCount(); ++column)
            list->resizeColumnToContents(column);
    }
    // With the first offer selected, Enter or the button has a customer to book straight away.
    if (OfferList->topLevelItemCount() > 0)
        OfferList->setCurrentItem(OfferList->topLevelItem(0));
    BookOffer->setEnabled(OfferList->topLevelItemCount() > 0);
    StatusLabel->setText(stops == 0
                             ? u"Na tento den není nic objednáno."_s
                             : u"Objednaných návštěv: %1, lze nabídnout: %2"_s.arg(stops).arg(m_round.offers.size()));
}

void TRoundWindow::BookOfferRow(int row)
{
    if (row < 0 || row >= m_round.offers.size() || !m_connection)
        return;
    // A copy, not a reference: Reload() below replaces m_round, and the name is still needed for
    // the status line.
    const TRoundOffer offer = m_round.offers[row];
    const QDate day = DayPicker->date();
    // 8:00 is the earliest start, and the latest end among visits not cancelled moves it on.
    // Visits ending at 9:30 and 11:00 give 11:00; a single one ending at 7:30 leaves 8:00. The
    // stops need not be in order for this, and a gap between two visits is not filled.
    QDateTime start(day, QTime(8, 0));
    for (const TRoundStop &stop : m_round.stops) {
        if (stop.booking.state != TBookingState::Cancelled && stop.booking.end() > start)
            start = stop.booking.end();
    }
    TBooking booking;
    booking.customerId = offer.customerId;
    booking.start = start;
    booking.task = u"kontrola"_s;
    TBookings(*m_connection).Add(booking);
    // Reading anew moves the booked customer among the stops and brings the offers up to date. It
    // must come before the status text, which Fill() overwrites with its counts.
    Reload();
    StatusLabel->setText(u"Objednán %1 na %2"_s.arg(offer.name, StopTimes(booking)));
    // The button may have had the focus; back in the list, where Fill() selected the first offer,
    // the next Enter books again.
    OfferList->setFocus();
}

bool TRoundWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == OfferList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is the main key, Enter the one on the numeric keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Application->Guard([this] {
                if (QTreeWidgetItem *item = OfferList->currentItem())
                    BookOfferRow(OfferList->indexOfTopLevelItem(item));
            });
            // The key is used up even when no row is selected, so the list does not act on it as
            // well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TRoundWindow::PrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(RoundTitle(m_round));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Paints the round already read, the same one the lists show; the register is not read again
    // for printing.
    PaintRound(printer, m_round);
}

void TRoundWindow::SavePdfClick()
{
    const QString suggested = u"Plán dne "_s + DayPicker->date().toString(Qt::ISODate) + u".pdf"_s;
    QString path = QFileDialog::getSaveFileName(this, u"Uložit plán jako PDF"_s, suggested, u"Dokument PDF (*.pdf)"_s);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    if (!path.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        path += u".pdf"_s;
    SavePdfAs(path);
}

void TRoundWindow::SavePdfAs(const QString &path)
{
    // Made before the file is touched, so a failure while painting leaves the disk as it was.
    const QByteArray pdf = RoundPdf(m_round);
    // The user agreed to replace the file: the old one stays until the new
    // one is whole.
    const QString kind = Fs::NonRegularFileKind(path);
    if (!kind.isEmpty())
        throw Exception(u"Soubor "_s + path + u" nelze zapsat: je to "_s + kind);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit() renames to `path`; a throw before that
    // discards it. The steps run in order and stop at the first failure, and a write shorter than
    // the PDF counts as one.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw Exception(u"Soubor "_s + path + u" nelze zapsat: "_s + file.errorString());
    StatusLabel->setText(u"Plán uložen do "_s + path);
}
