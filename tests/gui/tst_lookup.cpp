// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "ComboCompletion.h"
#include "DateText.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "RegisterFixture.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A null string and an empty one are different data here. Record 3 of the list below has an empty
// phone and record 4 a null one, and a lookup of the empty phone has to stop on record 3.
struct Customer
{
    QString name, address, phone;
};

// A register of customers, the main window over it, and its boxes.
struct LookupFixture : WindowFixture
{
    // The register is created, with any extra SQL, and filled before start(), so the windows open
    // over complete data. The window is shown because the tests click and type into it.
    explicit LookupFixture(const QList<Customer> &customers, const QStringList &extraSql = {})
    {
        reg.createRegister(extraSql);
        QList<QStringList> records;
        // The order of these values has to match the field list given to addRecords() below.
        // Customers go in as listed, and the tests rely on that: the first in the list is expected
        // as record 1.
        for (const Customer &c : customers)
            records << QStringList{c.name, c.address, c.phone};
        reg.addRecords({RegisterField::Name, RegisterField::Address, RegisterField::Contact}, records);
        start();
        show();
    }

    // Counts from 1, while MoveTo() takes an offset from 0: after MoveTo(2) this gives 3. On an
    // empty register it gives 0.
    int current() const { return form->ADOTable1->RecNo(); }
    QLineEdit *nameEdit() const { return form->ComboBox1->lineEdit(); }
    // Goes through the key handling, so the text is completed and looked up as for a user.
    // keyClicks() takes ASCII only; tests with Czech letters send their own events.
    void typeName(const QString &keys)
    {
        form->ComboBox1->setFocus();
        QTest::keyClicks(form->ComboBox1, keys);
    }
};

// Each record is there for a case: 1 and 2 share a phone, 3 and 4 share an address, the name of 1
// begins like that of 3, and 2 has no address. Changing the order or a value shifts the record
// numbers expected below.
const QList<Customer> people{
    {u"Novák Jan"_s, u"Vsetín"_s, u"603 111 222"_s},
    {u"Dvořák Petr"_s, QString(), u"603 111 222"_s},
    {u"Nováková Eva"_s, u"Zlín"_s, u""_s},
    {u"Černý Adam"_s, u"Zlín"_s, QString()},
};

// A lookup: the text put in its box, and its command run.
using Search = std::function<void(TForm1 *, const QString &)>;

} // namespace

// QTest::addColumn() and QFETCH need the type known to the meta-type system. The macro specializes
// a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Search)

class TestLookup : public QObject
{
    Q_OBJECT

private slots:
    // Both settings outlive a single test, so once before the first window is enough. The fixed
    // clock keeps the day of the run out of the results.
    void initTestCase()
    {
        SetFormatSettings(czechSettings());
        SetClock([] { return QDateTime(QDate(2026, 12, 15), QTime(8, 0)); });
    }

    void search_data()
    {
        QTest::addColumn<Search>("search");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found"); // RecNo; 4 = the last, nothing found

        // The phone is looked up by the button; setting the text alone does not do it.
        const Search byPhone = [](TForm1 *form, const QString &text) {
            form->Edit1->setText(text);
            QTest::mouseClick(form->Button2, Qt::LeftButton);
        };
        // Sets the whole text and calls the handler directly, past the completion. Typed as keys,
        // "Novák" would be completed to the name of record 1 and found, and the prefix row could
        // not show that a part of a name does not match.
        const Search byName = [](TForm1 *form, const QString &text) {
            form->ComboBox1->setEditText(text);
            form->ComboBox1Change();
        };
        const Search byAddress = [](TForm1 *form, const QString &text) {
            form->ComboBox2->setEditText(text);
            form->ComboBox2Change();
        };
        QTest::newRow("shared phone: first wins") << byPhone << u"603 111 222"_s << 1;
        QTest::newRow("empty phone finds the empty text, not no value") << byPhone << QString() << 3;
        // Phones are compared whole and untrimmed: one trailing space is enough to miss both
        // records that have the number.
        QTest::newRow("phone with a trailing space") << byPhone << u"603 111 222 "_s << 4;
        QTest::newRow("exact name") << byName << u"Nováková Eva"_s << 3;
        QTest::newRow("name in another case") << byName << u"novák jan"_s << 4;
        QTest::newRow("name prefix") << byName << u"Novák"_s << 4;
        QTest::newRow("address: first of two") << byAddress << u"Zlín"_s << 3;
        // Record 2 has no address, yet the empty text does not stop there: no value does not equal
        // the empty text, so the lookup ends on the last record.
        QTest::newRow("the empty item of a missing address") << byAddress << QString() << 4;
    }
    void search()
    {
        QFETCH(Search, search);
        QFETCH(QString, text);
        QFETCH(int, found);
        LookupFixture f(people);
        // Starts on record 2, so that the shared phone, expected on record 1, is found only if the
        // lookup begins at the first record and not at the current one.
        f.form->ADOTable1->MoveTo(1);
        search(f.form.get(), text);
        QCOMPARE(f.current(), found);
        // RecNo 4 alone could be a match in the last record; Eof set along with it shows that
        // nothing was found.
        QCOMPARE(f.form->ADOTable1->Eof(), found == 4 && text != u"Černý Adam"_s);
        // The grid may follow the table only once events have run, hence the retrying compare. Its
        // rows count from 0, records from 1.
        QTRY_COMPARE(f.form->DBGrid1->currentIndex().row(), found - 1);
        QCOMPARE(f.boxTexts(), QStringList());
    }

    // Record 3 is current and the phone typed belongs to records 1 and 2, so a lookup set off by
    // Enter would move to record 1.
    void enterInThePhoneBoxDoesNotSearch()
    {
        LookupFixture f(people);
        f.form->ADOTable1->MoveTo(2);
        f.form->Edit1->setText(u"603 111 222"_s);
        QTest::keyClick(f.form->Edit1, Qt::Key_Return);
        QCOMPARE(f.current(), 3);
    }

    void emptyRegister()
    {
        LookupFixture f({});
        f.form->Edit1->setText(u"1"_s);
        QTest::mouseClick(f.form->Button2, Qt::LeftButton);
        f.typeName(u"N"_s);
        QCOMPARE(f.boxTexts(), QStringList());
        // No record is current, and neither lookup may fail or show a box over that.
        QCOMPARE(f.current(), 0);
    }

    void completion_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("found");
        // How often the completion emits changed(), which is once for each lookup it asks for.
        QTest::addColumn<int>("searches");

        // "N" already completes to the first item and looks it up; "o" and "v" lead to the same
        // item, so they add no second lookup.
        QTest::newRow("same case completes and finds") << u"Nov"_s << u"Novák Jan"_s << u"ák Jan"_s << 1 << 1;
        // Up to "Novák" the first item still fits. The "o" after it fits only the third, which
        // gives the second lookup and record 3.
        QTest::newRow("further letters move to another item")
            << u"Nováko"_s << u"Nováková Eva"_s << u"vá Eva"_s << 3 << 2;
        // The item is found without regard to case, but the typed letters stay as they are. The
        // lookup does regard case, so the completed text matches no record and the table ends on
        // the last.
        QTest::newRow("other case completes as typed") << u"nov"_s << u"novák Jan"_s << u"ák Jan"_s << 4 << 1;
        QTest::newRow("no item: each key searches") << u"Xy"_s << u"Xy"_s << QString() << 4 << 2;
        // Here 4 is a real match: the completed name is that of the last record.
        QTest::newRow("Czech letters") << u"Č"_s << u"Černý Adam"_s << u"erný Adam"_s << 4 << 1;
    }
    void completion()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(int, found);
        QFETCH(int, searches);
        LookupFixture f(people);
        auto *completion = f.form->ComboBox1->findChild<TComboCompletion *>();
        QVERIFY(completion);
        QSignalSpy spy(completion, &TComboCompletion::changed);
        f.form->ComboBox1->setFocus();
        for (const QChar c : keys) {
            // QTest only knows ASCII keys; send the rest as text.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(f.form->ComboBox1, &press);
        }
        QCOMPARE(f.form->ComboBox1->currentText(), text);
        QCOMPARE(f.nameEdit()->selectedText(), selected);
        QCOMPARE(f.current(), found);
        QCOMPARE(spy.count(), searches);
    }

    // A name that begins with a character outside the basic plane
    // completes as any other.
    void characterOutsideThePlaneCompletes()
    {
        // This character takes two UTF-16 units. Both come in one event, and the selected rest has
        // to begin after the pair, not between its halves.
        LookupFixture f({{u"😀 Smajlík"_s, {}, {}}, {u"Novák Jan"_s, {}, {}}});
        f.form->ComboBox1->setFocus();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, u"😀"_s);
        QApplication::sendEvent(f.form->ComboBox1, &press);
        QCOMPARE(f.form->ComboBox1->currentText(), u"😀 Smajlík"_s);
        QCOMPARE(f.nameEdit()->selectedText(), u" Smajlík"_s);
        QCOMPARE(f.current(), 1);
    }

    void backspaceAlwaysSearches()
    {
        LookupFixture f(people);
        auto *completion = f.form->ComboBox1->findChild<TComboCompletion *>();
        QSignalSpy spy(completion, &TComboCompletion::changed);
        f.typeName(u"Nov"_s);
        QCOMPARE(f.current(), 1);
        // The count of 4 below is made up of one lookup for the typed "Nov" and one for each of
        // the three Backspaces, the last on an empty box included. clear() adds none.
        QTest::keyClick(f.form->ComboBox1, Qt::Key_Backspace); // drops the completed part
        QCOMPARE(f.form->ComboBox1->currentText(), u"Nov"_s);
        QCOMPARE(f.current(), 4);
        QTest::keyClick(f.form->ComboBox1, Qt::Key_Backspace);
        QCOMPARE(f.form->ComboBox1->currentText(), u"No"_s);
        f.nameEdit()->clear();
        QTest::keyClick(f.form->ComboBox1, Qt::Key_Backspace); // nothing left to remove
        QCOMPARE(spy.count(), 4);
        QTest::keyClicks(f.form->ComboBox1, u"N"_s); // completes again after the edits
        QCOMPARE(f.current(), 1);
    }

    void choosingFromTheList()
    {
        LookupFixture f(people);
        f.form->ComboBox1->setFocus();
        // Nothing is chosen at first, so the first Down takes item 1 and the second item 2. The
        // open list then goes on from that item, and one more Down reaches item 3.
        QTest::keyClick(f.form->ComboBox1, Qt::Key_Down); // the arrows choose items
        QTest::keyClick(f.form->ComboBox1, Qt::Key_Down);
        QCOMPARE(f.form->ComboBox1->currentText(), u"Dvořák Petr"_s);
        QCOMPARE(f.current(), 2);

        f.form->ComboBox1->showPopup();
        QAbstractItemView *view = f.form->ComboBox1->view();
        QTRY_VERIFY(view->isVisible());
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(f.form->ComboBox1->currentText(), u"Nováková Eva"_s);
        QCOMPARE(f.current(), 3);
    }

    // Keys typed into ComboBox1 as a user types them: "=" and text (ASCII
    // as key presses, other letters as the input method's committed text,
    // as a dead key and a letter give them), "^" and a composition still
    // shown, "open" for the drop-down list, or a key's name. Keys go to the
    // list while it is open.
    void keyboard_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("found"); // RecNo; 6 = the last, nothing found
        QTest::addColumn<int>("searches");

        QTest::newRow("dead caron and C completes") << QStringList{u"=Č"_s} << u"Černá Eva"_s << u"erná Eva"_s << 2 << 1;
        // "Š" completes the name and "ť" replaces the start of the selected rest. Had the letter
        // been put in twice, the text would fit no item and be looked up again.
        QTest::newRow("Šť lands once") << QStringList{u"=Šť"_s} << u"Šťastný Jan"_s << u"astný Jan"_s << 3 << 1;
        QTest::newRow("a composition shown searches nothing")
            << QStringList{u"^ˇ"_s, u"=Č"_s} << u"Černá Eva"_s << u"erná Eva"_s << 2 << 1;
        QTest::newRow("composed small letter keeps its case")
            << QStringList{u"=č"_s} << u"černá Eva"_s << u"erná Eva"_s << 6 << 1;
        QTest::newRow("Down goes on from the completion")
            << QStringList{u"=Z"_s, u"Down"_s} << u"Zelený Ivo"_s << u"Zelený Ivo"_s << 5 << 2;
        // Three lookups: "Z" gives record 4, "Ze" moves on to record 5, and Up returns to record
        // 4.
        QTest::newRow("Up goes back from the completion")
            << QStringList{u"=Ze"_s, u"Up"_s} << u"Zahradník Petr"_s << u"Zahradník Petr"_s << 4 << 3;
        QTest::newRow("Down from nothing: the first item")
            << QStringList{u"Down"_s} << u"Novák Jan"_s << u"Novák Jan"_s << 1 << 1;
        QTest::newRow("Up on the first item: nothing")
            << QStringList{u"Down"_s, u"Up"_s} << u"Novák Jan"_s << u"Novák Jan"_s << 1 << 1;
        // The 6 is a match here, as the completed name is that of the last record.
        QTest::newRow("Down on the last item: nothing")
            << QStringList{u"=D"_s, u"Down"_s} << u"Dvořák Petr"_s << u"vořák Petr"_s << 6 << 1;
        QTest::newRow("list open: arrows set the text")
            << QStringList{u"=N"_s, u"open"_s, u"Down"_s} << u"Černá Eva"_s << u"Černá Eva"_s << 2 << 2;
        QTest::newRow("list open: typing completes")
            << QStringList{u"open"_s, u"=Z"_s} << u"Zahradník Petr"_s << u"ahradník Petr"_s << 4 << 1;
        QTest::newRow("list open: composed letter completes")
            << QStringList{u"open"_s, u"=Š"_s} << u"Šťastný Jan"_s << u"ťastný Jan"_s << 3 << 1;
        // Opening the list keeps the completed part selected, and Backspace
        // removes it.
        QTest::newRow("list open: the completed part stays selected")
            << QStringList{u"=Nov"_s, u"open"_s} << u"Novák Jan"_s << u"ák Jan"_s << 1 << 1;
        QTest::newRow("list open: Backspace removes the completed part")
            << QStringList{u"=Nov"_s, u"open"_s, u"Backspace"_s} << u"Nov"_s << QString() << 6 << 2;
        QTest::newRow("list open: Backspace after a second completion")
            << QStringList{u"=Ze"_s, u"open"_s, u"Backspace"_s} << u"Ze"_s << QString() << 6 << 3;
        // Dead keys go through the input method, which must be on for the
        // open list as for the box: dead caron, Shift+C gives Č, dead acute
        // and U gives Ú.
        QTest::newRow("list open: dead caron and a capital")
            << QStringList{u"open"_s, u"^ˇ"_s, u"=Č"_s} << u"Černá Eva"_s << u"erná Eva"_s << 2 << 1;
        QTest::newRow("list open: dead acute and U")
            << QStringList{u"open"_s, u"^´"_s, u"=Ú"_s} << u"Ú"_s << QString() << 6 << 1;
        QTest::newRow("list open: Return on the item reached adds nothing")
            << QStringList{u"=N"_s, u"open"_s, u"Down"_s, u"Return"_s} << u"Černá Eva"_s << QString() << 2 << 2;
        QTest::newRow("Enter looks nothing up")
            << QStringList{u"=Z"_s, u"Return"_s} << u"Zahradník Petr"_s << u"ahradník Petr"_s << 4 << 1;
        QTest::newRow("leaving the box looks nothing up")
            << QStringList{u"=Z"_s, u"Tab"_s} << u"Zahradník Petr"_s << QString() << 4 << 1;
        // A pasted text is no item chosen, even when it is one's text.
        QTest::newRow("Enter after pasting an item's text")
            << QStringList{u"clip:Zelený Ivo"_s, u"Paste"_s, u"Return"_s} << u"Zelený Ivo"_s << QString() << 5 << 1;
        QTest::newRow("leaving after pasting an item's text")
            << QStringList{u"clip:Zelený Ivo"_s, u"Paste"_s, u"Tab"_s} << u"Zelený Ivo"_s << QString() << 5 << 1;
        QTest::newRow("Enter on a text in another case")
            << QStringList{u"=z"_s, u"Return"_s} << u"zahradník Petr"_s << u"ahradník Petr"_s << 6 << 1;
        QTest::newRow("Backspace after a completion")
            << QStringList{u"=Nov"_s, u"Backspace"_s} << u"Nov"_s << QString() << 6 << 2;
        // clang-format on
    }
    void keyboard()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(int, found);
        QFETCH(int, searches);

        // The box lists the names in this order, not sorted, and the arrow steps depend on it. The
        // two names with "Z" stand side by side so that a second letter or one arrow moves between
        // them.
        LookupFixture f({{u"Novák Jan"_s, {}, {}},
                         {u"Černá Eva"_s, {}, {}},
                         {u"Šťastný Jan"_s, {}, {}},
                         {u"Zahradník Petr"_s, {}, {}},
                         {u"Zelený Ivo"_s, {}, {}},
                         {u"Dvořák Petr"_s, {}, {}}});
        QComboBox *box = f.form->ComboBox1;
        QSignalSpy spy(box->findChild<TComboCompletion *>(), &TComboCompletion::changed);
        box->setFocus();
        // Asked anew for each key, as a step may open or close the list and the keys after it then
        // go elsewhere.
        const auto target = [box]() -> QWidget * {
            if (box->view()->isVisible())
                return box->view();
            return box;
        };
        // The platform's input method composes only for an object that says
        // it takes composed text, and it sends it to that object.
        const auto composer = [&target]() -> QObject * {
            QObject *focus = QGuiApplication::focusObject();
            if (!focus)
                return target();
            // The same query a platform input method makes. A null result fails the test at the
            // caller, so a list that does not take composed text cannot pass by being sent the
            // event anyway.
            QInputMethodQueryEvent query(Qt::ImEnabled);
            QApplication::sendEvent(focus, &query);
            return query.value(Qt::ImEnabled).toBool() ? focus : nullptr;
        };
        for (const QString &step : steps) {
            if (step == u"open"_s) {
                box->showPopup();
                QTRY_VERIFY(box->view()->isVisible());
            } else if (step.startsWith(u'=')) {
                for (const QChar c : step.mid(1)) {
                    if (c.unicode() < 0x80) {
                        QTest::keyClick(target(), c.toLatin1());
                    } else {
                        QInputMethodEvent commit;
                        commit.setCommitString(QString(c));
                        QObject *to = composer();
                        QVERIFY2(to, "the input method is off");
                        QApplication::sendEvent(to, &commit);
                    }
                }
            } else if (step.startsWith(u"clip:"_s)) {
                QGuiApplication::clipboard()->setText(step.mid(5));
            } else if (step == u"Paste"_s) {
                QTest::keyClick(target(), Qt::Key_V, Qt::ControlModifier);
            } else if (step.startsWith(u'^')) {
                // Only preedit text, nothing committed: the box may show it but must not look it
                // up.
                QInputMethodEvent composing(step.mid(1), {});
                QObject *to = composer();
                QVERIFY2(to, "the input method is off");
                QApplication::sendEvent(to, &composing);
            } else {
                // A step with no branch of its own is pressed as Tab, so a new key name has to be
                // added here.
                const Qt::Key key = step == u"Down"_s ? Qt::Key_Down
                    : step == u"Up"_s                 ? Qt::Key_Up
                    : step == u"Return"_s             ? Qt::Key_Return
                    : step == u"Backspace"_s          ? Qt::Key_Backspace
                                                      : Qt::Key_Tab;
                QTest::keyClick(target(), key);
            }
            // Lets posted events, such as those of the list opening or closing, take effect before
            // the next step picks its target.
            QApplication::processEvents();
        }
        QCOMPARE(box->currentText(), text);
        QCOMPARE(f.nameEdit()->selectedText(), selected);
        QCOMPARE(f.current(), found);
        QCOMPARE(spy.count(), searches);
        QCOMPARE(f.boxTexts(), QStringList());
    }

    void pendingEditIsSettledFirst_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("box");
        QTest::newRow("stored") << u"777 000 111"_s << QString();
        QTest::newRow("refused") << u"bad"_s << u"bad phone."_s;
    }
    void pendingEditIsSettledFirst()
    {
        QFETCH(QString, phone);
        QFETCH(QString, box);
        // The trigger makes the register itself refuse one value, and only on update, so the
        // records still go in before the test.
        LookupFixture f(people,
                        {Sql(u"CREATE TRIGGER refuse BEFORE UPDATE ON Vorbany WHEN NEW.{Contact} = 'bad' "
                             "BEGIN SELECT RAISE(ABORT, 'bad phone'); END")});
        f.form->ADOTable1->MoveTo(3);
        f.form->ADOTable1->Edit();
        f.form->ADOTable1Kontakt->SetAsString(phone);
        // The text looked up is the one just entered in record 4. When the edit is stored first,
        // the lookup finds that same record; when it is refused, the table has to stay on it,
        // still in edit state.
        f.form->Edit1->setText(phone);
        QTest::mouseClick(f.form->Button2, Qt::LeftButton);
        QCOMPARE(f.boxTexts(), box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(f.current(), 4);
        QCOMPARE(f.form->ADOTable1->State(), box.isEmpty() ? dsBrowse : dsEdit);
        // Read from the register and not from the table, whose record still holds the refused
        // phone. Record 4 had none, so a refused change leaves it without a value.
        QCOMPARE(f.reg.scalar(Sql(u"SELECT {Contact} FROM Vorbany WHERE ID = 4")).toString(),
                 box.isEmpty() ? phone : QString());
    }
};

QTEST_MAIN(TestLookup)
#include "tst_lookup.moc"
