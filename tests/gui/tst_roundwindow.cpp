// SPDX-License-Identifier: GPL-3.0-or-later
// "Plán dne…" driven by keys as the user drives it, and read as a screen
// reader reads it.
#include "BookingDialog.h"
#include "Bookings.h"
#include "CardBookings.h"
#include "CustomerCard.h"
#include "RoundWindow.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the day plan window and the booking dialog of the customer card with synthetic keys, then
// compares the lists, messages, stored data and accessible names with exact texts. Each test works
// on its own register and main window, built by init() with four customers and three bookings and
// dropped by cleanup(). The clock is fixed for the whole run, so the expected dates hold whenever
// the tests run. Rows() turns one column of a list into texts, so that content and order are
// checked in one comparison.
QStringList Rows(QTreeWidget *list, int column)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(column);
    return rows;
}

} // namespace

class TestRoundWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These formats match the unpadded dates in the records below, such as 10.3.2026, and the
        // ones expected on the card.
        SetFormatSettings({u"%-d.%-m.%Y"_s, u"%H:%M:%S"_s, {}, {}});
        // Today is always 17.12.2026, one day before the bookings, so the plan opens on an empty
        // day.
        SetClock([] { return QDateTime(QDate(2026, 12, 17), QTime(9, 0)); });
    }

    void init()
    {
        m_windows = std::make_unique<WindowFixture>();
        m_windows->reg.createRegister();
        // The records get the IDs 1 to 4 in this order; the bookings below and the query for
        // customer 3 depend on it.
        m_windows->reg.addRecords(
            {RegisterField::Name, RegisterField::Address, RegisterField::Contact, RegisterField::InspectionDate},
            {
                {u"Sýkorová Eva"_s, u"Školní 220, Lidečko"_s, u"702 348 696"_s, u"14.12.2025"_s},
                {u"Trčka Jan"_s, u"Valašská Bystřice 495"_s, u"720 976 794"_s, u"10.3.2026"_s},
                {u"Holub Libor"_s, u"Horní 173, Lidečko"_s, u"724 472 631"_s, u"20.12.2025"_s},
                {u"Nováková Věra"_s, u"Křižná 112, Ratiboř"_s, u"606 095 324"_s, u"24.8.2026"_s},
            });
        m_windows->start();
        // The bookings are stored through the form's own connection, before the main window is
        // shown.
        TBookings bookings(*m_windows->form->ADOConnection1);
        // Entered as 10, 8 and 9 o'clock, so a list sorted by time cannot be mistaken for one in
        // order of entry. Customer 3 stays without a booking and is the one left to offer.
        for (const auto &[customer, at] :
             QList<std::pair<qint64, QTime>>{{2, QTime(10, 0)}, {1, QTime(8, 0)}, {4, QTime(9, 0)}}) {
            TBooking booking;
            booking.customerId = customer;
            booking.start = QDateTime(QDate(2026, 12, 18), at);
            booking.task = u"čištění a kontrola"_s;
            bookings.Add(booking);
        }
        m_windows->show();
    }
    // The windows go before the next init() builds new ones.
    void cleanup() { m_windows.reset(); }

    // Ctrl+D opens it on today; the arrow key moves to the next day, whose
    // bookings show in time order with the customers due nearby; Enter on
    // one offered books it after the day's last visit.
    void drivenByKeys()
    {
        QTest::keyClick(m_windows->form.get(), Qt::Key_D, Qt::ControlModifier);
        TRoundWindow *window = nullptr;
        // The search is repeated until the window exists and is visible; the assignment inside the
        // condition keeps the last result for the lines below.
        QTRY_VERIFY((window = m_windows->form->findChild<TRoundWindow *>()) && window->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(window->DayPicker->date(), QDate(2026, 12, 17));
        QCOMPARE(window->StopList->topLevelItemCount(), 0);
        QCOMPARE(window->StatusLabel->text(), u"Na tento den není nic objednáno."_s);

        // The focus may arrive after the activation, so it is awaited before the arrow key is
        // sent.
        QTRY_VERIFY(window->DayPicker->hasFocus());
        QTest::keyClick(window->DayPicker, Qt::Key_Up);
        QCOMPARE(window->DayPicker->date(), QDate(2026, 12, 18));
        QCOMPARE(Rows(window->StopList, 0), (QStringList{u"08:00–08:30"_s, u"09:00–09:30"_s, u"10:00–10:30"_s}));
        QCOMPARE(Rows(window->StopList, 1), (QStringList{u"Sýkorová Eva"_s, u"Nováková Věra"_s, u"Trčka Jan"_s}));
        // The last inspection on 14.12.2025 plus one year gives 14.12.2026.
        QCOMPARE(window->StopList->topLevelItem(0)->text(6), u"roční kontrola do 14.12.2026"_s);
        // The other three customers already have a visit on this day.
        QCOMPARE(Rows(window->OfferList, 1), QStringList{u"Holub Libor"_s});

        QTest::keyClick(window, Qt::Key_L, Qt::AltModifier);
        QTRY_VERIFY(window->OfferList->hasFocus());
        QTest::keyClick(window->OfferList, Qt::Key_Return);
        // Booking an offer must not raise a message box.
        QCOMPARE(m_windows->boxTexts(), QStringList());
        QCOMPARE(Rows(window->StopList, 1),
                 (QStringList{u"Sýkorová Eva"_s, u"Nováková Věra"_s, u"Trčka Jan"_s, u"Holub Libor"_s}));
        // The last visit ends at 10:30, so the new one starts there and takes the same half hour
        // as the others.
        QCOMPARE(window->StopList->topLevelItem(3)->text(0), u"10:30–11:00"_s);
        QCOMPARE(window->OfferList->topLevelItemCount(), 0);
        QCOMPARE(window->StatusLabel->text(), u"Objednán Holub Libor na 10:30–11:00"_s);
        // Read from the register itself, to show that the booking was stored and not only listed.
        QCOMPARE(m_windows->reg.scalar(u"SELECT \"Začátek\" FROM \"Objednávky\" WHERE \"Zákazník\" = 3"_s).toString(),
                 u"2026-12-18 10:30"_s);

        const QString pdf = m_windows->reg.dir() + u"/plan.pdf"_s;
        window->SavePdfAs(pdf);
        QFile saved(pdf);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Only the file signature is checked, not the layout of the page.
        QVERIFY(saved.read(5) == "%PDF-");
    }

    // The card books a visit: the day's other bookings beside it, the
    // overlap said and allowed, the booking listed on the card at once.
    void bookedFromTheCard()
    {
        m_windows->form->ShowCustomerCard();
        auto *card = m_windows->form->findChild<TCustomerCard *>();
        QVERIFY(card);
        auto *bookings = card->findChild<TCardBookings *>();
        QVERIFY(bookings);
        // The card is on the first customer, whose only booking so far is the one at 8:00.
        QCOMPARE(bookings->BookingList->topLevelItemCount(), 1);
        QCOMPARE(bookings->BookingList->topLevelItem(0)->text(0), u"18.12.2026 08:00"_s);

        QStringList day;
        QString overlap, name;
        // BookVisitClick() blocks while its dialog is open, so the dialog is handled by a timer
        // set beforehand, which fires in the dialog's event loop. The texts are copied out and
        // compared afterwards: a failed QCOMPARE in here would leave only the lambda, with the
        // dialog still open.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<TBookingDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            for (int i = 0; i < dialog->DayList->count(); ++i)
                day << dialog->DayList->item(i)->text();
            overlap = dialog->OverlapNote->text();
            name = QAccessible::queryAccessibleInterface(dialog->StartEdit)->text(QAccessible::Name);
            QTest::keyClicks(dialog->NoteEdit, u"vchod zezadu"_s);
            // Return in the note accepts the dialog, which lets BookVisitClick() return.
            QTest::keyClick(dialog->NoteEdit, Qt::Key_Return);
        });
        // 9:15 falls inside the visit of 9:00–9:30, and so brings up the overlap note.
        QVERIFY(bookings->BookVisitClick(QDateTime(QDate(2026, 12, 18), QTime(9, 15))));
        QCOMPARE(day,
                 (QStringList{u"08:00–08:30  Sýkorová Eva – Školní 220, Lidečko"_s,
                              u"09:00–09:30  Nováková Věra – Křižná 112, Ratiboř"_s,
                              u"10:00–10:30  Trčka Jan – Valašská Bystřice 495"_s}));
        QCOMPARE(overlap, u"Pozor: tato návštěva se překrývá s objednávkou 09:00–09:30. Uložit ji lze i tak."_s);
        QCOMPARE(name, u"Datum a čas návštěvy"_s);
        QCOMPARE(bookings->BookingList->topLevelItemCount(), 2);
        QCOMPARE(bookings->BookingList->topLevelItem(1)->text(0), u"18.12.2026 09:15"_s);
        QCOMPARE(bookings->BookingList->topLevelItem(1)->text(4), u"vchod zezadu"_s);
        // The overlap is told in the dialog alone, with no message box to confirm.
        QCOMPARE(m_windows->boxTexts(), QStringList());
    }

    // Every control a key reaches has a name, and the window says what it is.
    void namedForScreenReaders()
    {
        m_windows->form->ShowRoundWindow();
        auto *window = m_windows->form->findChild<TRoundWindow *>();
        QVERIFY(window);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(window);
        QCOMPARE(iface->role(), QAccessible::Window);
        QCOMPARE(iface->text(QAccessible::Name), u"Plán dne"_s);
        // The exact names, as a screen reader would speak them.
        const QList<std::pair<QWidget *, QString>> named{
            {window->DayPicker, u"Den plánu"_s},
            {window->StopList, u"Objednané návštěvy"_s},
            {window->OfferList, u"Zákazníci k nabídnutí"_s},
            {window->BookOffer, u"Objednat vybraného zákazníka"_s},
            {window->PrintButton, u"Tisk plánu"_s},
            {window->SavePdfButton, u"Uložit plán jako PDF"_s},
            {window->CloseButton, u"Zavřít plán dne"_s},
        };
        for (const auto &[widget, name] : named)
            QCOMPARE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name);
        // The sweep also catches focusable controls that the list above doesn't mention, such as
        // one added later.
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // isVisibleTo() leaves out controls hidden within the window, whether or not the
            // window itself is on screen.
            if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window))
                continue;
            // Qt names inner parts of its widgets with the prefix qt_. A control without an object
            // name is skipped too, so a new one needs an object name to be checked here.
            if (widget->objectName().startsWith(u"qt_"_s) || widget->objectName().isEmpty())
                continue;
            QVERIFY2(!QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).isEmpty(),
                     qPrintable(widget->objectName()));
        }
    }

private:
    std::unique_ptr<WindowFixture> m_windows;
};

QTEST_MAIN(TestRoundWindow)
#include "tst_roundwindow.moc"
