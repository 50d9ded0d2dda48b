// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "SearchWindow.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Name, address, phone, last inspection.
const QList<QStringList> Customers{
    {u"Novák Jan"_s, u"Vsetín"_s, u"603 111 222"_s, u"1.2.2026"_s},
    {u"Černá Jana"_s, u"Karolinka 12"_s, u"702 348 696"_s, u"3.4.2026"_s},
    {u"Dvořák Petr"_s, u"Zlín"_s, QString(), QString()},
    {u"Černý Adam"_s, u"Karolinka 300"_s, u"777 000 111"_s, u"5.6.2026"_s},
};

// A main window over a register holding the four Customers, ready as soon as it is constructed.
// The records get the IDs 1 to 4 in list order, while MoveTo() in the tests counts from 0:
// MoveTo(2) is Dvořák Petr with ID 3.
struct SearchFixture : WindowFixture
{
    SearchFixture()
    {
        // The register is created and filled before start(), so the form finds all four records
        // when it opens.
        reg.createRegister();
        reg.addRecords(
            {RegisterField::Name, RegisterField::Address, RegisterField::Contact, RegisterField::InspectionDate},
            Customers);
        start();
        show();
    }

    // Ctrl+F in the main window, as the user presses it.
    TSearchWindow *open()
    {
        // Returns null if no search window appeared or it did not become active in time, so each
        // caller verifies the result first.
        QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
        auto *window = form->findChild<TSearchWindow *>();
        // A window over another shares its activation: wait for the focus.
        if (window && !QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }))
            return nullptr;
        return window;
    }
    QStringList shown(TSearchWindow *w) const
    {
        // Column 0 holds the name; the order of the rows is kept, so tests check it as well.
        QStringList names;
        for (int row = 0; row < w->Matches()->rowCount(); ++row)
            names << w->Matches()->index(row, 0).data().toString();
        return names;
    }
    // keyClicks() knows only ASCII; other letters come as their text alone,
    // as from a keyboard layout.
    static void type(QWidget *widget, const QString &text)
    {
        for (const QChar c : text) {
            // For example, "č" is sent as Key_unknown carrying the text "č", while "k" goes as an
            // ordinary key.
            if (c.unicode() < 0x80)
                QTest::keyClick(widget, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // Reads the table behind the grid, so it tells which record the main window is on.
    QString currentName() const { return form->ADOTable1->FieldByName(RegisterField::Name)->AsString(); }
};

} // namespace

class TestSearchWindow : public QObject
{
    Q_OBJECT

private slots:
    void windowAndItsNames()
    {
        SearchFixture f;
        TSearchWindow *w = f.open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), u"Hledat zákazníka"_s);
        QVERIFY(w->isWindow());
        // Not modal, so the main window stays usable while the search is open.
        QVERIFY(!w->isModal());
        // The input has the focus at once, so the user can type straight after Ctrl+F.
        QCOMPARE(QApplication::focusWidget(), w->Edit1);
        QAccessibleInterface *input = QAccessible::queryAccessibleInterface(w->Edit1);
        QCOMPARE(input->text(QAccessible::Name), u"Jméno, adresa, telefon nebo e-mail"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(w->MatchList)->text(QAccessible::Name), u"Nalezení zákazníci"_s);
        // The word is found in two addresses, giving row 0 for Černá Jana and row 1 for Černý
        // Adam.
        QTest::keyClicks(w->Edit1, u"karolinka"_s);
        QCOMPARE(w->Matches()->headerData(3, Qt::Horizontal).toString(), u"Datum kontroly"_s);
        QCOMPARE(w->Matches()->index(0, 1).data().toString(), u"Karolinka 12"_s);
        QCOMPARE(w->Matches()->index(1, 2).data().toString(), u"777 000 111"_s);
        QCOMPARE(w->Matches()->index(1, 3).data().toString(), u"5.6.2026"_s);
        QCOMPARE(w->Label2->text(), u"Nalezeno zákazníků: 2"_s);

        QTest::keyClick(w->Edit1, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QVERIFY(f.boxes.isEmpty());
    }

    // The list follows the typing; whatever is typed, the list is a sound model.
    void listFollowsTyping()
    {
        SearchFixture f;
        TSearchWindow *w = f.open();
        QVERIFY(w);
        // Watches the model for the rest of the test and reports any inconsistent change of rows
        // as a test failure, so it is attached before the first key.
        QAbstractItemModelTester tester(w->Matches(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Capitals find the names in mixed case.
        f.type(w->Edit1, u"ČE"_s);
        QCOMPARE(f.shown(w), (QStringList{u"Černá Jana"_s, u"Černý Adam"_s}));
        // Continues the same query to "ČERNÁ", which Černý Adam no longer matches.
        f.type(w->Edit1, u"RNÁ"_s);
        QCOMPARE(f.shown(w), QStringList{u"Černá Jana"_s});
        w->Edit1->clear();
        // The number is stored with spaces, as 702 348 696, and is found without them.
        QTest::keyClicks(w->Edit1, u"702348696"_s);
        QCOMPARE(f.shown(w), QStringList{u"Černá Jana"_s});
        // Words in any order and in any field, narrowed as they are typed.
        w->Edit1->clear();
        // One word matches the address and the other the name.
        f.type(w->Edit1, u"karolinka č"_s);
        QCOMPARE(f.shown(w), (QStringList{u"Černá Jana"_s, u"Černý Adam"_s}));
        f.type(w->Edit1, u"erný"_s);
        QCOMPARE(f.shown(w), QStringList{u"Černý Adam"_s});
        w->Edit1->clear();
        // Neither the order of the words nor the missing accents matter.
        QTest::keyClicks(w->Edit1, u"jana cerna"_s);
        QCOMPARE(f.shown(w), QStringList{u"Černá Jana"_s});
        w->Edit1->clear();
        // An empty query lists nobody rather than everybody, and the count is blank instead of
        // zero.
        QCOMPARE(f.shown(w), QStringList());
        QCOMPARE(w->Label2->text(), QString());
    }

    // Enter takes the selected match (the first unless moved), a double
    // click the one clicked; the grid's current record follows and the main
    // window comes forward.
    void choosingMovesTheGrid_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("downs");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Enter, first") << u"karolinka"_s << 0 << false << u"Černá Jana"_s;
        QTest::newRow("Down, Enter") << u"karolinka"_s << 1 << false << u"Černý Adam"_s;
        // Five steps down in a list of two stop at the last match and don't wrap round to the
        // first.
        QTest::newRow("past the last") << u"karolinka"_s << 5 << false << u"Černý Adam"_s;
        QTest::newRow("double click") << u"dvorak"_s << 0 << true << u"Dvořák Petr"_s;
    }
    void choosingMovesTheGrid()
    {
        QFETCH(QString, query);
        QFETCH(int, downs);
        QFETCH(bool, doubleClick);
        QFETCH(QString, chosen);
        SearchFixture f;
        TSearchWindow *w = f.open();
        QVERIFY(w);
        QTest::keyClicks(w->Edit1, query);
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(w->Edit1, Qt::Key_Down);
        // The arrows move the selection in the list while the focus stays in the input, so typing
        // can go on.
        QCOMPARE(QApplication::focusWidget(), w->Edit1);
        if (doubleClick) {
            // visualRect() is in viewport coordinates, so the clicks below go to the viewport and
            // not to the list itself.
            const QRect cell = w->MatchList->visualRect(w->Matches()->index(0, 0));
            // The view accepts a double click only on the cell that was pressed before it, hence
            // the single click first.
            QTest::mouseClick(w->MatchList->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(w->MatchList->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            QTest::keyClick(w->Edit1, Qt::Key_Return);
        }
        QCOMPARE(f.currentName(), chosen);
        // The change of the active window may come later than the key or click, so it is awaited.
        QTRY_COMPARE(QApplication::activeWindow(), f.form.get());
        QVERIFY(f.boxes.isEmpty());
    }

    // A record being edited in the grid is stored before the move, as
    // every move stores it; a refused one keeps the grid where it is.
    void pendingRecordSettledFirst()
    {
        SearchFixture f;
        TADOTable *table = f.form->ADOTable1;
        table->MoveTo(2);
        table->Edit();
        // Left unposted on purpose: the search has to settle it.
        table->FieldByName(RegisterField::Name)->SetAsString(u"Dvořák Pavel"_s);
        TSearchWindow *w = f.open();
        QVERIFY(w);
        QTest::keyClicks(w->Edit1, u"novak"_s);
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        QCOMPARE(f.currentName(), u"Novák Jan"_s);
        QCOMPARE(table->State(), dsBrowse);
        // Row 3 is read from the register, which shows that the edit was stored before the table
        // moved to Novák Jan.
        QCOMPARE(f.reg.scalar(Sql(u"SELECT {Name} FROM \"Vorbany\" WHERE \"ID\" = 3")).toString(), u"Dvořák Pavel"_s);

        table->MoveTo(2);
        table->Edit();
        table->FieldByName(RegisterField::Name)->SetAsString(u"Dvořák Karel"_s);
        // The row is changed past the table while its edit is open, so storing that edit is
        // refused.
        f.reg.exec({Sql(u"UPDATE \"Vorbany\" SET {Name} = 'Jiný' WHERE \"ID\" = 3")});
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        // One box in the whole test: the first, successful move raised none.
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(table->RecNo(), 3);
        // The table is still on the third record and still editing, so the user's text is not
        // lost.
        QCOMPARE(table->State(), dsEdit);
    }

    // Appended, edited and deleted records show in the open list as they
    // are now.
    void listFollowsTheRegister()
    {
        SearchFixture f;
        TADOTable *table = f.form->ADOTable1;
        TField *name = table->FieldByName(RegisterField::Name);
        TSearchWindow *w = f.open();
        QVERIFY(w);
        QTest::keyClicks(w->Edit1, u"cern"_s);
        QCOMPARE(f.shown(w), (QStringList{u"Černá Jana"_s, u"Černý Adam"_s}));

        table->Append();
        name->SetAsString(u"Černohorský Eda"_s);
        table->Post();
        // The new record comes last, in register order. The list may catch up only after events
        // are processed, so the comparison is retried.
        QTRY_COMPARE(f.shown(w), (QStringList{u"Černá Jana"_s, u"Černý Adam"_s, u"Černohorský Eda"_s}));

        table->MoveTo(1);
        table->Edit();
        // With this name the record no longer matches "cern" and must leave the list.
        name->SetAsString(u"Bílá Jana"_s);
        table->Post();
        QTRY_COMPARE(f.shown(w), (QStringList{u"Černý Adam"_s, u"Černohorský Eda"_s}));

        // Position 3 is Černý Adam; after the deletion Černohorský Eda moves up from 4 to 3.
        table->MoveTo(3);
        table->Delete();
        QCOMPARE(f.shown(w), QStringList{u"Černohorský Eda"_s});

        // Typed on after a change, the list narrows what is there now.
        table->MoveTo(2);
        table->Edit();
        // Dvořák Petr was not among the matches for "cern". Narrowing only the earlier matches
        // would miss him under his new name.
        name->SetAsString(u"Černoch Dan"_s);
        table->Post();
        QTest::keyClicks(w->Edit1, u"o"_s);
        QCOMPARE(f.shown(w), (QStringList{u"Černoch Dan"_s, u"Černohorský Eda"_s}));
        // "cernoc" fits Černoch but not Černohorský.
        QTest::keyClicks(w->Edit1, u"c"_s);
        QCOMPARE(f.shown(w), QStringList{u"Černoch Dan"_s});
        QVERIFY(f.boxes.isEmpty());
    }

    // The window hears the register from its data source: another dataset
    // there, or none, is what the list shows from then on.
    void listFollowsItsDataSource()
    {
        SearchFixture f;
        // Declared after the fixture and before the window, so on leaving the test the window goes
        // first, then the source, then the form with its table.
        TDataSource source;
        source.SetDataSet(f.form->ADOTable1);
        TSearchWindow w(&source);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAbstractItemModelTester tester(w.Matches(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTest::keyClicks(w.Edit1, u"karolinka"_s);
        QCOMPARE(f.shown(&w), (QStringList{u"Černá Jana"_s, u"Černý Adam"_s}));
        source.SetDataSet(nullptr);
        QCOMPARE(f.shown(&w), QStringList());
        // The query is still in the input, so the count reads 0 here and is not blank as for an
        // empty query.
        QCOMPARE(w.Label2->text(), u"Nalezeno zákazníků: 0"_s);
        source.SetDataSet(f.form->ADOTable1);
        // The matches return without typing the query again.
        QCOMPARE(f.shown(&w), (QStringList{u"Černá Jana"_s, u"Černý Adam"_s}));
        QVERIFY(f.boxes.isEmpty());
    }
};

QTEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
