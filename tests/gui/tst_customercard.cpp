// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplianceDialog.h"
#include "Application.h"
#include "BookingDialog.h"
#include "CardBookings.h"
#include "CustomerCard.h"
#include "DateText.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "FlueDialog.h"
#include "FlueRules.h"
#include "SearchWindow.h"
#include "SweepDialog.h"
#include "Unit1.h"
#include "VisitDialog.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A Monday; ten working days on, past the holiday of 28 October, is 4.11.
const QDateTime Clock(QDate(2025, 10, 20), QTime(10, 0));

const QList<QStringList> Customers{
    {u"Novák Jan"_s, u"Vsetín 12"_s, u"603 111 222"_s},
    {u"Černá Jana"_s, u"Karolinka 5"_s, u"702 348 696"_s},
    {u"Dvořák Petr"_s, u"Zlín 7"_s, u"777 000 111"_s},
};

struct CardFixture : WindowFixture
{
    explicit CardFixture(const QStringList &extraSql = {})
    {
        reg.createRegister(extraSql);
        reg.addRecords({RegisterField::Name, RegisterField::Address, RegisterField::Contact}, Customers);
        start();
        show();
    }

    // Ctrl+K in the main window, as the user presses it.
    TCustomerCard *open(QWidget *from = nullptr)
    {
        // The key is the active window's.
        if (!from) {
            form->activateWindow();
            if (!QTest::qWaitForWindowActive(form.get()))
                return nullptr;
        }
        QTest::keyClick(from ? from : form.get(), Qt::Key_K, Qt::ControlModifier);
        TCustomerCard *card = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (TCustomerCard *c : form->findChildren<TCustomerCard *>()) {
                if (c->isVisible())
                    card = c;
            }
            return card != nullptr;
        });
        return shown ? card : nullptr;
    }

    // Answers the modal dialog of type D that `open` brings up: `fill`
    // runs on it once shown, and the dialog's own OK is pressed unless
    // `fill` closed it.
    template <typename D> static void answer(const std::function<void()> &open, const std::function<void(D *)> &fill)
    {
        bool answered = false;
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
            if (!dialog || answered)
                return;
            answered = true;
            timer->stop();
            fill(dialog);
        });
        timer->start();
        open();
        delete timer;
        QVERIFY(answered);
    }

    // keyClicks() knows only ASCII; other letters come as their text alone,
    // as from a keyboard layout.
    static void type(QWidget *widget, const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(widget, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    QString cell(int row, QStringView field) const
    {
        return form->ADOTable1->RowValue(row, form->ADOTable1->FieldByName(field)->Index()).value_or(QString());
    }
    int checkRows() const { return reg.scalar(u"SELECT count(*) FROM \"Kontroly\""_s).toInt(); }
    bool hasTable(const QString &name) const
    {
        return reg.scalar(u"SELECT count(*) FROM sqlite_master WHERE name = '"_s + name + u"'"_s).toInt() > 0;
    }

    // A flue with one appliance, through the card's own buttons.
    void addFlue(TCustomerCard *card, const QString &label, TFuel fuel, double kw, bool condensing)
    {
        answer<TFlueDialog>([&] { card->AddFlue->click(); },
                            [&](TFlueDialog *d) {
            d->Oznaceni->clear();
            type(d->Oznaceni, label);
            d->ButtonBox->button(QDialogButtonBox::Ok)->click();
        });
        answer<TApplianceDialog>([&] { card->AddAppliance->click(); },
                                 [&](TApplianceDialog *d) {
            d->Druh->setCurrentText(u"kotel"_s);
            d->Palivo->setCurrentIndex(d->Palivo->findData(int(fuel)));
            d->Vykon->setValue(kw);
            d->Kondenzacni->setChecked(condensing);
            d->ButtonBox->button(QDialogButtonBox::Ok)->click();
        });
    }
};

} // namespace

class TestCustomerCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetFormatSettings(czechSettings());
        SetClock([] { return Clock; });
    }
    void cleanupTestCase() { SetClock({}); }

    // The card is the grid's current customer's, whether asked for in the
    // main window or in the search window's list; opening it writes nothing.
    void ctrlKOpensCardOfCurrentCustomer_data()
    {
        QTest::addColumn<bool>("fromSearch");
        QTest::newRow("main window") << false;
        QTest::newRow("search window") << true;
    }
    void ctrlKOpensCardOfCurrentCustomer()
    {
        QFETCH(bool, fromSearch);
        CardFixture f;
        QWidget *from = nullptr;
        if (fromSearch) {
            QTest::keyClick(f.form.get(), Qt::Key_F, Qt::ControlModifier);
            auto *search = f.form->findChild<TSearchWindow *>();
            QVERIFY(search);
            QTRY_COMPARE(QApplication::activeWindow(), search);
            QTest::keyClicks(search->Edit1, u"dvor"_s);
            QTRY_COMPARE(search->Matches()->rowCount(), 1);
            from = search->Edit1;
        } else {
            f.form->ADOTable1->MoveTo(2);
        }
        TCustomerCard *card = f.open(from);
        QVERIFY(card);
        QCOMPARE(card->windowTitle(), u"Karta zákazníka – Dvořák Petr"_s);
        QCOMPARE(card->Jmeno->text(), u"Dvořák Petr"_s);
        QCOMPARE(card->Adresa->text(), u"Zlín 7"_s);
        QCOMPARE(f.form->ADOTable1->CurrentRow(), 2);
        // A register made before flues were kept: an empty card, no table.
        QCOMPARE(card->FlueList->topLevelItemCount(), 0);
        QCOMPARE(card->VisitList->topLevelItemCount(), 0);
        QVERIFY(card->AddFlue->isEnabled());
        QVERIFY(!card->NewVisit->isEnabled());
        QVERIFY(!f.hasTable(u"Spalinové cesty"_s));
        QVERIFY(!f.hasTable(u"Kontroly"_s));
        QCOMPARE(f.boxTexts(), QStringList());
        // The menu names it, with its key.
        QCOMPARE(f.form->KartaZakaznika1->shortcut(), QKeySequence(u"Ctrl+K"_s));
    }

    // A flue new on the card of a customer inspected before flues were kept
    // is due by that inspection, and the card says where the date comes from.
    void flueWithoutVisitsByCustomerDate()
    {
        CardFixture f;
        TADOTable &table = *f.form->ADOTable1;
        table.MoveTo(1);
        table.Edit();
        f.form->ADOTable1Datumkontroly->SetAsString(u"1.8.2025"_s);
        table.Post();
        TCustomerCard *card = f.open();
        QVERIFY(card);
        f.addFlue(card, u"Kotelna"_s, TFuel::Solid, 20, false);
        QCOMPARE(f.boxTexts(), QStringList());
        const QTreeWidgetItem *flue = card->FlueList->topLevelItem(0);
        QCOMPARE(flue->text(3), u"1.12.2025 (podle data poslední kontroly zákazníka)"_s);
        QCOMPARE(flue->text(4), u"1.8.2026 (podle data poslední kontroly zákazníka)"_s);
        // Not passed yet: not in the overdue purple.
        QCOMPARE(flue->foreground(3).style(), Qt::NoBrush);
    }

    // Two flues as a sweep meets them; the visit reaches the grid at once,
    // and the card shows the next dates from it.
    void visitStoredReachesGridAtOnce()
    {
        CardFixture f;
        f.form->ADOTable1->MoveTo(1);
        TCustomerCard *card = f.open();
        QVERIFY(card);
        f.addFlue(card, u"Komín 1 – kuchyň"_s, TFuel::Gas, 24, true);
        f.addFlue(card, u"Komín 2 – kotelna"_s, TFuel::Solid, 60, false);
        QCOMPARE(f.boxTexts(), QStringList());
        QCOMPARE(card->Flues().size(), 2);
        QCOMPARE(card->Flues()[1].appliances.size(), 1);
        QCOMPARE(card->Flues()[1].appliances[0].powerKw, 60.0);
        // Never cleaned nor checked: due now, in the overview's purple.
        QTreeWidgetItem *first = card->FlueList->topLevelItem(0);
        QCOMPARE(first->text(0), u"Komín 1 – kuchyň"_s);
        QCOMPARE(first->child(0)->text(1), u"plynné"_s);
        QCOMPARE(first->text(4), u"dosud neprovedeno"_s);
        QCOMPARE(first->foreground(4).color(), QColor(128, 0, 128));
        QVERIFY(card->NewVisit->isEnabled());

        // The pending record of the grid is another customer's, being typed.
        f.form->ADOTable1->MoveTo(0);
        f.form->ADOTable1->Edit();
        f.form->ADOTable1Poznmka->SetAsString(u"zvonit dvakrát"_s);

        const QString number = u"%1/0001"_s.arg(Clock.date().year());
        f.answer<TVisitDialog>([&] { card->NewVisit->click(); },
                               [&](TVisitDialog *d) {
            QCOMPARE(d->Forms().size(), 2);
            QCOMPARE(d->CisloZpravy->text(), number);
            const auto &gas = d->Forms()[0];
            gas.task->setCurrentIndex(gas.task->findData(int(TTask::Check)));
            const auto &solid = d->Forms()[1];
            CardFixture::type(solid.openDefects, u"prasklá dvířka"_s);
            QVERIFY(solid.remedyBy->isEnabled());
            solid.verdict->setCurrentIndex(solid.verdict->findData(int(TVerdict::Fails)));
            solid.danger->setChecked(true);
            d->ButtonBox->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(f.boxTexts(), QStringList());
        QCOMPARE(f.checkRows(), 2);
        // The grid: the note typed before stored, the customer's own fields
        // shown without a reload.
        QCOMPARE(f.cell(0, RegisterField::Note), u"zvonit dvakrát"_s);
        QCOMPARE(f.cell(1, RegisterField::InspectionDate), u"20.10.2025"_s);
        QCOMPARE(f.cell(1, RegisterField::ReportNumber), number);
        QCOMPARE(f.reg.scalar(Sql(u"SELECT {ReportNumber} FROM Vorbany WHERE {Name} = 'Černá Jana'")).toString(),
                 number);

        // The card: the visit first, the danger's notice deadline beside it.
        QCOMPARE(card->VisitList->topLevelItemCount(), 1);
        QTreeWidgetItem *visit = card->VisitList->topLevelItem(0);
        QCOMPARE(visit->text(0), u"20.10.2025"_s);
        QCOMPARE(visit->text(1), number);
        QCOMPARE(visit->text(3), u"nevyhovuje"_s);
        QCOMPARE(visit->text(4), u"4.11.2025"_s);
        // The next check of each flue counts from today now, in plain colour.
        for (int i = 0; i < 2; ++i) {
            const TFlue &flue = card->Flues()[i];
            const int months = FlueIntervals(flue).checkMonths;
            QVERIFY(months > 0);
            QTreeWidgetItem *item = card->FlueList->topLevelItem(i);
            QCOMPARE(item->text(4), DateToStr(IncMonth({Clock.date()}, months)));
            QVERIFY(item->foreground(4).color() != QColor(128, 0, 128));
        }

        // The selected visit's report, with the notice after it.
        const QString pdf = f.reg.dir() + u"/zprava.pdf"_s;
        card->SaveReportAs(pdf);
        QCOMPARE(f.boxTexts(), QStringList());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
    }

    // "Uložit a objednat příští…" stores the visit and proposes the next
    // visit on the earliest date the decree sets for the flues it covered
    // (a task still owed: tomorrow), at a time the user may change.
    void bookNextAfterVisit_data()
    {
        QTest::addColumn<bool>("gas"); // a second flue, gas, checked each year
        QTest::addColumn<int>("task"); // done to every flue
        QTest::addColumn<QDate>("proposed");
        // Solid fuel under 50 kW: cleaned three times a year.
        QTest::newRow("cleaned: four months on") << false << int(TTask::CleaningAndCheck) << QDate(2026, 2, 14);
        QTest::newRow("earliest of two flues") << true << int(TTask::CleaningAndCheck) << QDate(2026, 2, 14);
        QTest::newRow("checked, never cleaned: tomorrow") << false << int(TTask::Check) << Clock.date().addDays(1);
    }
    void bookNextAfterVisit()
    {
        QFETCH(bool, gas);
        QFETCH(int, task);
        QFETCH(QDate, proposed);
        CardFixture f;
        TCustomerCard *card = f.open();
        QVERIFY(card);
        if (gas)
            f.addFlue(card, u"Kotelna"_s, TFuel::Gas, 20, true);
        f.addFlue(card, u"Komín 1"_s, TFuel::Solid, 18, false);
        QDateTime offered;
        f.answer<TBookingDialog>(
            [&] {
            f.answer<TVisitDialog>([&] { card->NewVisit->click(); },
                                   [&](TVisitDialog *d) {
                d->DatumNavstevy->setDate(QDate(2025, 10, 14));
                for (const auto &form : d->Forms())
                    form.task->setCurrentIndex(form.task->findData(task));
                QVERIFY(d->BookNext->isVisible());
                d->BookNext->click();
            });
            },
            [&](TBookingDialog *d) {
            offered = d->StartEdit->dateTime();
            d->StartEdit->setTime(QTime(9, 30));
            d->ButtonBox->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(f.boxTexts(), QStringList());
        QCOMPARE(f.checkRows(), gas ? 2 : 1);
        QCOMPARE(offered, QDateTime(proposed, QTime(8, 0)));
        QCOMPARE(f.reg.scalar(u"SELECT \"Začátek\" || ' ' || \"Stav\" FROM \"Objednávky\""_s).toString(),
                 proposed.toString(u"yyyy-MM-dd"_s) + u" 09:30 objednáno"_s);
        QCOMPARE(card->Bookings()->BookingList->topLevelItemCount(), 1);
    }

    // "Opravit zprávu…": the selected visit in the dialog as it was
    // entered; stored, a new report that replaces it and that is corrected
    // in its place from then on. A second visit the same day is refused,
    // pointing at the button; the dialog's date stops at today.
    void correctReport()
    {
        CardFixture f;
        TCustomerCard *card = f.open();
        QVERIFY(card);
        f.addFlue(card, u"Komín 1"_s, TFuel::Solid, 18, false);
        const QDate day(2025, 10, 14);
        f.answer<TVisitDialog>([&] { card->NewVisit->click(); },
                               [&](TVisitDialog *d) {
            QCOMPARE(d->DatumNavstevy->maximumDate(), Clock.date());
            d->DatumNavstevy->setDate(Clock.date().addYears(3));
            QCOMPARE(d->DatumNavstevy->date(), Clock.date());
            d->DatumNavstevy->setDate(day);
            const auto &form = d->Forms()[0];
            CardFixture::type(form.openDefects, u"prasklá dvířka"_s);
            form.remedyBy->setDate(QDate(2025, 11, 30));
            CardFixture::type(form.recommendation, u"vyměnit vložku"_s);
            d->ButtonBox->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(f.boxTexts(), QStringList());
        QCOMPARE(card->Visits().size(), 1);
        QVERIFY(card->CorrectReport->isEnabled());

        f.answer<TVisitDialog>([&] { card->NewVisit->click(); },
                               [&](TVisitDialog *d) {
            d->DatumNavstevy->setDate(day);
            d->ButtonBox->button(QDialogButtonBox::Ok)->click();
            QVERIFY(d->isVisible());
            d->reject();
        });
        QCOMPARE(f.boxes.size(), 1);
        QVERIFY2(f.boxes[0].text.contains(u"2025/0001"_s) && f.boxes[0].text.contains(u"„Opravit zprávu…“"_s),
                 qPrintable(f.boxes[0].text));
        f.boxes.clear();
        QCOMPARE(f.checkRows(), 1);

        f.answer<TVisitDialog>([&] { card->CorrectReport->click(); },
                               [&](TVisitDialog *d) {
            QCOMPARE(d->windowTitle(), u"Oprava zprávy č. 2025/0001"_s);
            QVERIFY(d->Nahrazuje->isVisibleTo(d));
            QCOMPARE(d->Nahrazuje->text(), u"2025/0001"_s);
            QCOMPARE(d->DatumNavstevy->date(), day);
            QCOMPARE(d->Forms().size(), 1);
            const auto &form = d->Forms()[0];
            QCOMPARE(form.task->currentData().toInt(), int(TTask::CleaningAndCheck));
            QCOMPARE(form.openDefects->text(), u"prasklá dvířka"_s);
            QVERIFY(form.remedyBy->isEnabled());
            QCOMPARE(form.remedyBy->date(), QDate(2025, 11, 30));
            QCOMPARE(form.verdict->currentData().toInt(), int(TVerdict::Passes));
            QCOMPARE(form.recommendation->text(), u"vyměnit vložku"_s);
            form.verdict->setCurrentIndex(form.verdict->findData(int(TVerdict::PassesAfterRemedy)));
            d->ButtonBox->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(f.boxTexts(), QStringList());
        QCOMPARE(card->Visits().size(), 2);
        QCOMPARE(card->VisitList->currentItem()->text(1), u"2025/0002"_s);
        QCOMPARE(card->Visits()[1].replacedBy, u"2025/0002"_s);
        const auto issued = [&](const QString &column, const QString &number) {
            return f.reg
                .scalar(u"SELECT \""_s + column + u"\" FROM \"Vydané zprávy\" WHERE \"Číslo zprávy\" = '"_s + number
                        + u"'"_s)
                .toString();
        };
        QCOMPARE(issued(u"Nahrazuje"_s, u"2025/0002"_s), u"2025/0001"_s);
        QCOMPARE(issued(u"Nahrazena"_s, u"2025/0001"_s), u"2025/0002"_s);
        QCOMPARE(f.reg.scalar(u"SELECT \"Závěr\" FROM \"Kontroly\" WHERE \"Číslo zprávy\" = '2025/0002'"_s).toString(),
                 u"vyhovuje po odstranění nedostatků"_s);
        QCOMPARE(f.cell(0, RegisterField::ReportNumber), u"2025/0002"_s);

        // The replaced report stays on the card, not to be corrected again.
        QVERIFY(card->CorrectReport->isEnabled());
        card->VisitList->setCurrentItem(card->VisitList->topLevelItem(1));
        QCOMPARE(card->VisitList->currentItem()->text(1), u"2025/0001"_s);
        QVERIFY(!card->CorrectReport->isEnabled());
        QVERIFY(card->PrintReport->isEnabled());
    }

    // The sweep's IČO must carry its check digit; a wrong one is refused in
    // plain Czech and nothing is stored, the dialog keeping what was typed.
    void sweepIcoChecked_data()
    {
        QTest::addColumn<QString>("ico");
        QTest::addColumn<bool>("stored");
        QTest::newRow("check digit right") << u"25596641"_s << true;
        QTest::newRow("check digit wrong") << u"25596642"_s << false;
        QTest::newRow("seven digits") << u"2559664"_s << false;
        QTest::newRow("letters") << u"2559664a"_s << false;
        QTest::newRow("none given") << QString() << true;
    }
    void sweepIcoChecked()
    {
        QFETCH(QString, ico);
        QFETCH(bool, stored);
        CardFixture f;
        f.answer<TSweepDialog>([&] { f.form->UdajeKominika1->trigger(); },
                               [&](TSweepDialog *d) {
            CardFixture::type(d->Jmeno, u"Kominictví Šťastný"_s);
            CardFixture::type(d->Ico, ico);
            d->ButtonBox->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(d->isVisible(), !stored);
            QCOMPARE(d->Ico->text(), ico);
            if (!stored)
                d->reject();
        });
        QCOMPARE(f.reg.scalar(u"SELECT count(*) FROM \"Kominík\""_s).toInt(), stored ? 1 : 0);
        if (stored) {
            QCOMPARE(f.boxTexts(), QStringList());
            QCOMPARE(f.reg.scalar(u"SELECT \"Jméno\" FROM \"Kominík\""_s).toString(), u"Kominictví Šťastný"_s);
        } else {
            QCOMPARE(f.boxes.size(), 1);
            QVERIFY2(f.boxes[0].text.startsWith(u"IČO „"_s), qPrintable(f.boxes[0].text));
        }
    }

    // The register refuses the grid's pending record: nothing of the visit
    // is stored, the box says why, and the dialog keeps what was entered
    // until the user has put the record right.
    void visitWithRefusedGridRecordStoresNothing()
    {
        CardFixture f({Sql(u"CREATE TRIGGER refuse BEFORE UPDATE ON Vorbany "
                           "WHEN NEW.{Contact} = 'bad' BEGIN SELECT RAISE(ABORT, 'bad phone'); END")});
        TCustomerCard *card = f.open();
        QVERIFY(card);
        f.addFlue(card, u"Komín 1"_s, TFuel::Solid, 18, false);
        f.form->ADOTable1->Edit();
        f.form->ADOTable1Kontakt->SetAsString(u"bad"_s);

        int attempts = 0;
        f.answer<TVisitDialog>([&] { card->NewVisit->click(); },
                               [&](TVisitDialog *d) {
            QTest::keyClicks(d->Forms()[0].fixedDefects, u"dehet"_s);
            d->ButtonBox->button(QDialogButtonBox::Ok)->click();
            ++attempts;
            QVERIFY(d->isVisible());
            QCOMPARE(d->Forms()[0].fixedDefects->text(), u"dehet"_s);
            QCOMPARE(f.checkRows(), 0);
            QCOMPARE(f.cell(0, RegisterField::InspectionDate), QString());
            // Put right, the same input is stored.
            f.form->ADOTable1->Cancel();
            d->ButtonBox->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(attempts, 1);
        QCOMPARE(f.boxTexts(), QStringList{u"bad phone."_s});
        QCOMPARE(f.checkRows(), 1);
        QCOMPARE(f.reg.scalar(u"SELECT \"Odstraněné nedostatky\" FROM \"Kontroly\""_s).toString(), u"dehet"_s);
        QCOMPARE(f.cell(0, RegisterField::Contact), u"603 111 222"_s);
        QCOMPARE(f.cell(0, RegisterField::InspectionDate), u"20.10.2025"_s);
    }

    // A register that may only be read: the card shows it and offers no change.
    void readOnlyRegisterCardTakesNothing()
    {
        CardFixture f;
        {
            TCustomerCard *card = f.open();
            QVERIFY(card);
            f.addFlue(card, u"Komín 1"_s, TFuel::Gas, 20, false);
            card->close();
        }
        f.form->ADOTable1->Close();
        f.form->ADOConnection1->Close();
        f.form->ADOConnection1->Mode = cmRead;
        f.form->ADOTable1->Open();
        TCustomerCard *card = f.open();
        QVERIFY(card);
        QVERIFY(card->ReadOnly());
        QVERIFY(card->ReadOnlyNote->isVisibleTo(card));
        QCOMPARE(card->FlueList->topLevelItemCount(), 1);
        for (QPushButton *button :
             {card->AddFlue, card->AddAppliance, card->EditItem, card->RetireItem, card->NewVisit, card->CorrectReport})
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    }
};

QTEST_MAIN(TestCustomerCard)
#include "tst_customercard.moc"
