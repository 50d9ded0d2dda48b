// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "DBGrid.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "GridFixture.h"
#include "Program.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Plays keystrokes, focus changes and table commands on a data grid and checks that the grid, the
// table behind it and the stored file agree afterwards. Each test builds its own GridFixture, so
// no records carry over from one to the next. An edit passes through three stages: text in an open
// editor, a pending record in the table (dsEdit or dsInsert), and the stored record, which the
// tests read back by SQL or through the fixture. Model rows and CurrentRow count from 0, RecNo
// from 1.
const QString Name = RegisterField::Name.toString();
const QString Contact = RegisterField::Contact.toString();
} // namespace

class TestDBGrid : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test, so every grid below is built under the Czech
    // settings.
    void initTestCase() { SetFormatSettings(czechSettings()); }

    // A walk through the table by code is announced once, after it ends, and not once per record.
    // The selection and the row mark then stand on the last record.
    void selectionFollowsTheCursorOncePerWalk()
    {
        GridFixture f({u"A"_s, u"B"_s, u"C"_s});
        QSignalSpy moved(&f.source, &TDataSource::currentMoved);
        f.table()->First();
        while (!f.table()->Eof())
            f.table()->Next();
        // The announcement comes through the event loop, so the check has to wait for it. The
        // lines after it rely on the selection having moved by then.
        QTRY_COMPARE(moved.count(), 1);
        QCOMPARE(f.grid->currentIndex().row(), 2);
        QVERIFY(f.grid->selectionModel()->isRowSelected(2, {}));
        QCOMPARE(f.grid->model()->headerData(2, Qt::Vertical).toString(), u"▶"_s);
    }

    // The opposite direction: moving in the grid moves the table's cursor at once, with no
    // waiting. Two Downs from record 1 give RecNo 3, and model row 0 gives RecNo 1, even when the
    // column changes too.
    void userMovesTheCursor()
    {
        GridFixture f({u"A"_s, u"B"_s, u"C"_s});
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Down);
        QCOMPARE(f.table()->RecNo(), 3);
        f.grid->setCurrentIndex(f.grid->model()->index(0, 1));
        QCOMPARE(f.table()->RecNo(), 1);
    }

    void editIsStoredWhenMovingRows()
    {
        GridFixture f({u"A"_s, u"B"_s});
        f.type(u"Alfa"_s);
        f.key(Qt::Key_Down); // commits the cell and leaves the row
        QCOMPARE(f.table()->State(), dsBrowse);
        QCOMPARE(f.table()->RecNo(), 2);
        // Read from the file by SQL, because the grid would show the new text even while the
        // record was only pending.
        QCOMPARE(f.reg.scalar(Sql(u"SELECT {Name} FROM Vorbany WHERE ID = 1")).toString(), u"Alfa"_s);
        QVERIFY(f.boxes.isEmpty());
    }

    // Return ends only the cell's editor. With no editor open, Esc cancels the whole pending
    // record and the old value comes back.
    void escapeUndoesTheRecord()
    {
        GridFixture f({u"A"_s, u"B"_s});
        f.type(u"Alfa"_s);
        f.key(Qt::Key_Return); // the cell is committed, the record pending
        QCOMPARE(f.table()->State(), dsEdit);
        QCOMPARE(f.grid->model()->headerData(0, Qt::Vertical).toString(), u"I"_s);
        f.key(Qt::Key_Escape);
        QCOMPARE(f.table()->State(), dsBrowse);
        QCOMPARE(f.cell(0, 0), u"A"_s);
        // Leaving the row would store an edit that was still pending, so the file is checked only
        // after this move.
        f.key(Qt::Key_Down);
        QCOMPARE(f.reg.scalar(Sql(u"SELECT {Name} FROM Vorbany WHERE ID = 1")).toString(), u"A"_s);
    }

    // When the engine refuses a record, the user must not lose it: the cursor stays on the row,
    // the typed text stays in the cell and the record stays pending until it is corrected or
    // undone with Esc.
    void refusedStoreStopsTheMove()
    {
        // The trigger aborts an update that sets the name to 'bad', so the failure comes from the
        // engine at the moment the record is stored, not from the editor.
        GridFixture f({u"A"_s, u"B"_s},
                      {Sql(u"CREATE TRIGGER refuse BEFORE UPDATE ON Vorbany "
                           "WHEN NEW.{Name} = 'bad' "
                           "BEGIN SELECT RAISE(ABORT, 'bad name'); END")});
        f.type(u"bad"_s);
        f.key(Qt::Key_Down);
        QCOMPARE(f.boxes.size(), 1);
        // The engine's message is 'bad name'; the box shows it with a full stop added.
        QCOMPARE(f.boxes[0].text, u"bad name."_s);
        QCOMPARE(f.boxes[0].caption, u"vorbany"_s);
        QCOMPARE(f.table()->State(), dsEdit);
        QCOMPARE(f.table()->RecNo(), 1);
        // The table never left record 1, but the grid's own current row may come back only through
        // the event loop, hence the retry.
        QTRY_COMPARE(f.grid->currentIndex().row(), 0);
        QCOMPARE(f.cell(0, 0), u"bad"_s);
        f.key(Qt::Key_Escape);
        QCOMPARE(f.cell(0, 0), u"A"_s);
    }

    // The expected row follows from starting on B, row 1: Insert puts the new record in B's place,
    // at row 1, while Down and Tab append it after B, at row 2.
    void newRecords_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("row");
        QTest::newRow("Insert before the current") << int(Qt::Key_Insert) << 1;
        QTest::newRow("Down on the last row") << int(Qt::Key_Down) << 2;
        QTest::newRow("Tab on the last cell") << int(Qt::Key_Tab) << 2;
    }
    void newRecords()
    {
        QFETCH(int, how);
        QFETCH(int, row);
        GridFixture f({u"A"_s, u"B"_s});
        f.key(Qt::Key_Down);
        if (how == Qt::Key_Tab) {
            // Two Tabs go from the first of the three columns to the last. The Tab sent below is
            // then the one that leaves the last cell and starts the record.
            f.key(Qt::Key_Tab);
            f.key(Qt::Key_Tab);
        }
        f.key(Qt::Key(how));
        QCOMPARE(f.table()->State(), dsInsert);
        QCOMPARE(f.table()->CurrentRow(), row);
        QTRY_COMPARE(f.grid->currentIndex().row(), row);
        QCOMPARE(f.grid->model()->rowCount(), 3);
        QCOMPARE(f.grid->model()->headerData(row, Qt::Vertical).toString(), u"*"_s);
        // An untouched one goes away again when left.
        f.key(Qt::Key_Up);
        QCOMPARE(f.grid->model()->rowCount(), 2);
        QCOMPARE(f.table()->State(), dsBrowse);
        // A typed one is stored when left.
        f.grid->setCurrentIndex(f.grid->model()->index(1, how == Qt::Key_Tab ? 2 : 0));
        // Started again from row 1, and for Tab from the last column, so that the new record lands
        // on the same row as before.
        f.key(Qt::Key(how));
        f.type(u"Nový"_s);
        f.key(Qt::Key_Up);
        QCOMPARE(f.storedCount(), 3);
        // Storing does not move the record: it stays at row 1 after Insert and at row 2 otherwise.
        QCOMPARE(f.cell(row, 0), u"Nový"_s);
        QCOMPARE(f.table()->State(), dsBrowse);
        QVERIFY(f.boxes.isEmpty());
    }

    // Moving the focus to another widget counts as leaving the record, just as moving to another
    // row does: a new record with nothing typed is dropped and not stored blank.
    void untouchedNewRecordDroppedWhenLeavingTheGrid()
    {
        GridFixture f({u"A"_s});
        f.key(Qt::Key_Insert);
        QCOMPARE(f.table()->State(), dsInsert);
        f.other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QCOMPARE(f.table()->State(), dsBrowse);
        QCOMPARE(f.grid->model()->rowCount(), 1);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK deletes") << true;
        QTest::newRow("Cancel keeps") << false;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, ok);
        GridFixture f({u"A"_s, u"B"_s});
        // Set before the key is sent, since the question is asked and answered while the key is
        // handled.
        f.answer = ok;
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.questions.size(), 1);
        QCOMPARE(f.questions[0].caption, u"Confirm"_s);
        QCOMPARE(f.questions[0].text, u"Delete record?"_s);
        QCOMPARE(f.storedCount(), ok ? 1 : 2);
        // After a deletion the next record moves up, so row 0 shows B.
        QCOMPARE(f.cell(0, 0), ok ? u"B"_s : u"A"_s);
    }

    // A register that cannot be changed is not offered for deleting: no
    // question, nothing deleted, no error.
    void readOnlyRegisterAsksNothing()
    {
        GridFixture f({u"A"_s, u"B"_s});
        f.table()->Close();
        f.reg.connection->Close();
        // The mode is changed while both table and connection are closed; the table opened next is
        // then read-only, which CanModify confirms before the key is tried.
        f.reg.connection->Mode = cmRead;
        f.table()->Open();
        QVERIFY(!f.table()->CanModify());
        QTRY_COMPARE(f.grid->model()->rowCount(), 2);
        f.grid->setFocus();
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.questions.size(), 0);
        QCOMPARE(f.boxes.size(), 0);
        QCOMPARE(f.storedCount(), 2);
        QCOMPARE(f.cell(0, 0), u"A"_s);
    }

    // The box is the platform's, so English whole even where Qt's own
    // texts are Czech; a grid whose window sets no question of its own asks
    // with the same box.
    void deleteBoxIsEnglish_data()
    {
        // Both answers are tried twice, once with the question asked through the window and once
        // by the grid itself.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("windowAsks");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("OK") << u"OK"_s << true << true;
        QTest::newRow("Cancel") << u"Cancel"_s << true << false;
        QTest::newRow("OK, the grid asks") << u"OK"_s << false << true;
        QTest::newRow("Cancel, the grid asks") << u"Cancel"_s << false << false;
    }
    void deleteBoxIsEnglish()
    {
        QFETCH(QString, button);
        QFETCH(bool, windowAsks);
        QFETCH(bool, deleted);
        QVERIFY(LoadQtTranslations(QLocale(QLocale::Czech, QLocale::Czechia)));
        // Proves that the Czech texts are in force. Without this, an English Cancel button below
        // would prove nothing.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Zrušit"_s);
        GridFixture f({u"A"_s, u"B"_s});
        if (windowAsks)
            f.app.SetConfirmAnswer({}); // the box itself, as the program shows it
        else
            f.grid->SetConfirm({}); // the application's answers given in advance stay unasked
        QString title, text;
        QStringList buttons;
        // The key press does not return until the box is closed, so the answer must be scheduled
        // before it. The zero timer fires inside the box's own event loop, when the box is the
        // active modal widget.
        QTimer::singleShot(0, f.grid, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            // Title, text and buttons are copied out, because the box is closed by the time they
            // are checked.
            title = box->windowTitle();
            text = box->text();
            QAbstractButton *chosen = nullptr;
            for (QAbstractButton *b : box->buttons()) {
                buttons << b->text();
                if (b->text() == button)
                    chosen = b;
            }
            // If no button has the wanted text, the box is still closed, or the key press would
            // never return; the check of the button texts then fails.
            if (chosen)
                chosen->click();
            else
                box->reject();
        });
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        // Done before the checks, because a failed QCOMPARE returns from the test at once and
        // would leave the Czech texts installed for the tests after it.
        for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>())
            QCoreApplication::removeTranslator(t);
        QCOMPARE(title, u"Confirm"_s);
        QCOMPARE(text, u"Delete record?"_s);
        // No recorded question means that the fixture's prepared answer was not used and the real
        // box was shown.
        QVERIFY(f.questions.isEmpty());
        // The order of buttons in a box depends on the platform, so only the set of texts is
        // compared.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{u"Cancel"_s, u"OK"_s}));
        QCOMPARE(f.storedCount(), deleted ? 1 : 2);
    }

    // An open table without records shows one blank row to type into. Typing there starts a new
    // record, and once stored it takes the place of the blank row, so the count stays 1.
    void emptyRegisterOffersOneRow()
    {
        GridFixture f({});
        QCOMPARE(f.grid->model()->rowCount(), 1);
        f.grid->setCurrentIndex(f.grid->model()->index(0, 0));
        f.type(u"První"_s);
        f.key(Qt::Key_Return);
        QCOMPARE(f.table()->State(), dsInsert);
        f.table()->First(); // any command settles it
        QCOMPARE(f.storedCount(), 1);
        QCOMPARE(f.grid->model()->rowCount(), 1);
        QCOMPARE(f.cell(0, 0), u"První"_s);
    }

    // A command on the table first commits the open editor and stores the record, even though the
    // cursor is already on the first record and has nowhere to go.
    void pendingEditorTextIsStoredByACommand()
    {
        GridFixture f({u"A"_s, u"B"_s});
        f.type(u"Alfa"_s); // editor still open
        f.table()->First();
        QCOMPARE(f.reg.scalar(Sql(u"SELECT {Name} FROM Vorbany WHERE ID = 1")).toString(), u"Alfa"_s);
    }

    // One row per case: the records as stored() shows them, the
    // keys, then the current cell, record and state and the file.
    void keyboard_data()
    {
        // clang-format off
        QTest::addColumn<QString>("records");
        QTest::addColumn<bool>("phoneMovedFirst"); // the last column dragged to the front
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("stored");

        // Commas separate the fields and semicolons the records. ∅ is no value, which differs from
        // the empty text: ',∅,∅' is a record whose name is empty but present.
        const QString nullAndB = u"∅,∅,∅;B,∅,∅"_s;
        const QString ab = u"A,∅,∅;B,∅,∅"_s;
        const QString abStored = ab;
        QTest::newRow("F2, Return, Down: no value stays no value")
            << nullAndB << false << QStringList{u"F2"_s, u"Return"_s, u"Down"_s} << u"B"_s << 1 << int(dsBrowse)
            << u"∅,∅,∅;B,∅,∅"_s;
        // The three Tabs pass address and phone and end on the name of the second row, hence B at
        // row 1. Opening and closing editors on the way must not turn ∅ into the empty text.
        QTest::newRow("Tab through open editors changes nothing")
            << nullAndB << false << QStringList{u"F2"_s, u"Tab"_s, u"Tab"_s, u"Tab"_s, u"Esc"_s, u"Esc"_s} << u"B"_s
            << 1 << int(dsBrowse) << u"∅,∅,∅;B,∅,∅"_s;
        QTest::newRow("new record, F2, Return, Up: nothing stored")
            << ab << false << QStringList{u"Down"_s, u"Down"_s, u"F2"_s, u"Return"_s, u"Up"_s} << u"B"_s << 1
            << int(dsBrowse) << abStored;
        QTest::newRow("emptied text is the empty text")
            << ab << false << QStringList{u"F2"_s, u"Backspace"_s, u"Return"_s, u"Down"_s} << u"B"_s << 1
            << int(dsBrowse) << u",∅,∅;B,∅,∅"_s;
        QTest::newRow("typed, Down stores")
            << ab << false << QStringList{u"=Alfa"_s, u"Down"_s} << u"B"_s << 1 << int(dsBrowse) << u"Alfa,∅,∅;B,∅,∅"_s;
        QTest::newRow("composed letters open the editor")
            << ab << false << QStringList{u"=Čáp"_s, u"Down"_s} << u"B"_s << 1 << int(dsBrowse) << u"Čáp,∅,∅;B,∅,∅"_s;
        QTest::newRow("Esc undoes the record")
            << ab << false << QStringList{u"=Alfa"_s, u"Return"_s, u"Esc"_s, u"Down"_s} << u"B"_s << 1 << int(dsBrowse)
            << abStored;
        QTest::newRow("Down, editor open on the last row: stored and a new record")
            << ab << false << QStringList{u"Down"_s, u"=x"_s, u"Down"_s} << QString() << 2 << int(dsInsert)
            << u"A,∅,∅;x,∅,∅"_s;
        // Rows 0 and 1 are A and B, Nový is stored as row 2, and the second new record is row 3.
        QTest::newRow("Down, editor open on a new record: stored and another")
            << ab << false << QStringList{u"Down"_s, u"Down"_s, u"=Nový"_s, u"Down"_s} << QString() << 3
            << int(dsInsert) << u"A,∅,∅;B,∅,∅;Nový,∅,∅"_s;
        QTest::newRow("Tab on the last cell") << ab << false << QStringList{u"Down"_s, u"End"_s, u"Tab"_s} << QString()
                                              << 2 << int(dsInsert) << abStored;
        QTest::newRow("Tab on the last cell after a column move")
            << ab << true << QStringList{u"Down"_s, u"End"_s, u"Tab"_s} << QString() << 2 << int(dsInsert) << abStored;
        // With the phone in front the screen order is phone, name, address, so End goes to the
        // address. The x is therefore stored as the second field, and Tab still starts a new
        // record.
        QTest::newRow("Tab, editor open on the last cell after a column move")
            << ab << true << QStringList{u"Down"_s, u"End"_s, u"=x"_s, u"Tab"_s} << QString() << 2 << int(dsInsert)
            << u"A,∅,∅;B,x,∅"_s;
        QTest::newRow("a note of two lines keeps its line break")
            << u"a\r\nb,∅,∅;B,∅,∅"_s << false
            << QStringList{u"F2"_s, u"End"_s, u"=x"_s, u"Return"_s, u"Down"_s} << u"B"_s << 1 << int(dsBrowse)
            << u"a\r\nbx,∅,∅;B,∅,∅"_s;
        // Home goes to the phone, now first, and Tab to the name beside it, so x replaces A. By
        // the model's order the phone is the last column and Tab would have left the row.
        QTest::newRow("Tab after a column move goes by the screen")
            << ab << true << QStringList{u"Home"_s, u"Tab"_s, u"=x"_s, u"Down"_s} << u"B"_s << 1 << int(dsBrowse)
            << u"x,∅,∅;B,∅,∅"_s;
        // There is no cell before the first one, so the key does nothing: the record is neither
        // left nor stored, and the file still holds A.
        QTest::newRow("Shift+Tab on the first cell stays, the edit pending")
            << ab << false << QStringList{u"=x"_s, u"Return"_s, u"Shift+Tab"_s} << u"x"_s << 0 << int(dsEdit)
            << abStored;
        QTest::newRow("Shift+Tab on the first cell after a column move stays")
            << ab << true << QStringList{u"Home"_s, u"Shift+Tab"_s} << QString() << 0 << int(dsBrowse) << abStored;
        // Goes to the last cell of the row before, the phone, which has no value; hence the empty
        // text at row 0.
        QTest::newRow("Shift+Tab on a later row goes to the row before")
            << ab << false << QStringList{u"Down"_s, u"Home"_s, u"Shift+Tab"_s} << QString() << 0 << int(dsBrowse)
            << abStored;
        // clang-format on
    }
    void keyboard()
    {
        QFETCH(QString, records);
        QFETCH(bool, phoneMovedFirst);
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(int, state);
        QFETCH(QString, stored);

        GridFixture f({}, {}, Records(records));
        if (phoneMovedFirst)
            f.grid->horizontalHeader()->moveSection(2, 0);
        f.run(steps);

        QCOMPARE(f.grid->currentIndex().data().toString(), text);
        QCOMPARE(f.table()->CurrentRow(), row);
        QTRY_COMPARE(f.grid->currentIndex().row(), row);
        QCOMPARE(int(f.table()->State()), state);
        // This shows what the file holds, so a record still pending is not in it: in the dsEdit
        // case it still has A while the cell shows x.
        QCOMPARE(f.stored(), stored);
        QCOMPARE(f.boxes.size(), 0);
        if (state == dsInsert) // a new record starts in the first column on screen
            QCOMPARE(f.grid->horizontalHeader()->visualIndex(f.grid->currentIndex().column()), 0);
    }

    // A name already stored, keys on its cell, and what the file then holds:
    // the first `kept` characters of the old name and then `added`.
    void longTexts_data()
    {
        // clang-format off
        QTest::addColumn<int>("length");
        // A null text leaves the clipboard alone.
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("added");

        const QStringList close{u"Return"_s, u"Down"_s};
        // End matters: F2 opens the editor with the text selected, and typing right away would
        // replace it all.
        const QStringList atEnd{u"F2"_s, u"End"_s};
        QTest::newRow("300, opened and closed") << 300 << QString() << QStringList{u"F2"_s} + close << 300 << QString();
        QTest::newRow("40000, opened and closed")
            << 40000 << QString() << QStringList{u"F2"_s} + close << 40000 << QString();
        // A name of 40000 characters is already over 255, so its own length is the limit and the
        // added x is refused.
        QTest::newRow("40000, typed into") << 40000 << QString() << atEnd + QStringList{u"=x"_s} + close << 40000
                                           << QString();
        QTest::newRow("1000, typed at the end: refused")
            << 1000 << QString() << atEnd + QStringList{u"=x"_s} + close << 1000 << QString();
        // The limit stays at the stored length while the editor is open: Backspace leaves 999, and
        // x brings it back to 1000.
        QTest::newRow("1000, last letter replaced: kept whole")
            << 1000 << QString() << atEnd + QStringList{u"Backspace"_s, u"=x"_s} + close << 999 << u"x"_s;
        // Typed letters are refused one by one: 250 and five more make 255, so a to e stay and f
        // to j are lost.
        QTest::newRow("250, typed past 255") << 250 << QString() << atEnd + QStringList{u"=abcdefghij"_s} + close
                                             << 250 << u"abcde"_s;
        // A paste is taken whole or not at all: 250 + 10 = 260 is over 255, so not even the part
        // that would fit is added.
        QTest::newRow("250, paste past 255: refused")
            << 250 << u"abcdefghij"_s << atEnd + QStringList{u"Paste"_s} + close << 250 << QString();
        QTest::newRow("250, paste within 255") << 250 << u"abcde"_s << atEnd + QStringList{u"Paste"_s} + close << 250
                                               << u"abcde"_s;
        // clang-format on
    }
    void longTexts()
    {
        QFETCH(int, length);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, steps);
        QFETCH(int, kept);
        QFETCH(QString, added);

        // Ten digits repeated, so the lengths above must be multiples of ten: 250 gives 25
        // repeats.
        const QString old = QString(u"0123456789"_s).repeated(length / 10);
        // The second record gives the closing Down a row to move to; on the last row it would
        // start a new record instead.
        GridFixture f({}, {}, {{old, QString(), QString()}, {u"B"_s, QString(), QString()}});
        if (!clipboard.isNull())
            QGuiApplication::clipboard()->setText(clipboard);
        f.run(steps);

        QCOMPARE(f.table()->State(), dsBrowse);
        QCOMPARE(f.table()->CurrentRow(), 1);
        const QString name = f.reg.scalar(Sql(u"SELECT {Name} FROM Vorbany WHERE ID = 1")).toString();
        // Sizes first, so that a failure reports two numbers; the texts, up to 40000 characters,
        // are then only tested for equality.
        QCOMPARE(name.size(), kept + added.size());
        QVERIFY(name == old.left(kept) + added);
        QCOMPARE(f.cell(0, 0).size(), name.size());
        QVERIFY(f.boxes.isEmpty());
    }

    // A closed table has no rows at all, unlike an open one without records, which offers a blank
    // row.
    void closedTableShowsNothing()
    {
        GridFixture f({u"A"_s});
        f.table()->Close();
        QCOMPARE(f.grid->model()->rowCount(), 0);
    }
};

// Creates a full QApplication, which the widgets need, and runs the private slots, those with a
// _data function once per row of data.
QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
