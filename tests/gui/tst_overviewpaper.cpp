// SPDX-License-Identifier: GPL-3.0-or-later
// The overview box's context menu: printing the due list and saving it as a
// PDF, read back with pdftotext.

#include "Application.h"
#include "DateText.h"
#include "FieldNames.h"
#include "FlueStore.h"
#include "OverviewPaper.h"
#include "RegisterFixture.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Has the main form write its due list to a PDF and reads the words back with pdftotext to check
// who is listed, in what order and how many. PaperFixture fills a register with five customers,
// opens the window over it and holds the clock at 15 March 2026, the day the yearly dates are
// measured against. Further tests look at the box's menu, the dialog asking for day and town, a
// date that will not read, and a save cancelled midway by Canceller.
QString PdfText(const QString &path)
{
    QProcess pdftotext;
    // With -layout the words keep their place on the page, so the order found by indexOf is the
    // order on paper; the last "-" sends the text to standard output.
    pdftotext.start(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    // A tool that does not start, fails or takes over a minute gives an empty text. A check that a
    // name is absent would pass on that, so the tests pair it with one for words that must be
    // there.
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

struct PaperFixture : WindowFixture
{
    // The rows in more go after the five, whose numbers the tests rely on: Novák stays row 0,
    // Kučera row 1, Dvořáková row 2.
    explicit PaperFixture(const QList<QStringList> &more = {})
    {
        reg.createRegister();
        reg.addRecords({RegisterField::Name, RegisterField::Address, RegisterField::InspectionDate},
                       QList<QStringList>{{u"Novák Jan"_s, u"Zlín 12"_s, u"15.3.2025"_s},
                                          {u"Kučera Tomáš"_s, u"Zlín 1"_s, u"1.12.2025"_s},
                                          {u"Dvořáková Šárka"_s, u"Zlín 3"_s, u"15.4.2025"_s},
                                          {u"Černý Petr"_s, u"Vsetín 7"_s, u"1.1.2025"_s},
                                          {u"Nový Adam"_s, u"Zlín 20"_s, u""_s}}
                           + more);
        start();
        // By the yearly rule Černý ran out on 1.1.2026, Novák runs out this very day and Dvořáková
        // on 15.4.2026, just a month on; Kučera has until 1.12.2026.
        SetClock([] { return QDateTime(QDate(2026, 3, 15), QTime(9, 41)); });
    }
    // The clock outlives the fixture, so it is given back here, which also happens when a failed
    // check leaves the test early.
    ~PaperFixture() { SetClock({}); }
};

// Cancels the list's progress dialog as soon as it exists.
class Canceller : public QObject
{
public:
    explicit Canceller(QWidget *window)
        : m_window(window)
    {
        // A zero timer fires whenever the event loop is run, so the cancel arrives while the list
        // is still being made, from within the save's own handling of events.
        startTimer(0);
    }
    // Lets the test tell a cancelled save from one that ended before the dialog was ever seen.
    bool cancelled = false;

protected:
    void timerEvent(QTimerEvent *) override
    {
        // The dialog is not there until the save begins, so it is looked up by name at each tick;
        // the flag keeps the cancel to one.
        if (auto *dialog = m_window->findChild<QProgressDialog *>(u"DueListProgress"_s); dialog && !cancelled) {
            dialog->cancel();
            cancelled = true;
        }
    }

private:
    // Not owned; the window has to outlive this object, as it does when the fixture is declared
    // first.
    QWidget *m_window;
};

} // namespace

class TestOverviewPaper : public QObject
{
    Q_OBJECT

private slots:
    // The session writes dates the Czech way in all the tests here, also in the one whose register
    // has the month first.
    void initTestCase() { SetFormatSettings(czechSettings()); }

    void menuKeepsTheBoxOwnEntries()
    {
        PaperFixture f;
        // The menu belongs to the caller, hence the unique_ptr.
        const std::unique_ptr<QMenu> menu(f.form->CreateOverviewMenu());
        QStringList texts;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        QVERIFY2(texts.size() > 2, qPrintable(texts.join(u", "_s))); // copying, selecting all
        QCOMPARE(texts.mid(texts.size() - 2), (QStringList{u"Tisk…"_s, u"Uložit jako PDF…"_s}));
    }

    void savesTheDueListByAddress()
    {
        PaperFixture f;
        // MoveTo counts from 0 and RecNo from 1, so row 2 is record 3 after the save has walked
        // the table.
        f.form->ADOTable1->MoveTo(2);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Kontroly.pdf"_s);
        f.form->SaveDueListPdf(path);
        QCOMPARE(f.form->ADOTable1->RecNo(), 3); // the user's place kept
        const QString text = PdfText(path);
        QVERIFY2(text.contains(u"15. 3. 2026"_s) && text.contains(u"Strana 1 z 1"_s), qPrintable(text));
        QVERIFY(!text.contains(u"Kučera"_s));
        // Černý is in Vsetín, the others in Zlín at 3 and 12. The house numbers have to count as
        // numbers, since as text 12 would come before 3. A missing name gives -1 and breaks the
        // chain.
        const qsizetype cerny = text.indexOf(u"Černý Petr"_s), dvorakova = text.indexOf(u"Dvořáková Šárka"_s),
                        novak = text.indexOf(u"Novák Jan"_s);
        QVERIFY2(cerny >= 0 && cerny < dvorakova && dvorakova < novak, qPrintable(text));
        QVERIFY(text.contains(u"Neuskutečněno"_s) && text.contains(u"Do měsíce"_s));
        // Never inspected: due, in words of its own, though the overview
        // itself stops at the empty date.
        const qsizetype novy = text.indexOf(u"Nový Adam"_s);
        // Zlín 20 comes after Zlín 12. As novy is above 0 here, the second comparison also fails
        // when the words are not found at all.
        QVERIFY2(novak < novy && text.indexOf(u"dosud bez kontroly"_s) > novy, qPrintable(text));
        // The five of the fixture less Kučera.
        QVERIFY2(text.contains(u"Počet zákazníků: 4"_s), qPrintable(text));
    }

    // The list for a day or a town: a customer with flues by the decree
    // (Kučera's flue, never cleaned, is due though his yearly inspection is
    // not; Novák's, cleaned this month, is not though his yearly one is),
    // the others by the yearly rule on the day chosen.
    void listsByDayAndTown_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("town");
        // The length of this column is also the expected count, so a customer named in neither
        // column, such as Novák in the row for Vsetín, still may not turn up.
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("today, every town")
            << QDate(2026, 3, 15) << QString()
            << QStringList{u"Černý Petr"_s, u"Dvořáková Šárka"_s, u"Kučera Tomáš"_s, u"Nový Adam"_s}
            << QStringList{u"Novák Jan"_s};
        QTest::newRow("a town") << QDate(2026, 3, 15) << u"Vsetín"_s << QStringList{u"Černý Petr"_s}
                                << QStringList{u"Dvořáková Šárka"_s, u"Kučera Tomáš"_s, u"Nový Adam"_s};
        // Novák's next cleaning, four months on, is within 60 days of June's
        // day.
        QTest::newRow("a day in June") << QDate(2026, 6, 20) << u"Zlín"_s
                                       << QStringList{u"Kučera Tomáš"_s, u"Novák Jan"_s, u"Dvořáková Šárka"_s,
                                                      u"Nový Adam"_s}
                                       << QStringList{u"Černý Petr"_s};
    }
    void listsByDayAndTown()
    {
        QFETCH(QDate, day);
        QFETCH(QString, town);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, left);
        PaperFixture f;
        TFlueRegister flues(*f.form->ADOConnection1);
        // Takes a row counted from 0 and returns the flue after it was stored, because the visit
        // below refers to it by its id.
        const auto addFlue = [&](int row) {
            TFlue flue;
            flue.customerId
                = f.form->ADOTable1->RowValue(row, f.form->ADOTable1->FieldByName(RegisterField::Id)->Index())
                      .value_or(QString())
                      .toLongLong();
            flue.label = u"Kotelna"_s;
            TAppliance boiler;
            boiler.kind = u"kotel"_s;
            boiler.fuel = TFuel::Solid;
            boiler.powerKw = 18;
            flue.appliances << boiler;
            flues.AddFlue(flue);
            return flue;
        };
        addFlue(1); // Kučera
        const TFlue novak = addFlue(0);
        TVisit visit;
        visit.customerId = novak.customerId;
        // Four months on is 2.7.2026. Sixty days from 15 March reach 14 May, so Novák is left out;
        // from 20 June they reach 19 August, so he is listed.
        visit.date = QDate(2026, 3, 2);
        TFlueCheck check;
        check.customerId = novak.customerId;
        check.flueId = novak.id;
        check.date = visit.date;
        check.task = TTask::CleaningAndCheck;
        check.verdict = TVerdict::Passes;
        visit.checks << check;
        flues.StoreVisit(visit);

        QTemporaryDir dir;
        const QString path = dir.filePath(u"Kontroly.pdf"_s);
        // An empty town, as in the first row of data, means every town.
        f.form->SaveDueListPdf(path, {day, town});
        QCOMPARE(f.boxTexts(), QStringList());
        const QString text = PdfText(path);
        QVERIFY2(text.contains(day.toString(u"d. M. yyyy"_s)), qPrintable(text));
        for (const QString &name : listed)
            QVERIFY2(text.contains(name), qPrintable(name + u" missing:\n"_s + text));
        for (const QString &name : left)
            QVERIFY2(!text.contains(name), qPrintable(name + u" listed:\n"_s + text));
        QVERIFY2(text.contains(u"Počet zákazníků: %1"_s.arg(listed.size())), qPrintable(text));
        // Kučera's flue has no visit: its cleaning counts from his inspection
        // date, 1.12.2025, four months on; by the yearly rule he is not due.
        if (listed.contains(u"Kučera Tomáš"_s))
            QVERIFY2(text.simplified().contains(u"Kotelna: čištění do 1.4.2026"_s), qPrintable(text));
    }

    // A register keeps its own date format, whatever the system's: the
    // yearly rule reads its dates in it.
    void readsTheRegistersDateFormat()
    {
        WindowFixture f;
        f.reg.createRegister();
        // With 15 and 25 in second place these dates read only with the month first. Novák's year
        // ends on the clock's day, Kučera's not before 25 December.
        f.reg.addRecords({RegisterField::Name, RegisterField::Address, RegisterField::InspectionDate},
                         QList<QStringList>{{u"Novák Jan"_s, u"Zlín 12"_s, u"03/15/2025"_s},
                                            {u"Kučera Tomáš"_s, u"Zlín 1"_s, u"12/25/2025"_s}});
        f.start();
        SetClock([] { return QDateTime(QDate(2026, 3, 15), QTime(9, 41)); });
        // The plain WindowFixture is used here, so the clock is given back by a guard, on an early
        // return too.
        const auto restore = qScopeGuard([] { SetClock({}); });
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Kontroly.pdf"_s);
        f.form->SaveDueListPdf(path);
        QCOMPARE(f.boxTexts(), QStringList());
        const QString text = PdfText(path);
        QVERIFY2(text.contains(u"Novák Jan"_s) && !text.contains(u"Kučera"_s), qPrintable(text));
    }

    // The menu asks first: the day, and a town among the register's own.
    void asksForDayAndTown()
    {
        PaperFixture f;
        std::optional<TDueListChoice> choice;
        QStringList towns;
        // Queued before the dialog opens and run by the dialog's own event loop; the call below
        // returns only once this has clicked OK.
        QTimer::singleShot(0, [&] {
            auto *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            auto *town = dialog->findChild<QComboBox *>(u"DueListTown"_s);
            for (int i = 0; i < town->count(); ++i)
                towns << town->itemText(i);
            town->setCurrentText(u"Vsetín"_s);
            dialog->findChild<QDateEdit *>(u"DueListDay"_s)->setDate(QDate(2026, 4, 1));
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        choice = AskDueListChoice(*f.form->ADOTable1, f.form.get());
        // The entry for all towns comes first, then each town once and without house numbers,
        // though four of the five customers live in Zlín.
        QCOMPARE(towns, (QStringList{u"všechny obce"_s, u"Vsetín"_s, u"Zlín"_s}));
        QVERIFY(choice);
        QCOMPARE(choice->day, QDate(2026, 4, 1));
        QCOMPARE(choice->town, u"Vsetín"_s);
    }

    void keepsPlaceWhenDateWillNotRead_data()
    {
        QTest::addColumn<bool>("print");
        QTest::newRow("print") << true;
        QTest::newRow("save as PDF") << false;
    }
    void keepsPlaceWhenDateWillNotRead()
    {
        QFETCH(bool, print);
        // There is no month 13, so the sixth customer's date cannot be read and the list cannot be
        // finished.
        PaperFixture f({{u"Zmatený Karel"_s, u"Zlín 40"_s, u"31.13.2025"_s}});
        f.form->ADOTable1->MoveTo(2);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Kontroly.pdf"_s);
        // Guard has to report failure, with a single message that names the date as it was
        // written.
        QVERIFY(!Application->Guard([&] {
            if (print)
                f.form->PrintDueList();
            else
                f.form->SaveDueListPdf(path);
        }));
        QCOMPARE(f.boxTexts().size(), 1);
        QVERIFY2(f.boxTexts()[0].contains(u"31.13.2025"_s), qPrintable(f.boxTexts()[0]));
        QCOMPARE(f.form->ADOTable1->RecNo(), 3);
        // Hidden names are counted too, so that a temporary file starting with a dot would show.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A cancel in the progress dialog leaves what was there, and no
    // temporary file beside it.
    void cancelLeavesTheOldFile()
    {
        PaperFixture f;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Kontroly.pdf"_s);
        {
            // The inner block closes the file, so its eight bytes are on disk before the save
            // starts.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old list") == 8);
        }
        // Has to exist before the save, which does not return until it is finished or cancelled.
        Canceller canceller(f.form.get());
        f.form->SaveDueListPdf(path);
        QVERIFY(canceller.cancelled);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("old list"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{u"Kontroly.pdf"_s});
        // The progress dialog is gone by the time the save returns, not merely hidden.
        QVERIFY(!f.form->findChild<QProgressDialog *>());
    }
};

QTEST_MAIN(TestOverviewPaper)
#include "tst_overviewpaper.moc"
