// SPDX-License-Identifier: GPL-3.0-or-later
// The overview's box on its own: its lines and colours, editing, the caret
// and the selection by keys and mouse, input methods, the clipboard, the
// screen reader's view of it and its painting.
#include "RichEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QColor Red(255, 0, 0), Blue(0, 0, 255), Purple(128, 0, 128);

QString ColourName(const QColor &c)
{
    if (!c.isValid())
        return u"plain"_s;
    if (c == Red)
        return u"red"_s;
    if (c == Blue)
        return u"blue"_s;
    if (c == Purple)
        return u"purple"_s;
    return c.name();
}

QColor NamedColour(const QString &name)
{
    return name == u"red"_s ? Red : name == u"blue"_s ? Blue : name == u"purple"_s ? Purple : QColor();
}

// Each line as "text (colour)".
QStringList Lines(const TRichEdit &edit)
{
    QStringList lines;
    for (int i = 0; i < edit.lineCount(); ++i)
        lines << edit.lineText(i) + u" ("_s + ColourName(edit.lineColour(i)) + u')';
    return lines;
}

// A box of a size that shows a few lines, with text and the caret placed.
struct Box
{
    TRichEdit edit;

    explicit Box(const QString &text = QString(), int caret = 0)
    {
        edit.resize(220, 120);
        edit.setPlainText(text);
        edit.setCursorPosition(caret);
    }
    // "Ctrl+Shift+Down" and the like are pressed; "type:text" types text.
    void press(const QStringList &keys)
    {
        for (const QString &key : keys) {
            if (key.startsWith(u"type:"_s)) {
                QTest::keyClicks(&edit, key.mid(5));
                continue;
            }
            const QKeyCombination combination = QKeySequence::fromString(key)[0];
            QVERIFY2(combination.key() != Qt::Key_unknown, qPrintable(key));
            QTest::keyClick(&edit, combination.key(), combination.keyboardModifiers());
        }
    }
    void shown()
    {
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
    }
    QPoint at(int offset) const { return edit.characterRect(offset).center(); }
};

} // namespace

class TestRichEdit : public QObject
{
    Q_OBJECT

private slots:
    void appendedLines_data();
    void appendedLines();
    void editsKeepTheLineColour();
    void manyEditsAsInAPlainString();
    void keys_data();
    void keys();
    void inputMethod_data();
    void inputMethod();
    void mouse_data();
    void mouse();
    void clipboard_data();
    void clipboard();
    void copiesRichText_data();
    void copiesRichText();
    void pastesPlainText();
    void windowShortcuts_data();
    void windowShortcuts();
    void scrollingFollowsTheCaret();
    void accessibleTextByLines_data();
    void accessibleTextByLines();
    void accessibleEditing();
    void paintsLineColoursAndThePalette();
};

void TestRichEdit::appendedLines_data()
{
    QTest::addColumn<QString>("before");       // setPlainText first, when not null
    QTest::addColumn<QStringList>("appended"); // "colour:text"
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("plain");

    QTest::newRow("nothing") << QString() << QStringList() << QStringList() << QString();
    QTest::newRow("names each a line") << QString() << QStringList{u"red:Novák Jan"_s, u"blue:Černý Petr"_s}
                                       << QStringList{u"Novák Jan (red)"_s, u"Černý Petr (blue)"_s}
                                       << u"Novák Jan\nČerný Petr"_s;
    QTest::newRow("an empty name is a line") << QString() << QStringList{u"purple:"_s, u"red:"_s, u"blue:B"_s}
                                             << QStringList{u" (purple)"_s, u" (red)"_s, u"B (blue)"_s} << u"\n\nB"_s;
    QTest::newRow("line breaks split, keeping the colour")
        << QString() << QStringList{u"red:a\nb\r\nc\rd\u2028e"_s, u"plain:f"_s}
        << QStringList{u"a (red)"_s, u"b (red)"_s, u"c (red)"_s, u"d (red)"_s, u"e (red)"_s, u"f (plain)"_s}
        << u"a\nb\nc\nd\ne\nf"_s;
    QTest::newRow("after text typed in") << u"typed"_s << QStringList{u"red:A"_s}
                                         << QStringList{u"typed (plain)"_s, u"A (red)"_s} << u"typed\nA"_s;
    QTest::newRow("after clearing") << u""_s << QStringList{u"blue:A"_s} << QStringList{u"A (blue)"_s} << u"A"_s;
}

// The same lines whether the names come as UTF-16 or as stored UTF-8.
void TestRichEdit::appendedLines()
{
    QFETCH(QString, before);
    QFETCH(QStringList, appended);
    QFETCH(QStringList, lines);
    QFETCH(QString, plain);
    for (const bool utf8 : {false, true}) {
        Box box;
        if (!before.isNull())
            box.edit.setPlainText(before);
        for (const QString &line : appended) {
            const qsizetype colon = line.indexOf(u':');
            const QColor colour = NamedColour(line.left(colon));
            if (utf8)
                box.edit.append(QUtf8StringView(line.mid(colon + 1).toUtf8()), colour);
            else
                box.edit.append(QStringView(line).mid(colon + 1), colour);
        }
        QCOMPARE(Lines(box.edit), lines);
        QCOMPARE(box.edit.toPlainText(), plain);
        box.edit.clear();
        QCOMPARE(box.edit.lineCount(), 0);
        QCOMPARE(box.edit.toPlainText(), QString());
    }
}

// Typing in a coloured line types in its colour; a split line keeps it in
// both halves, and joined lines take the first one's.
void TestRichEdit::editsKeepTheLineColour()
{
    Box box;
    box.edit.append(u"Novák", Red);
    box.edit.append(u"Černý", Blue);
    box.edit.setCursorPosition(5);
    box.press({u"type: Jan"_s, u"Left"_s, u"Left"_s, u"Left"_s, u"Return"_s});
    QCOMPARE(Lines(box.edit), (QStringList{u"Novák  (red)"_s, u"Jan (red)"_s, u"Černý (blue)"_s}));
    box.press({u"Down"_s, u"Home"_s, u"Backspace"_s});
    QCOMPARE(Lines(box.edit), (QStringList{u"Novák  (red)"_s, u"JanČerný (red)"_s}));
    // Undoing brings the line back in its own colour; once the program has
    // appended lines, the typing before is no longer undone.
    box.press({u"Ctrl+Z"_s});
    QCOMPARE(Lines(box.edit), (QStringList{u"Novák  (red)"_s, u"Jan (red)"_s, u"Černý (blue)"_s}));
    box.edit.append(u"Dvořák", Purple);
    box.press({u"Ctrl+Z"_s});
    QCOMPARE(Lines(box.edit),
             (QStringList{u"Novák  (red)"_s, u"Jan (red)"_s, u"Černý (blue)"_s, u"Dvořák (purple)"_s}));
}

// Thousands of edits anywhere, enough for the box to pack its texts anew
// several times, leave the same text as the same edits of a plain string,
// and undoing them all brings back the lines and their colours.
void TestRichEdit::manyEditsAsInAPlainString()
{
    Box box;
    const QList<QColor> colours{Red, QColor(), Blue, Purple};
    for (int i = 0; i < 40; ++i)
        box.edit.append(u"Zákazník %1"_s.arg(i), colours[i % 4]);
    const QStringList before = Lines(box.edit);
    QString expected = box.edit.toPlainText();
    const QStringList pieces{u"a"_s, u"\n"_s, u"Černý Petr"_s, QString(), u"x\ny\n"_s, u"\U0001F600"_s};
    quint32 seed = 7;
    const auto next = [&seed](int bound) {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 8) % quint32(bound));
    };
    for (int step = 0; step < 4000; ++step) {
        const int from = next(int(expected.size()) + 1);
        const int to = qMin(int(expected.size()), from + (step % 3 == 0 ? next(30) : 0));
        const QString text = pieces[next(int(pieces.size()))];
        // Neither end inside a character beyond the first plane.
        if ((from > 0 && expected[from - 1].isHighSurrogate()) || (to > 0 && expected[to - 1].isHighSurrogate()))
            continue;
        box.edit.setCursorPosition(from);
        box.edit.setCursorPosition(to, true);
        box.edit.insertPlainText(text);
        expected.replace(from, to - from, text);
        if (step % 500 == 0)
            QCOMPARE(box.edit.toPlainText(), expected);
    }
    QCOMPARE(box.edit.toPlainText(), expected);
    QCOMPARE(box.edit.lineCount(), int(expected.count(u'\n')) + 1);
    const QStringList lines = expected.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(box.edit.lineText(i), lines[i]);
    while (box.edit.isUndoAvailable())
        box.edit.undo();
    QCOMPARE(Lines(box.edit), before);
}

void TestRichEdit::keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caretAfter");
    QTest::addColumn<QString>("selected");

    const QString names = u"Novák Jan\nDvořák Petr\nČerný"_s; // lines start at 0, 10, 22
    // clang-format off
    // Moving
    QTest::newRow("right") << u"ab\ncd"_s << 0 << QStringList{u"Right"_s} << u"ab\ncd"_s << 1 << QString();
    QTest::newRow("right past a line end") << u"ab\ncd"_s << 2 << QStringList{u"Right"_s} << u"ab\ncd"_s << 3 << QString();
    QTest::newRow("left past a line start") << u"ab\ncd"_s << 3 << QStringList{u"Left"_s} << u"ab\ncd"_s << 2 << QString();
    QTest::newRow("left at the start") << u"ab"_s << 0 << QStringList{u"Left"_s} << u"ab"_s << 0 << QString();
    QTest::newRow("down and down keep the column") << u"abc\nab\nabc"_s << 2 << QStringList{u"Down"_s, u"Down"_s} << u"abc\nab\nabc"_s << 9 << QString();
    QTest::newRow("down into a short line") << u"abc\na"_s << 3 << QStringList{u"Down"_s} << u"abc\na"_s << 5 << QString();
    QTest::newRow("up on the first line") << u"abc\nabc"_s << 2 << QStringList{u"Up"_s} << u"abc\nabc"_s << 0 << QString();
    QTest::newRow("down on the last line") << u"abc\nabc"_s << 5 << QStringList{u"Down"_s} << u"abc\nabc"_s << 7 << QString();
    QTest::newRow("end and home") << u"abc\ndef"_s << 5 << QStringList{u"End"_s} << u"abc\ndef"_s << 7 << QString();
    QTest::newRow("home") << u"abc\ndef"_s << 5 << QStringList{u"Home"_s} << u"abc\ndef"_s << 4 << QString();
    QTest::newRow("ctrl+end") << names << 3 << QStringList{u"Ctrl+End"_s} << names << 27 << QString();
    QTest::newRow("ctrl+home") << names << 12 << QStringList{u"Ctrl+Home"_s} << names << 0 << QString();
    QTest::newRow("ctrl+right by a word") << names << 0 << QStringList{u"Ctrl+Right"_s} << names << 6 << QString();
    QTest::newRow("ctrl+down to a name's end, then the next") << names << 0 << QStringList{u"Ctrl+Down"_s, u"Ctrl+Down"_s} << names << 21 << QString();
    QTest::newRow("ctrl+up to a name's start, then the one before") << names << 15 << QStringList{u"Ctrl+Up"_s, u"Ctrl+Up"_s} << names << 0 << QString();
    QTest::newRow("page down past the last line") << names << 0 << QStringList{u"PgDown"_s} << names << 27 << QString();
    QTest::newRow("page up past the first line") << names << 25 << QStringList{u"PgUp"_s} << names << 0 << QString();
    // Selecting
    QTest::newRow("shift+right") << names << 0 << QStringList{u"Shift+Right"_s, u"Shift+Right"_s} << names << 2 << u"No"_s;
    QTest::newRow("ctrl+shift+down takes a name") << names << 0 << QStringList{u"Ctrl+Shift+Down"_s} << names << 9 << u"Novák Jan"_s;
    QTest::newRow("ctrl+shift+down twice, two names") << names << 0 << QStringList{u"Ctrl+Shift+Down"_s, u"Ctrl+Shift+Down"_s} << names << 21 << u"Novák Jan\nDvořák Petr"_s;
    QTest::newRow("ctrl+shift+up from a name's end") << names << 21 << QStringList{u"Ctrl+Shift+Up"_s} << names << 10 << u"Dvořák Petr"_s;
    QTest::newRow("shift+down to the next line") << u"abc\nabd"_s << 2 << QStringList{u"Shift+Down"_s} << u"abc\nabd"_s << 6 << u"c\nab"_s;
    QTest::newRow("shift+end") << names << 17 << QStringList{u"Shift+End"_s} << names << 21 << u"Petr"_s;
    QTest::newRow("shift+home") << names << 16 << QStringList{u"Shift+Home"_s} << names << 10 << u"Dvořák"_s;
    QTest::newRow("ctrl+shift+end") << names << 22 << QStringList{u"Ctrl+Shift+End"_s} << names << 27 << u"Černý"_s;
    QTest::newRow("ctrl+a") << names << 5 << QStringList{u"Ctrl+A"_s} << names << 27 << names;
    QTest::newRow("left ends a selection at its start") << names << 2 << QStringList{u"Shift+Right"_s, u"Shift+Right"_s, u"Left"_s} << names << 2 << QString();
    QTest::newRow("right ends a selection at its end") << names << 4 << QStringList{u"Shift+Left"_s, u"Shift+Left"_s, u"Right"_s} << names << 4 << QString();
    // Editing
    QTest::newRow("typing") << u"ac"_s << 1 << QStringList{u"type:b"_s} << u"abc"_s << 2 << QString();
    QTest::newRow("typing over a selection") << u"abc"_s << 0 << QStringList{u"Shift+Right"_s, u"Shift+Right"_s, u"type:x"_s} << u"xc"_s << 1 << QString();
    QTest::newRow("backspace") << u"abc"_s << 2 << QStringList{u"Backspace"_s} << u"ac"_s << 1 << QString();
    QTest::newRow("backspace at a line start joins") << u"ab\ncd"_s << 3 << QStringList{u"Backspace"_s} << u"abcd"_s << 2 << QString();
    QTest::newRow("backspace at the start") << u"ab"_s << 0 << QStringList{u"Backspace"_s} << u"ab"_s << 0 << QString();
    QTest::newRow("backspace beyond the first plane") << u"a\U0001F600b"_s << 3 << QStringList{u"Backspace"_s} << u"ab"_s << 1 << QString();
    QTest::newRow("delete") << u"abc"_s << 0 << QStringList{u"Delete"_s} << u"bc"_s << 0 << QString();
    QTest::newRow("delete at a line end joins") << u"ab\ncd"_s << 2 << QStringList{u"Delete"_s} << u"abcd"_s << 2 << QString();
    QTest::newRow("delete across lines") << u"ab\ncd"_s << 1 << QStringList{u"Shift+Right"_s, u"Shift+Right"_s, u"Shift+Right"_s, u"Delete"_s} << u"ad"_s << 1 << QString();
    QTest::newRow("ctrl+backspace a word") << u"jedna dva"_s << 9 << QStringList{u"Ctrl+Backspace"_s} << u"jedna "_s << 6 << QString();
    QTest::newRow("enter splits a line") << u"abcd"_s << 2 << QStringList{u"Return"_s} << u"ab\ncd"_s << 3 << QString();
    QTest::newRow("enter over a selection") << u"abcd"_s << 1 << QStringList{u"Shift+Right"_s, u"Enter"_s} << u"a\ncd"_s << 2 << QString();
    QTest::newRow("shift+enter splits too") << u"abcd"_s << 2 << QStringList{u"Shift+Return"_s} << u"ab\ncd"_s << 3 << QString();
    QTest::newRow("tab types a tab where it does not move on") << u"ab"_s << 1 << QStringList{u"Tab"_s} << u"a\tb"_s << 2 << QString();
    QTest::newRow("ctrl+letter types nothing") << u"ab"_s << 1 << QStringList{u"Ctrl+Q"_s} << u"ab"_s << 1 << QString();
    // Undoing and redoing
    QTest::newRow("typing undoes as one") << u"ac"_s << 1 << QStringList{u"type:xyz"_s, u"Ctrl+Z"_s} << u"ac"_s << 1 << QString();
    QTest::newRow("undone typing redone") << u"ac"_s << 1 << QStringList{u"type:xyz"_s, u"Ctrl+Z"_s, u"Ctrl+Shift+Z"_s} << u"axyzc"_s << 4 << QString();
    QTest::newRow("a joined line undone") << u"ab\ncd"_s << 3 << QStringList{u"Backspace"_s, u"Ctrl+Z"_s} << u"ab\ncd"_s << 3 << QString();
    QTest::newRow("enter undoes apart from typing") << u"ab"_s << 1 << QStringList{u"type:x"_s, u"Return"_s, u"type:y"_s, u"Ctrl+Z"_s, u"Ctrl+Z"_s} << u"axb"_s << 2 << QString();
    QTest::newRow("typing over a selection undone") << u"abc"_s << 0 << QStringList{u"Shift+Right"_s, u"Shift+Right"_s, u"type:x"_s, u"Ctrl+Z"_s} << u"abc"_s << 2 << QString();
    QTest::newRow("typing elsewhere undoes apart") << u"ab"_s << 0 << QStringList{u"type:x"_s, u"Right"_s, u"type:y"_s, u"Ctrl+Z"_s} << u"xab"_s << 2 << QString();
    QTest::newRow("nothing to undo") << u"ab"_s << 1 << QStringList{u"Ctrl+Z"_s} << u"ab"_s << 1 << QString();
    QTest::newRow("escape types nothing") << u"ab"_s << 1 << QStringList{u"Esc"_s} << u"ab"_s << 1 << QString();
    // clang-format on
}

void TestRichEdit::keys()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QStringList, keys);
    QFETCH(QString, result);
    QFETCH(int, caretAfter);
    QFETCH(QString, selected);
    Box box(text, caret);
    box.press(keys);
    QCOMPARE(box.edit.toPlainText(), result);
    QCOMPARE(box.edit.cursorPosition(), caretAfter);
    QCOMPARE(box.edit.selectedText(), selected);
}

void TestRichEdit::inputMethod_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("anchor");
    // "commit:t", "preedit:t", "replace:start:length:t" (committing t),
    // "key:t" (a key event bringing t, as a composed dead key does), "dead"
    // (a dead key alone).
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caretAfter");

    QTest::newRow("committed text") << u"ab"_s << 1 << 1 << QStringList{u"commit:č"_s} << u"ačb"_s << 2;
    QTest::newRow("preedit, then committed")
        << u"ab"_s << 1 << 1 << QStringList{u"preedit:ˇ"_s, u"commit:ř"_s} << u"ařb"_s << 2;
    QTest::newRow("preedit alone changes no text") << u"ab"_s << 1 << 1 << QStringList{u"preedit:ˇ"_s} << u"ab"_s << 1;
    QTest::newRow("replacing before the caret")
        << u"ae"_s << 2 << 2 << QStringList{u"replace:-1:1:é"_s} << u"aé"_s << 2;
    QTest::newRow("committed over a selection") << u"abc"_s << 3 << 0 << QStringList{u"commit:x"_s} << u"x"_s << 1;
    QTest::newRow("a composed dead key") << u"ab"_s << 1 << 1 << QStringList{u"dead"_s, u"key:é"_s} << u"aéb"_s << 2;
    QTest::newRow("a dead key alone") << u"ab"_s << 1 << 1 << QStringList{u"dead"_s} << u"ab"_s << 1;
    QTest::newRow("in a second line") << u"ab\ncd"_s << 4 << 4 << QStringList{u"replace:-1:1:ď"_s} << u"ab\nďd"_s << 4;
}

void TestRichEdit::inputMethod()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, anchor);
    QFETCH(QStringList, events);
    QFETCH(QString, result);
    QFETCH(int, caretAfter);
    Box box(text, anchor);
    box.edit.setCursorPosition(caret, true);
    QVERIFY(box.edit.inputMethodQuery(Qt::ImEnabled).toBool());
    for (const QString &event : events) {
        const QStringList parts = event.split(u':');
        if (parts[0] == u"commit"_s || parts[0] == u"preedit"_s || parts[0] == u"replace"_s) {
            QInputMethodEvent ime(parts[0] == u"preedit"_s ? parts[1] : QString(), {});
            if (parts[0] == u"commit"_s)
                ime.setCommitString(parts[1]);
            else if (parts[0] == u"replace"_s)
                ime.setCommitString(parts[3], parts[1].toInt(), parts[2].toInt());
            QApplication::sendEvent(&box.edit, &ime);
        } else if (parts[0] == u"key"_s) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, parts[1]);
            QApplication::sendEvent(&box.edit, &key);
        } else {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::NoModifier, QString());
            QApplication::sendEvent(&box.edit, &key);
        }
    }
    QCOMPARE(box.edit.toPlainText(), result);
    QCOMPARE(box.edit.cursorPosition(), caretAfter);
}

void TestRichEdit::mouse_data()
{
    QTest::addColumn<QString>("gesture"); // click, shift-click, drag, double, triple
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("caretAfter");
    QTest::addColumn<QString>("selected");

    // Lines start at 0, 10 and 22; the caret starts at 2.
    QTest::newRow("a click places the caret") << u"click"_s << 14 << 14 << QString();
    QTest::newRow("a shift-click selects") << u"shift-click"_s << 12 << 12 << u"vák Jan\nDv"_s;
    QTest::newRow("a drag selects") << u"drag"_s << 24 << 24 << u"Petr\nČe"_s;
    QTest::newRow("a double click takes a word") << u"double"_s << 12 << 16 << u"Dvořák"_s;
    QTest::newRow("a triple click takes the name") << u"triple"_s << 12 << 21 << u"Dvořák Petr"_s;
    QTest::newRow("a triple click on an empty line") << u"triple"_s << 28 << 28 << QString();
}

void TestRichEdit::mouse()
{
    QFETCH(QString, gesture);
    QFETCH(int, at);
    QFETCH(int, caretAfter);
    QFETCH(QString, selected);
    Box box(u"Novák Jan\nDvořák Petr\nČerný\n"_s, 2);
    box.shown();
    QWidget *view = box.edit.viewport();
    // The left edge of a character, where a click lands before it.
    const QPoint point = box.edit.characterRect(at).topLeft() + QPoint(0, 2);
    if (gesture == u"click"_s) {
        QTest::mouseClick(view, Qt::LeftButton, {}, point);
    } else if (gesture == u"shift-click"_s) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, point);
    } else if (gesture == u"drag"_s) {
        QTest::mousePress(view, Qt::LeftButton, {}, box.edit.characterRect(17).topLeft() + QPoint(0, 2));
        QTest::mouseMove(view, point);
        QTest::mouseRelease(view, Qt::LeftButton, {}, point);
    } else {
        QTest::mouseDClick(view, Qt::LeftButton, {}, point);
        if (gesture == u"triple"_s)
            QTest::mouseClick(view, Qt::LeftButton, {}, point);
    }
    QCOMPARE(box.edit.cursorPosition(), caretAfter);
    QCOMPARE(box.edit.selectedText(), selected);
}

void TestRichEdit::clipboard_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("clipboard");

    // The caret starts at the start; the clipboard holds "x\ny".
    QTest::newRow("copy two names") << QStringList{u"Ctrl+Shift+Down"_s, u"Ctrl+Shift+Down"_s, u"Ctrl+C"_s}
                                    << u"Novák Jan\nDvořák Petr\nČerný"_s << u"Novák Jan\nDvořák Petr"_s;
    QTest::newRow("copy nothing selected")
        << QStringList{u"Ctrl+C"_s} << u"Novák Jan\nDvořák Petr\nČerný"_s << u"x\ny"_s;
    QTest::newRow("cut a name") << QStringList{u"Ctrl+Shift+Down"_s, u"Ctrl+X"_s} << u"\nDvořák Petr\nČerný"_s
                                << u"Novák Jan"_s;
    QTest::newRow("paste lines") << QStringList{u"Right"_s, u"Ctrl+V"_s} << u"Nx\nyovák Jan\nDvořák Petr\nČerný"_s
                                 << u"x\ny"_s;
    QTest::newRow("paste over a name") << QStringList{u"Ctrl+Shift+Down"_s, u"Ctrl+V"_s}
                                       << u"x\ny\nDvořák Petr\nČerný"_s << u"x\ny"_s;
}

void TestRichEdit::clipboard()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, result);
    QFETCH(QString, clipboard);
    QGuiApplication::clipboard()->setText(u"x\ny"_s);
    Box box(u"Novák Jan\nDvořák Petr\nČerný"_s, 0);
    box.press(keys);
    QCOMPARE(box.edit.toPlainText(), result);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void TestRichEdit::copiesRichText_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("byMenu");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("html"); // each paragraph as "text (colour)"

    // "Novák Jan" 0-9, "<Tom & Jerry>" 10-23, "" 24, "Dvořák Petr" 25-36.
    QTest::newRow("one line") << 0 << 9 << false << u"Novák Jan"_s << QStringList{u"Novák Jan (purple)"_s};
    QTest::newRow("part of a line") << 6 << 9 << false << u"Jan"_s << QStringList{u"Jan (purple)"_s};
    QTest::newRow("parts of two lines") << 6 << 13 << false << u"Jan\n<To"_s
                                        << QStringList{u"Jan (purple)"_s, u"<To (red)"_s};
    QTest::newRow("characters special to HTML")
        << 10 << 23 << true << u"<Tom & Jerry>"_s << QStringList{u"<Tom & Jerry> (red)"_s};
    QTest::newRow("an empty line, a plain one")
        << 10 << 36 << false << u"<Tom & Jerry>\n\nDvořák Petr"_s
        << QStringList{u"<Tom & Jerry> (red)"_s, u" (blue)"_s, u"Dvořák Petr (plain)"_s};
    QTest::newRow("selected backwards, by the menu")
        << 36 << 4 << true << u"k Jan\n<Tom & Jerry>\n\nDvořák Petr"_s
        << QStringList{u"k Jan (purple)"_s, u"<Tom & Jerry> (red)"_s, u" (blue)"_s, u"Dvořák Petr (plain)"_s};
}

// Copied, the lines are HTML paragraphs in their colours beside the plain
// text, as a word processor or a mail reads them back.
void TestRichEdit::copiesRichText()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, byMenu);
    QFETCH(QString, text);
    QFETCH(QStringList, html);
    TRichEdit edit;
    edit.append(u"Novák Jan"_s, Purple);
    edit.append(u"<Tom & Jerry>"_s, Red);
    edit.append(u""_s, Blue);
    edit.append(u"Dvořák Petr"_s);
    edit.setCursorPosition(from);
    edit.setCursorPosition(to, true);
    if (byMenu) {
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        const QList<QAction *> actions = menu->actions();
        const auto copy = std::find_if(actions.cbegin(), actions.cend(),
                                       [](QAction *a) { return a->text().startsWith(u"&Copy"_s); });
        QVERIFY(copy != actions.cend());
        (*copy)->trigger();
    } else {
        QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    }
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(copied->text(), text);
    QVERIFY(copied->hasHtml());
    QTextDocument document;
    document.setHtml(copied->html());
    QStringList paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line = block.text();
        line.remove(QChar::LineSeparator); // what keeps an empty one open
        const QTextCharFormat format
            = block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
        const QColor colour = format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
        paragraphs << line + u" ("_s + ColourName(colour) + u')';
    }
    QCOMPARE(paragraphs, html);
}

// Whatever the clipboard holds besides, pasting takes its plain text into
// the line's colour.
void TestRichEdit::pastesPlainText()
{
    auto *data = new QMimeData;
    data->setText(u"x"_s);
    data->setHtml(u"<p style=\"color:#0000ff\"><b>y</b></p>"_s);
    QGuiApplication::clipboard()->setMimeData(data);
    TRichEdit edit;
    edit.append(u"Novák Jan"_s, Red);
    edit.setCursorPosition(5);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Lines(edit), QStringList{u"Novákx Jan (red)"_s});
}

void TestRichEdit::windowShortcuts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("window"); // the window's shortcut rather than the box

    QTest::newRow("Ctrl+F, finding a customer") << u"Ctrl+F"_s << true;
    QTest::newRow("Esc") << u"Esc"_s << true;
    QTest::newRow("F5") << u"F5"_s << true;
    QTest::newRow("Ctrl+C") << u"Ctrl+C"_s << false;
    QTest::newRow("Ctrl+Z") << u"Ctrl+Z"_s << false;
    QTest::newRow("a letter") << u"A"_s << false;
    QTest::newRow("Delete") << u"Del"_s << false;
    QTest::newRow("Ctrl+Home") << u"Ctrl+Home"_s << false;
}

// While the box has the focus, the keys it handles are its own and the
// window's other shortcuts still work.
void TestRichEdit::windowShortcuts()
{
    QFETCH(QString, key);
    QFETCH(bool, window);
    QWidget form;
    auto *edit = new TRichEdit(&form);
    edit->setPlainText(u"ab"_s);
    int fired = 0;
    connect(new QShortcut(QKeySequence(key), &form), &QShortcut::activated, this, [&fired] { ++fired; });
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    const QKeyCombination combination = QKeySequence::fromString(key)[0];
    QTest::keyClick(edit, combination.key(), combination.keyboardModifiers());
    QCOMPARE(fired, window ? 1 : 0);
}

// The scroll bar's value is the first line shown, and the caret's line is
// always in view.
void TestRichEdit::scrollingFollowsTheCaret()
{
    QStringList names;
    for (int i = 0; i < 200; ++i)
        names << u"Zákazník %1"_s.arg(i);
    Box box(names.join(u'\n'), 0);
    box.shown();
    QScrollBar *bar = box.edit.verticalScrollBar();
    const auto caretInView = [&box] {
        const QRect caret = box.edit.characterRect(box.edit.cursorPosition());
        return !caret.isNull() && box.edit.viewport()->rect().contains(caret);
    };
    QCOMPARE(bar->value(), 0);
    box.press({u"Ctrl+End"_s});
    QVERIFY(caretInView());
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 180 && bar->maximum() < 199);
    box.press({u"PgUp"_s});
    QVERIFY(caretInView());
    QVERIFY(bar->value() < bar->maximum());
    box.press({u"Ctrl+Home"_s, u"Down"_s, u"Down"_s});
    QCOMPARE(bar->value(), 0);
    box.press({u"PgDown"_s});
    QVERIFY(caretInView());
    QVERIFY(bar->value() > 0);
    // The wheel scrolls by lines, with the scroll bar hidden as in the
    // window, and the view shows the lines from there.
    box.edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar->setValue(10);
    QWheelEvent wheel(QPointF(20, 20), box.edit.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box.edit.viewport(), &wheel);
    QCOMPARE(bar->value(), 10 + QApplication::wheelScrollLines());
    bar->setValue(50);
    QCOMPARE(box.edit.offsetAt(QPoint(0, 6)), int(box.edit.lines().LineStart(50)));
    // A selection dragged above the view scrolls it up a line a move.
    QTest::mousePress(box.edit.viewport(), Qt::LeftButton, {}, QPoint(0, 6));
    QTest::mouseMove(box.edit.viewport(), QPoint(0, -5));
    QCOMPARE(bar->value(), 49);
    QTest::mouseRelease(box.edit.viewport(), Qt::LeftButton, {}, QPoint(0, -5));
    QCOMPARE(box.edit.selectedText(), u"Zákazník 49\n"_s);
    // Lines too long for the width wrap rather than run out of sight.
    box.edit.setPlainText(QStringList(20, u"slovo"_s).join(u' '));
    QVERIFY(box.edit.characterRect(box.edit.toPlainText().size() - 1).y() > box.edit.characterRect(0).y());
}

void TestRichEdit::accessibleTextByLines_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // "Novák Jan" 0-9, "Dvořák Petr" 10-21, "Černý" 22-27.
    QTest::newRow("first name's start") << 0 << u"Novák Jan"_s << QString() << u"Dvořák Petr"_s;
    QTest::newRow("in the first name") << 4 << u"Novák Jan"_s << QString() << u"Dvořák Petr"_s;
    QTest::newRow("at the first line break") << 9 << u"Novák Jan"_s << QString() << u"Dvořák Petr"_s;
    QTest::newRow("second name's start") << 10 << u"Dvořák Petr"_s << u"Novák Jan"_s << u"Černý"_s;
    QTest::newRow("in the last name") << 24 << u"Černý"_s << u"Dvořák Petr"_s << QString();
    QTest::newRow("at the end") << 27 << u"Černý"_s << u"Dvořák Petr"_s << QString();
}

void TestRichEdit::accessibleTextByLines()
{
    QFETCH(int, offset);
    QFETCH(QString, at);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Box box;
    box.edit.setAccessibleName(u"Na co se připravit?:"_s);
    box.edit.append(u"Novák Jan", Purple);
    box.edit.append(u"Dvořák Petr", Red);
    box.edit.append(u"Černý", Blue);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&box.edit);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), u"Na co se připravit?:"_s);
    QVERIFY(iface->state().multiLine && iface->state().editable);
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 27);
    QCOMPARE(text->text(0, 27), box.edit.toPlainText());
    int start = -2, end = -2;
    QCOMPARE(text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end), at);
    QCOMPARE(text->text(start, end), at);
    QCOMPARE(text->textAtOffset(offset, QAccessible::ParagraphBoundary, &start, &end), at);
    QCOMPARE(text->textBeforeOffset(offset, QAccessible::LineBoundary, &start, &end), before);
    QCOMPARE(text->textAfterOffset(offset, QAccessible::LineBoundary, &start, &end), after);
    QCOMPARE(text->text(start, end), after);
    // The box's value is the caret's line, never the whole text.
    box.edit.setCursorPosition(offset);
    QCOMPARE(iface->text(QAccessible::Value), at);
}

// The caret, the selection and editing through the screen reader's
// interfaces move the box's own, and the box's moves show there.
void TestRichEdit::accessibleEditing()
{
    Box box(u"Novák Jan\nDvořák Petr"_s, 0);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&box.edit);
    QAccessibleTextInterface *text = iface->textInterface();
    box.press({u"Ctrl+Shift+Down"_s});
    int start = -1, end = -1;
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE((std::pair{start, end}), (std::pair{0, 9}));
    QCOMPARE(text->cursorPosition(), 9);
    text->setSelection(0, 10, 16);
    QCOMPARE(box.edit.selectedText(), u"Dvořák"_s);
    text->setCursorPosition(3);
    QCOMPARE(box.edit.cursorPosition(), 3);
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(text->textAtOffset(12, QAccessible::WordBoundary, &start, &end), u"Dvořák"_s);
    QCOMPARE(text->textAtOffset(12, QAccessible::CharBoundary, &start, &end), u"o"_s);
    QAccessibleEditableTextInterface *editable = iface->editableTextInterface();
    QVERIFY(editable);
    editable->replaceText(10, 16, u"Kučera"_s);
    editable->insertText(0, u"Pan "_s);
    QCOMPARE(box.edit.toPlainText(), u"Pan Novák Jan\nKučera Petr"_s);
}

// Coloured lines in their colours, plain ones in the palette's text colour
// and the selection in its highlight, on a dark palette too.
void TestRichEdit::paintsLineColoursAndThePalette()
{
    Box box;
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0, 0xee, 0));
    dark.setColor(QPalette::Highlight, QColor(0xee, 0xee, 0));
    box.edit.setPalette(dark);
    QFont font = box.edit.font();
    font.setPixelSize(20);
    box.edit.setFont(font);
    box.edit.append(u"MMMM", Red);
    box.edit.append(u"MMMM");
    box.edit.append(u"MMMM", Blue);
    box.shown();
    const auto painted = [&box](int line, auto test) {
        const QImage image = box.edit.viewport()->grab().toImage();
        const QRect rect = box.edit.characterRect(int(box.edit.lines().LineStart(line)));
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x < rect.left() + 60 && x < image.width(); ++x) {
                if (test(image.pixelColor(x, y)))
                    return true;
            }
        }
        return false;
    };
    const auto near = [](QColor want) {
        return [want](QColor c) {
            return qAbs(c.red() - want.red()) < 40 && qAbs(c.green() - want.green()) < 40
                && qAbs(c.blue() - want.blue()) < 40;
        };
    };
    QVERIFY(painted(0, near(Red)));
    QVERIFY(painted(1, near(dark.color(QPalette::Text))));
    QVERIFY(!painted(1, near(Red)));
    QVERIFY(painted(2, near(Blue)));
    QVERIFY(!painted(0, near(dark.color(QPalette::Highlight))));
    box.edit.setCursorPosition(0);
    box.press({u"Ctrl+Shift+Down"_s});
    QVERIFY(painted(0, near(dark.color(QPalette::Highlight))));
    QVERIFY(!painted(1, near(dark.color(QPalette::Highlight))));
}

QTEST_MAIN(TestRichEdit)
#include "tst_richedit.moc"
