// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "DateText.h"
#include "FieldDefs.h"
#include "FieldSql.h"
#include "RegisterFixture.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

#include <memory>
#include <utility>

Q_DECLARE_METATYPE(TFormatSettings)

using namespace Qt::StringLiterals;

namespace {

// The day every test stands on, and how the Czech short date writes it.
const QDateTime Clock(QDate(2025, 3, 15), QTime(9, 45));
const QString Today = u"15.3.2025"_s;

const QString NameField = RegisterField::Name.toString();
const QString DateField = RegisterField::InspectionDate.toString();

// Each text input and the field it fills.
const QList<std::pair<QString, QString>> TextInputs{
    {u"eJmenoAprijmeni"_s, RegisterField::Name.toString()},
    {u"eAdresa"_s, RegisterField::Address.toString()},
    {u"eKontakt"_s, RegisterField::Contact.toString()},
    {u"eEmail"_s, RegisterField::Email.toString()},
    {u"eVorbanyCelkem"_s, RegisterField::Chimneys.toString()},
    {u"eKontrolovane"_s, RegisterField::Inspected.toString()},
    {u"eDatumVystaveni"_s, RegisterField::IssueDate.toString()},
    {u"mPoznamka"_s, RegisterField::Note.toString()},
    {u"eCisloZpravy"_s, RegisterField::ReportNumber.toString()},
    {u"eVIP"_s, RegisterField::Vip.toString()},
    {u"eVyhovuje"_s, RegisterField::Suitable.toString()},
};

// The register refuses a record without a name.
QString registerWithNameCheck()
{
    QString sql = CreateRegisterTableSql();
    sql.chop(1);
    return sql + Sql(u", CONSTRAINT name_required CHECK (length({Name}) > 0))");
}
const QString NameCheckBox = u"CHECK constraint failed: name_required."_s;

// The windows over a register, with the entry window's inputs at hand.
struct EntryFixture : WindowFixture
{
    void start() { WindowFixture::start(true); }

    QString text(const QString &input) const
    {
        if (input == u"mPoznamka"_s)
            return entry->mPoznamka->toPlainText();
        return entry->findChild<QLineEdit *>(input)->text();
    }
    // keyClicks() knows only ASCII; other letters come as their text alone,
    // as from a keyboard layout.
    void type(const QString &input, const QString &text) const
    {
        QWidget *widget = entry->findChild<QWidget *>(input);
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(widget, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    void press() const { entry->Button1->click(); }

    int count() const { return reg.scalar(u"SELECT count(*) FROM Vorbany"_s).toInt(); }
    // A field of the record stored last, and the engine's type of it.
    QVariant stored(const QString &field, const QString &function = {}) const
    {
        const QString column = QuoteIdentifier(field);
        return reg.scalar(u"SELECT %1 FROM Vorbany ORDER BY ID DESC LIMIT 1"_s.arg(
            function.isEmpty() ? column : function + u'(' + column + u')'));
    }
};

} // namespace

class TestEntryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        SetFormatSettings(czechSettings());
        SetClock([] { return Clock; });
    }
    void cleanupTestCase() { SetClock({}); }

    void inputFillsItsField_data();
    void inputFillsItsField();
    void noteAsTyped_data();
    void noteAsTyped();
    void pickerDate_data();
    void pickerDate();
    void readyForTheNextRecord();
    void enterKey_data();
    void enterKey();
    void refusedRecordIsDropped_data();
    void refusedRecordIsDropped();
    void recordPendingInGrid_data();
    void recordPendingInGrid();
    void closedRegister();
    void closingOnlyHides();
    void tabOrder();
    void noteStoresWhatItShows_data();
    void noteStoresWhatItShows();
    void inputsTakeWhatAFieldHolds_data();
    void inputsTakeWhatAFieldHolds();
};

void TestEntryWindow::inputFillsItsField_data()
{
    QTest::addColumn<QString>("input"); // empty: nothing typed anywhere
    QTest::addColumn<QString>("typed");

    QTest::newRow("nothing typed") << QString() << QString();
    // Spaces around the text stay, quotes need no escaping, and the issue
    // date is not read as a date.
    for (const auto &[input, field] : TextInputs) {
        const QString typed = input == u"eDatumVystaveni"_s ? u"zítra"_s : u"  Dvořák 'Jan' \"ml.\" "_s;
        QTest::newRow(qPrintable(input)) << input << typed;
    }
}

// Each input fills its own field and no other; an empty input stores the
// empty text, never no value.
void TestEntryWindow::inputFillsItsField()
{
    QFETCH(QString, input);
    QFETCH(QString, typed);

    EntryFixture f;
    f.reg.createRegister();
    f.start();
    if (!input.isEmpty())
        f.type(input, typed);
    f.press();

    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(f.count(), 1);
    for (const auto &[other, field] : TextInputs) {
        QCOMPARE(f.stored(field, u"typeof"_s).toString(), u"text"_s);
        QCOMPARE(f.stored(field).toString(), other == input ? typed : QString());
    }
    QCOMPARE(f.stored(DateField).toString(), Today);
}

void TestEntryWindow::noteAsTyped_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Qt::KeyboardModifiers>("newLine"); // with Enter between lines
    QTest::addColumn<QString>("expected");

    const Qt::KeyboardModifiers enter = Qt::NoModifier;
    const QString long300 = QString(u"0123456789"_s).repeated(30);
    QTest::newRow("two lines") << QStringList{u"Komín v pořádku"_s, u"Příště ověřit tah"_s} << enter
                               << u"Komín v pořádku\r\nPříště ověřit tah"_s;
    QTest::newRow("Shift+Enter") << QStringList{u"a"_s, u"b"_s} << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << u"a\r\nb"_s;
    QTest::newRow("empty line and trailing Enter") << QStringList{u"a"_s, QString(), u"b"_s, QString()} << enter
                                                   << u"a\r\n\r\nb\r\n"_s;
    QTest::newRow("non-breaking space") << QStringList{u"č.\u00A012"_s} << enter << u"č.\u00A012"_s;
    // A line this long wraps several times in the box; wrapping adds nothing.
    // The box takes the 255 characters a field holds and refuses the rest.
    QTest::newRow("300 characters typed") << QStringList{long300} << enter << long300.left(255);
    // A line break is stored as two characters: one would not fit.
    QTest::newRow("Enter refused at the limit") << QStringList{QString(254, u'x'), u"y"_s} << enter
                                                << QString(254, u'x') + u'y';
    // clang-format on
}

void TestEntryWindow::noteAsTyped()
{
    QFETCH(QStringList, lines);
    QFETCH(Qt::KeyboardModifiers, newLine);
    QFETCH(QString, expected);

    EntryFixture f;
    f.reg.createRegister();
    f.start();
    f.entry->show();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(f.entry->mPoznamka, Qt::Key_Return, newLine);
        f.type(u"mPoznamka"_s, lines[i]);
    }
    QCOMPARE(f.count(), 0);
    f.press();

    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(f.count(), 1);
    QCOMPARE(f.stored(u"Poznámka:"_s).toString(), expected);
}

void TestEntryWindow::pickerDate_data()
{
    QTest::addColumn<TFormatSettings>("settings");
    QTest::addColumn<QDate>("picked"); // null: left as set at start-up
    QTest::addColumn<QString>("expected");

    const TFormatSettings us{u"%m/%d/%Y"_s, u"%I:%M:%S %p"_s, u"AM"_s, u"PM"_s};
    QTest::newRow("today") << czechSettings() << QDate() << Today;
    QTest::newRow("picked") << czechSettings() << QDate(2024, 2, 29) << u"29.2.2024"_s;
    QTest::newRow("today, US settings") << us << QDate() << u"03/15/2025"_s;
    QTest::newRow("earliest offered") << czechSettings() << QDate(1752, 9, 14) << u"14.9.1752"_s;
}

// The picker shows the date as the short date writes it, and the stored
// date reads back as that day.
void TestEntryWindow::pickerDate()
{
    QFETCH(TFormatSettings, settings);
    QFETCH(QDate, picked);
    QFETCH(QString, expected);

    SetFormatSettings(settings);
    EntryFixture f;
    f.reg.createRegister();
    f.start();
    if (picked.isValid())
        f.entry->eDatumCisteni->setDate(picked);
    QCOMPARE(f.entry->eDatumCisteni->text(), expected);
    f.press();

    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(f.stored(DateField).toString(), expected);
    const QDate day = picked.isValid() ? picked : Clock.date();
    QCOMPARE(f.form->ADOTable1Datumkontroly->AsDateTime(), (TDateTime{day, QTime(0, 0)}));
}

// After an add the text inputs are empty, the picker keeps its date, the
// window stays open and the new record is the grid's selected row.
void TestEntryWindow::readyForTheNextRecord()
{
    EntryFixture f;
    f.reg.createRegister();
    f.reg.addNames({u"Adámek Jiří"_s, u"Beneš Petr"_s});
    f.start();
    f.entry->show();
    const QDate picked(2024, 1, 2);
    f.entry->eDatumCisteni->setDate(picked);
    for (const auto &[input, field] : TextInputs)
        f.type(input, u"Nový"_s);
    f.press();

    QCOMPARE(f.boxTexts(), QStringList());
    for (const auto &[input, field] : TextInputs)
        QVERIFY2(f.text(input).isEmpty(), qPrintable(input));
    QCOMPARE(f.entry->eDatumCisteni->date(), picked);
    QVERIFY(f.entry->isVisible());

    TADOTable *table = f.form->ADOTable1;
    QCOMPARE(table->State(), dsBrowse);
    QCOMPARE(table->RecordCount(), 3);
    QCOMPARE(table->RecNo(), 3);
    QCOMPARE(f.form->ADOTable1Pjmenajmno->AsString(), u"Nový"_s);
    QVERIFY(!f.form->ADOTable1ID->IsNull());
    QTRY_COMPARE(f.form->DBGrid1->currentIndex().row(), 2);

    // The next press appends another record with the kept date.
    f.press();
    QCOMPARE(f.count(), 4);
    QCOMPARE(table->RecNo(), 4);
    QCOMPARE(f.stored(DateField).toString(), u"2.1.2024"_s);
    QCOMPARE(f.stored(NameField).toString(), QString());
}

void TestEntryWindow::enterKey_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("adds");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("name") << u"eJmenoAprijmeni"_s << Qt::Key_Return << none << true;
    QTest::newRow("address") << u"eAdresa"_s << Qt::Key_Return << none << true;
    QTest::newRow("keypad Enter") << u"eVIP"_s << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
    QTest::newRow("date picker") << u"eDatumCisteni"_s << Qt::Key_Return << none << true;
    QTest::newRow("on the button") << u"Button1"_s << Qt::Key_Return << none << true;
    QTest::newRow("note") << u"mPoznamka"_s << Qt::Key_Return << none << false;
    QTest::newRow("Ctrl+Enter") << u"eAdresa"_s << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << false;
}

// Enter in any single-line input presses the button, exactly once; in the
// note it starts a new line.
void TestEntryWindow::enterKey()
{
    QFETCH(QString, input);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, adds);

    EntryFixture f;
    f.reg.createRegister();
    f.start();
    f.entry->show();
    f.type(u"eAdresa"_s, u"Lipová 12"_s);
    QWidget *target = f.entry->findChild<QWidget *>(input);
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);

    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(f.count(), adds ? 1 : 0);
    QCOMPARE(f.text(u"eAdresa"_s).isEmpty(), adds);
    if (input == u"mPoznamka"_s)
        QCOMPARE(f.text(input), u"\n"_s);
}

void TestEntryWindow::refusedRecordIsDropped_data()
{
    // clang-format off
    QTest::addColumn<QString>("create");
    QTest::addColumn<QStringList>("hold");     // run on the file after the first customer is in
    QTest::addColumn<QString>("name");         // typed before the first press
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("relent");   // run on the file before the second press
    QTest::addColumn<QString>("correction");   // typed into the name before the second press

    QTest::newRow("name missing, then typed")
        << registerWithNameCheck() << QStringList() << QString() << NameCheckBox << QStringList() << u"Novák Jan"_s;
    // Another program holds the register back once. Were the refused record
    // kept pending, the second press would store it and then the new one.
    QTest::newRow("refused once, then accepted")
        << CreateRegisterTableSql()
        << QStringList{u"CREATE TABLE hold (x)"_s, u"INSERT INTO hold VALUES (1)"_s,
                       u"CREATE TRIGGER refuse BEFORE INSERT ON Vorbany WHEN EXISTS (SELECT 1 FROM hold) "
                       "BEGIN SELECT RAISE(ABORT, 'Záznam nyní nelze uložit'); END"_s}
        << u"Novák Jan"_s << u"Záznam nyní nelze uložit."_s << QStringList{u"DELETE FROM hold"_s} << QString();
    // clang-format on
}

// A refused record is reported, dropped and not retried; the inputs keep
// their text, and the next press stores one record from them as they are.
void TestEntryWindow::refusedRecordIsDropped()
{
    QFETCH(QString, create);
    QFETCH(QStringList, hold);
    QFETCH(QString, name);
    QFETCH(QString, box);
    QFETCH(QStringList, relent);
    QFETCH(QString, correction);

    EntryFixture f;
    f.reg.exec({create});
    f.reg.addNames({u"Adámek Jiří"_s});
    if (!hold.isEmpty())
        f.reg.exec(hold);
    f.start();
    f.entry->show();
    f.type(u"eJmenoAprijmeni"_s, name);
    f.type(u"eAdresa"_s, u"Lipová 12"_s);
    f.type(u"mPoznamka"_s, u"nový zákazník"_s);
    f.press();

    QCOMPARE(f.boxTexts(), QStringList{box});
    TADOTable *table = f.form->ADOTable1;
    QCOMPARE(table->State(), dsBrowse);
    QCOMPARE(table->RowCount(), 1);
    QCOMPARE(f.form->DBGrid1->model()->rowCount(), 1);
    QCOMPARE(f.count(), 1);
    QCOMPARE(f.text(u"eJmenoAprijmeni"_s), name);
    QCOMPARE(f.text(u"eAdresa"_s), u"Lipová 12"_s);
    QCOMPARE(f.text(u"mPoznamka"_s), u"nový zákazník"_s);
    QCOMPARE(f.entry->eDatumCisteni->text(), Today);

    if (!relent.isEmpty())
        f.reg.exec(relent);
    f.type(u"eJmenoAprijmeni"_s, correction);
    f.press();

    QCOMPARE(f.boxes.size(), 1);
    QCOMPARE(f.count(), 2);
    QCOMPARE(f.reg.scalar(Sql(u"SELECT count(*) FROM Vorbany WHERE {Address} = 'Lipová 12'")).toInt(), 1);
    QCOMPARE(f.stored(NameField).toString(), name + correction);
    QCOMPARE(f.stored(u"Poznámka:"_s).toString(), u"nový zákazník"_s);
    QVERIFY(f.text(u"eAdresa"_s).isEmpty());
}

void TestEntryWindow::recordPendingInGrid_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("field"); // changed in the grid's record, not stored yet
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("stored first") << CreateRegisterTableSql() << RegisterField::Address.toString() << u"Nová 5"_s
                                  << QStringList();
    QTest::newRow("refused: nothing added")
        << registerWithNameCheck() << NameField << QString() << QStringList{NameCheckBox};
}

// A record changed in the grid is stored before the new one is appended;
// when it cannot be, the press stops there and adds nothing.
void TestEntryWindow::recordPendingInGrid()
{
    QFETCH(QString, create);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QStringList, boxes);

    EntryFixture f;
    f.reg.exec({create});
    f.reg.addNames({u"Černý Petr"_s});
    f.start();
    TADOTable *table = f.form->ADOTable1;
    table->Edit();
    table->FieldByName(field)->SetAsString(value);
    f.type(u"eJmenoAprijmeni"_s, u"Bílý Jan"_s);
    f.press();

    QCOMPARE(f.boxTexts(), boxes);
    const QVariant first = f.reg.scalar(u"SELECT %1 FROM Vorbany ORDER BY ID LIMIT 1"_s.arg(QuoteIdentifier(field)));
    if (boxes.isEmpty()) {
        QCOMPARE(first.toString(), value);
        QCOMPARE(f.count(), 2);
        QCOMPARE(f.stored(NameField).toString(), u"Bílý Jan"_s);
        QCOMPARE(table->RecNo(), 2);
        QVERIFY(f.text(u"eJmenoAprijmeni"_s).isEmpty());
    } else {
        QCOMPARE(first.toString(), u"Černý Petr"_s);
        QCOMPARE(f.count(), 1);
        QCOMPARE(table->State(), dsEdit);
        QCOMPARE(table->RowCount(), 1);
        QCOMPARE(f.text(u"eJmenoAprijmeni"_s), u"Bílý Jan"_s);
    }
}

// Without a register the press is reported and the inputs keep their text.
void TestEntryWindow::closedRegister()
{
    EntryFixture f;
    f.start();
    QVERIFY(!f.form->ADOTable1->Active());
    QCOMPARE(f.entry->eDatumCisteni->text(), Today);
    f.boxes.clear();
    f.type(u"eJmenoAprijmeni"_s, u"Bílý Jan"_s);
    f.press();

    QCOMPARE(f.boxTexts(), QStringList{u"ADOTable1: Cannot perform this operation on a closed dataset."_s});
    QCOMPARE(f.text(u"eJmenoAprijmeni"_s), u"Bílý Jan"_s);
}

// The close box hides the window; shown again it has what it had.
void TestEntryWindow::closingOnlyHides()
{
    EntryFixture f;
    f.reg.createRegister();
    f.start();
    f.entry->show();
    f.entry->eDatumCisteni->setDate(QDate(2024, 1, 2));
    f.type(u"mPoznamka"_s, u"rozepsáno"_s);
    QPointer<TPridatZaznam> window = f.entry.get();

    QVERIFY(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QVERIFY(window->isHidden());

    // The main window's button brings it back, beside the main window.
    f.form->show();
    QTest::mouseClick(f.form->Button1, Qt::LeftButton);
    QVERIFY(window->isVisible());
    QVERIFY(f.form->isVisible());
    QTest::mouseClick(f.form->Button1, Qt::LeftButton);
    QCOMPARE(f.text(u"mPoznamka"_s), u"rozepsáno"_s);
    QCOMPARE(window->eDatumCisteni->date(), QDate(2024, 1, 2));
    QCOMPARE(f.count(), 0);
}

// One stop per input in the window's order, the date picker's day, month
// and year included, and round again; Shift+Tab goes back.
void TestEntryWindow::tabOrder()
{
    EntryFixture f;
    f.reg.createRegister();
    f.start();
    f.entry->show();
    f.entry->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.entry.get()));
    f.entry->eJmenoAprijmeni->setFocus(Qt::TabFocusReason);

    QStringList forward;
    for (int i = 0; i < 13; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(forward,
             (QStringList{u"eAdresa"_s, u"eKontakt"_s, u"eVorbanyCelkem"_s, u"mPoznamka"_s, u"Button1"_s,
                          u"eDatumCisteni"_s, u"eEmail"_s, u"eDatumVystaveni"_s, u"eCisloZpravy"_s, u"eKontrolovane"_s,
                          u"eVyhovuje"_s, u"eVIP"_s, u"eJmenoAprijmeni"_s}));

    f.entry->eEmail->setFocus(Qt::TabFocusReason);
    QStringList back;
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(back, (QStringList{u"eDatumCisteni"_s, u"Button1"_s}));
    QCOMPARE(f.text(u"mPoznamka"_s), QString());
    QCOMPARE(f.entry->eDatumCisteni->text(), Today);
}

void TestEntryWindow::inputsTakeWhatAFieldHolds_data()
{
    // clang-format off
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("before");       // characters already in the input
    QTest::addColumn<QString>("clipboard"); // pasted when not null
    QTest::addColumn<QString>("typed");     // typed after that
    QTest::addColumn<QString>("added");     // what the input and the field then have after `before`

    const QString ten = u"abcdefghij"_s;
    for (const QString &input : {u"eJmenoAprijmeni"_s, u"mPoznamka"_s}) {
        const QByteArray name = input.toLatin1();
        QTest::newRow(name + ", typed past 255") << input << 250 << QString() << ten << ten.left(5);
        QTest::newRow(name + ", paste past 255: refused") << input << 250 << ten << QString() << QString();
        QTest::newRow(name + ", paste that fits") << input << 250 << ten.left(5) << QString() << ten.left(5);
        QTest::newRow(name + ", composed letter past 255: refused") << input << 255 << QString() << u"Č"_s << QString();
        QTest::newRow(name + ", within 255") << input << 0 << u"Černá"_s << u" Eva"_s << u"Černá Eva"_s;
    }
    // A line break in the note is stored as CR LF, two characters.
    QTest::newRow("mPoznamka, paste whose line break does not fit")
        << u"mPoznamka"_s << 250 << u"ab\ncd"_s << QString() << QString();
    QTest::newRow("eVIP, typed past 255") << u"eVIP"_s << 255 << QString() << u"x"_s << QString();
    // clang-format on
}

// The inputs take the 255 characters a field holds and refuse the rest as
// it is typed or pasted, so nothing the user sees is cut when it is stored.
void TestEntryWindow::inputsTakeWhatAFieldHolds()
{
    QFETCH(QString, input);
    QFETCH(int, before);
    QFETCH(QString, clipboard);
    QFETCH(QString, typed);
    QFETCH(QString, added);

    EntryFixture f;
    f.reg.createRegister();
    f.start();
    f.entry->show();
    QWidget *widget = f.entry->findChild<QWidget *>(input);
    const QString start(before, u'x');
    if (auto *memo = qobject_cast<QPlainTextEdit *>(widget)) {
        memo->setPlainText(start);
        memo->moveCursor(QTextCursor::End);
    } else {
        qobject_cast<QLineEdit *>(widget)->setText(start);
    }
    if (!clipboard.isNull()) {
        QGuiApplication::clipboard()->setText(clipboard);
        QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    }
    for (const QChar c : typed) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
    QCOMPARE(f.text(input), start + added);
    f.press();

    QCOMPARE(f.boxTexts(), QStringList());
    const QString field = input == u"eVIP"_s ? RegisterField::Vip.toString()
        : input == u"mPoznamka"_s            ? RegisterField::Note.toString()
                                             : NameField;
    QCOMPARE(f.stored(field).toString(), start + added);
}

void TestEntryWindow::noteStoresWhatItShows_data()
{
    // clang-format off
    QTest::addColumn<int>("before");        // characters already in the note
    QTest::addColumn<QString>("clipboard"); // pasted when not null
    QTest::addColumn<int>("key");           // then pressed, when not 0
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");      // the key's text
    QTest::addColumn<QString>("added");     // what the note then stores after `before`

    const int none = Qt::NoModifier;
    // A pasted line break is one, however it is written: CR LF is stored as
    // CR LF, and so are CR and LF alone.
    QTest::newRow("CR LF pasted into the last 4") << 251 << u"x\r\ny"_s << 0 << none << QString() << u"x\r\ny"_s;
    QTest::newRow("CR pasted into the last 4") << 251 << u"x\ry"_s << 0 << none << QString() << u"x\r\ny"_s;
    QTest::newRow("LF pasted into the last 4") << 251 << u"x\ny"_s << 0 << none << QString() << u"x\r\ny"_s;
    QTest::newRow("CR LF pasted into the last 3: refused") << 252 << u"x\r\ny"_s << 0 << none << QString() << QString();
    QTest::newRow("two CR LF pasted into the last 4") << 251 << u"\r\n\r\n"_s << 0 << none << QString()
                                                      << u"\r\n\r\n"_s;
    // Keys with a modifier held type their text as plain keys do.
    const int altGr = Qt::GroupSwitchModifier, alt = Qt::AltModifier;
    const int ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    QTest::newRow("AltGr @ past 255: refused") << 255 << QString() << int(Qt::Key_At) << altGr << u"@"_s << QString();
    QTest::newRow("AltGr { past 255: refused") << 255 << QString() << int(Qt::Key_BraceLeft) << altGr << u"{"_s
                                               << QString();
    QTest::newRow("Ctrl+Alt # past 255: refused") << 255 << QString() << int(Qt::Key_NumberSign) << ctrlAlt << u"#"_s
                                                  << QString();
    QTest::newRow("Alt+d past 255: refused") << 255 << QString() << int(Qt::Key_D) << alt << u"d"_s << QString();
    QTest::newRow("Alt+e past 255: refused") << 255 << QString() << int(Qt::Key_E) << alt << u"e"_s << QString();
    QTest::newRow("Ctrl and a keypad digit past 255: refused")
        << 255 << QString() << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::KeypadModifier) << u"5"_s << QString();
    QTest::newRow("Alt+e within 255") << 254 << QString() << int(Qt::Key_E) << alt << u"e"_s << u"e"_s;
    QTest::newRow("AltGr @ within 255") << 254 << QString() << int(Qt::Key_At) << altGr << u"@"_s << u"@"_s;
    QTest::newRow("Shift+Enter into the last 1: refused") << 254 << QString() << int(Qt::Key_Return)
                                                          << int(Qt::ShiftModifier) << u"\r"_s << QString();
    QTest::newRow("Shift+Enter into the last 2") << 253 << QString() << int(Qt::Key_Return) << int(Qt::ShiftModifier)
                                                 << u"\r"_s << u"\r\n"_s;
    // clang-format on
}

// Whatever way text comes into the note, what it shows is what is stored:
// a text that would go past the 255 characters of the field is refused
// whole, never cut when stored.
void TestEntryWindow::noteStoresWhatItShows()
{
    QFETCH(int, before);
    QFETCH(QString, clipboard);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, added);

    EntryFixture f;
    f.reg.createRegister();
    f.start();
    f.entry->show();
    TMemo *memo = f.entry->mPoznamka;
    const QString start(before, u'x');
    memo->setPlainText(start);
    memo->moveCursor(QTextCursor::End);
    if (!clipboard.isNull()) {
        QGuiApplication::clipboard()->setText(clipboard);
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    }
    if (key != 0) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(memo, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(memo, &release);
    }
    QCOMPARE(memo->Text(), start + added);
    f.press();

    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(f.stored(u"Poznámka:"_s).toString(), start + added);
}

QTEST_MAIN(TestEntryWindow)
#include "tst_entrywindow.moc"
