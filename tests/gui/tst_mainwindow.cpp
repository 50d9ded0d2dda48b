// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "DateText.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "RegisterFixture.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QFile>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The day every test stands on, and how the date label must show it.
const QDateTime Clock(QDate(2024, 3, 5), QTime(14, 30));
const QString DateCaption = u"Dnešní datum je: 5.3.2024"_s;

QStringList listItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The main window over a register (or none), made from a path whose
// program name is in capitals.
struct MainWindowFixture : WindowFixture
{
    MainWindowFixture()
        : WindowFixture(u"/opt/vorbany/VORBANY"_s)
    {
    }
    // Customers in table order, phones numbered from 1; a null QString
    // stores no value.
    void addCustomers(const QStringList &names, const QStringList &addresses)
    {
        QList<QStringList> records;
        for (qsizetype i = 0; i < names.size(); ++i)
            records << QStringList{names[i], addresses[i], QString::number(i + 1)};
        reg.addRecords({RegisterField::Name, RegisterField::Address, RegisterField::Contact}, records);
    }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetFormatSettings(czechSettings());
        SetClock([] { return Clock; });
    }
    void cleanupTestCase() { SetClock({}); }

    void startUpWithoutRegister_data();
    void startUpWithoutRegister();
    void pickListsFollowTableOrder_data();
    void pickListsFollowTableOrder();
    void donationNoticeShowsAndHides();
    void closingStoresPendingRecord_data();
    void closingStoresPendingRecord();
    void noHandlerRunsWhileTheWindowIsDestroyed();
    void tabOrder();
    void errorBoxText_data();
    void errorBoxText();
};

void TestMainWindow::startUpWithoutRegister_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("statements"); // none: no file at all
    QTest::addColumn<QStringList>("expectedBoxes");

    const QString closed = u"ADOTable1: Cannot perform this operation on a closed dataset."_s;
    QTest::newRow("missing file")
        << QStringList() << QStringList{u"unable to open database file.\n%1"_s, u"unable to open database file.\n%1"_s, closed};
    QTest::newRow("no register table")
        << QStringList{u"CREATE TABLE Other (x TEXT)"_s} << QStringList{u"no such table: Vorbany."_s, closed};
    QTest::newRow("field missing")
        << QStringList{CreateRegisterTableSql(), Sql(u"ALTER TABLE Vorbany DROP COLUMN {Vip}")}
        << QStringList{u"ADOTable1: Field 'VIP:' not found."_s, closed};
    // clang-format on
}

// Each failure has its own box, start-up goes on and the window still shows
// today's date.
void TestMainWindow::startUpWithoutRegister()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, expectedBoxes);

    MainWindowFixture f;
    if (!statements.isEmpty())
        f.reg.exec(statements);
    f.start();

    // %1: the register's path, which the box names when it cannot open it.
    QCOMPARE(f.boxTexts(), expectedBoxes.replaceInStrings(u"%1"_s, f.reg.path()));
    for (const TApplication::Box &b : std::as_const(f.boxes))
        QCOMPARE(b.caption, u"Vorbany"_s);
    QVERIFY(!f.form->ADOTable1->Active());
    QCOMPARE(f.form->Datum->text(), DateCaption);
    QCOMPARE(f.form->ComboBox1->count(), 0);
    QCOMPARE(f.form->ComboBox2->count(), 0);
    // Opening never makes a register where there was none.
    QCOMPARE(QFile::exists(f.reg.path()), !statements.isEmpty());
}

void TestMainWindow::pickListsFollowTableOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("nameItems");
    QTest::addColumn<QStringList>("addressItems");

    QTest::newRow("empty register") << QStringList() << QStringList() << QStringList() << QStringList();
    QTest::newRow("duplicates and missing values")
        << QStringList{u"Novák Jan"_s, u"Dvořák Petr"_s, QString(), u"Novák Jan"_s}
        << QStringList{u"Praha 4"_s, QString(), u""_s, u"Brno"_s}
        << QStringList{u"Novák Jan"_s, u"Dvořák Petr"_s, u""_s, u"Novák Jan"_s}
        << QStringList{u"Praha 4"_s, u""_s, u""_s, u"Brno"_s};
}

// One item per record, nothing sorted or merged, only in the lists; the walk
// ends back on the first record, which the grid selects.
void TestMainWindow::pickListsFollowTableOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, nameItems);
    QFETCH(QStringList, addressItems);

    MainWindowFixture f;
    f.reg.createRegister();
    f.addCustomers(names, addresses);
    f.start();
    TForm1 *form = f.form.get();

    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(form->Datum->text(), DateCaption);
    QCOMPARE(listItems(form->ComboBox1), nameItems);
    QCOMPARE(listItems(form->ComboBox2), addressItems);
    QCOMPARE(form->ComboBox1->currentText(), QString());
    QCOMPARE(form->ComboBox2->currentText(), QString());
    if (names.isEmpty()) {
        QVERIFY(form->ADOTable1->Eof());
        return;
    }
    QCOMPARE(form->ADOTable1->RecNo(), 1);
    QVERIFY(!form->ADOTable1->Eof());
    QCOMPARE(form->ADOTable1Kontakt->AsString(), u"1"_s);
    form->show();
    QTRY_COMPARE(form->DBGrid1->currentIndex().row(), 0);
}

void TestMainWindow::donationNoticeShowsAndHides()
{
    MainWindowFixture f;
    f.reg.createRegister();
    f.start();
    TForm1 *form = f.form.get();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));

    QVERIFY(!form->Memo1->isVisible());
    form->Sponzoi1->trigger();
    form->Sponzoi1->trigger();
    QVERIFY(form->Memo1->isVisible());
    QTest::mouseClick(form->Memo1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(!form->Memo1->isVisible());
    QCOMPARE(f.boxTexts(), QStringList());
}

void TestMainWindow::closingStoresPendingRecord_data()
{
    QTest::addColumn<bool>("append");
    QTest::addColumn<bool>("refused");

    QTest::newRow("record changed in place") << false << false;
    QTest::newRow("new record") << true << false;
    QTest::newRow("refused record keeps the window open") << false << true;
}

// Typing still pending when the window closes is stored, not lost; a
// refused store keeps the window open with the record still pending.
void TestMainWindow::closingStoresPendingRecord()
{
    QFETCH(bool, append);
    QFETCH(bool, refused);

    MainWindowFixture f;
    f.reg.createRegister({Sql(u"CREATE TRIGGER refuse BEFORE UPDATE ON Vorbany "
                              "WHEN NEW.{Contact} = 'bad' BEGIN SELECT RAISE(ABORT, 'bad phone'); END")});
    f.addCustomers({u"Novák Jan"_s}, {u"Praha 4"_s});
    f.start();
    TForm1 *form = f.form.get();
    form->show();

    if (append)
        form->ADOTable1->Append();
    else
        form->ADOTable1->Edit();
    form->ADOTable1Kontakt->SetAsString(refused ? u"bad"_s : u"777 123 456"_s);

    QCOMPARE(form->close(), !refused);
    QCOMPARE(form->isVisible(), refused);
    QCOMPARE(f.boxTexts(), refused ? QStringList{u"bad phone."_s} : QStringList());
    if (refused)
        QCOMPARE(form->ADOTable1->State(), dsEdit);
    f.form.reset();

    QCOMPARE(f.reg.scalar(u"SELECT count(*) FROM Vorbany"_s).toInt(), append ? 2 : 1);
    QCOMPARE(f.reg.scalar(Sql(u"SELECT {Contact} FROM Vorbany ORDER BY ID DESC")).toString(),
             refused ? u"1"_s : u"777 123 456"_s);
}

// Destroyed with the focus in a pick list whose text is one of its items:
// the combo box reports the item chosen as the focus goes, and no lookup may
// run then (it would also store the grid's pending record, which the end of
// the program drops).
void TestMainWindow::noHandlerRunsWhileTheWindowIsDestroyed()
{
    MainWindowFixture f;
    f.reg.createRegister();
    f.addCustomers({u"Novák Jan"_s, u"Dvořák Petr"_s}, {u"Praha"_s, u"Brno"_s});
    f.start();
    f.form->show();
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    f.form->ComboBox1->setFocus();
    f.form->ComboBox1->setEditText(u"Dvořák Petr"_s);
    f.form->ADOTable1->Edit();
    f.form->ADOTable1Kontakt->SetAsString(u"pending"_s);
    f.form.reset();
    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(f.reg.scalar(Sql(u"SELECT count(*) FROM Vorbany WHERE {Contact} = 'pending'")).toInt(), 0);
}

// Tab from the first button goes through the controls in their order and
// back round to the grid; the rich-text box passes it on rather than typing
// a tab, and the hidden notice is skipped. Shift+Tab goes back the same way.
void TestMainWindow::tabOrder()
{
    MainWindowFixture f;
    f.reg.createRegister();
    f.addCustomers({u"Novák Jan"_s}, {u"Praha"_s});
    f.start();
    f.form->show();
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    f.form->Button1->setFocus(Qt::TabFocusReason);

    QStringList forward;
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(forward,
             (QStringList{u"Button3"_s, u"RichEdit1"_s, u"Edit1"_s, u"Button2"_s, u"ComboBox1"_s, u"ComboBox2"_s,
                          u"DBGrid1"_s}));
    QCOMPARE(f.form->RichEdit1->toPlainText(), QString());

    f.form->Edit1->setFocus(Qt::TabFocusReason);
    QStringList back;
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(back, (QStringList{u"RichEdit1"_s, u"Button3"_s}));
    QCOMPARE(f.form->RichEdit1->toPlainText(), QString());
    QCOMPARE(f.boxTexts(), QStringList());
}

void TestMainWindow::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");

    QTest::newRow("ends in a letter") << u"unable to open database file"_s << u"unable to open database file."_s;
    QTest::newRow("ends in a quote") << u"bad value 'x'"_s << u"bad value 'x'"_s;
    QTest::newRow("ends in a digit") << u"error 5"_s << u"error 5."_s;
    QTest::newRow("ends in a Czech letter") << u"Chyba v záznamu č"_s << u"Chyba v záznamu č."_s;
    QTest::newRow("ends in a full stop") << u"Done."_s << u"Done."_s;
    QTest::newRow("ends in a parenthesis") << u"failed (code 5)"_s << u"failed (code 5)"_s;
    QTest::newRow("ends in an exclamation mark") << u"Stop!"_s << u"Stop!"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("a file's name on a line of its own") << u"unable to open database file\n/home/eva/Vorbany.mdb"_s
                                                        << u"unable to open database file.\n/home/eva/Vorbany.mdb"_s;
}

void TestMainWindow::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(TApplication::ErrorBoxText(message), text);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
