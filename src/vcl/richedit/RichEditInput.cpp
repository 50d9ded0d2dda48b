// SPDX-License-Identifier: GPL-3.0-or-later
// TRichEdit's keys, input methods, mouse and context menu: what moves the
// caret and selection and what edits, on top of RichEdit.cpp's lines.
#include "RichEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <optional>

// Turns keys, input method events and mouse events into moves of m_caret and m_anchor, and edits
// into replacements of the text between the two. A key press is tried as select all or copy, then
// by handleMove(), then by handleEdit(), and goes to the base class when none takes it. Moves are
// worked out by moved(), which goes by the laid-out rows of a wrapped line and leaves the caret
// alone, so that deletions use it too to find how far they reach. Up and Down share m_goalX, the x
// they aim for, where -1 means none is set yet.
TRichEdit::Pos TRichEdit::moved(Pos from, Move move)
{
    const qsizetype last = m_lines.Count() - 1;
    const int length = m_lines.Length(from.line);
    switch (move) {
    case Move::Left:
    case Move::WordLeft:
        if (from.column > 0)
            return {from.line,
                    layout(from.line)->previousCursorPosition(
                        from.column, move == Move::Left ? QTextLayout::SkipCharacters : QTextLayout::SkipWords)};
        // At column 0 the move crosses the break to the end of the line above; at the very start
        // of the text it stays put. Backspace relies on this to join two lines.
        return from.line > 0 ? Pos{from.line - 1, m_lines.Length(from.line - 1)} : from;
    case Move::Right:
    case Move::WordRight:
        if (from.column < length)
            return {from.line,
                    layout(from.line)->nextCursorPosition(
                        from.column, move == Move::Right ? QTextLayout::SkipCharacters : QTextLayout::SkipWords)};
        return from.line < last ? Pos{from.line + 1, 0} : from;
    case Move::Up:
    case Move::Down: {
        const auto lines = layout(from.line);
        QTextLine row = lines->lineForTextPosition(from.column);
        // No row may claim the column, and the last row then stands in for it.
        if (!row.isValid())
            row = lines->lineAt(lines->lineCount() - 1);
        // Only the first of several vertical moves measures x. The later ones aim for the same x,
        // so the caret passes through a short row and comes back to its old place in a longer one.
        if (m_goalX < 0)
            m_goalX = row.cursorToX(from.column);
        if (move == Move::Down) {
            if (row.lineNumber() + 1 < lines->lineCount())
                return {from.line, lines->lineAt(row.lineNumber() + 1).xToCursor(m_goalX)};
            // Below the last row there is nowhere to go, so Down ends at the end of the text, as
            // Up from the first row ends at its start.
            if (from.line == last)
                return {from.line, length};
            return {from.line + 1, layout(from.line + 1)->lineAt(0).xToCursor(m_goalX)};
        }
        if (row.lineNumber() > 0)
            return {from.line, lines->lineAt(row.lineNumber() - 1).xToCursor(m_goalX)};
        if (from.line == 0)
            return {0, 0};
        // Moving up enters the line above at its last row, where moving down enters the next line
        // at its first.
        const auto above = layout(from.line - 1);
        return {from.line - 1, above->lineAt(above->lineCount() - 1).xToCursor(m_goalX)};
    }
    case Move::LineStart:
    case Move::LineEnd: {
        const auto lines = layout(from.line);
        QTextLine row = lines->lineForTextPosition(from.column);
        if (!row.isValid())
            row = lines->lineAt(lines->lineCount() - 1);
        if (move == Move::LineStart)
            return {from.line, row.textStart()};
        // With "hello world foo" wrapped after "hello world ", the first row starts at 0 and is 12
        // long, so End goes to column 11, before the space. Column 12 would already belong to the
        // second row.
        int end = row.textStart() + row.textLength();
        // A wrapped row ends before the space it wrapped at.
        if (row.lineNumber() + 1 < lines->lineCount() && end > row.textStart())
            --end;
        return {from.line, end};
    }
    case Move::PageUp:
    case Move::PageDown: {
        // One row less than fits, so that a row of the old page stays in view: 200 pixels at 16 a
        // row hold 12 rows, and the caret moves 11. The inner qMax keeps the division from zero,
        // the outer one makes a tiny box move at all.
        const int rows = qMax(1, viewport()->height() / qMax(1, fontMetrics().lineSpacing()) - 1);
        Pos to = from;
        // Going row by row counts the rows of wrapped lines, and all steps share the m_goalX that
        // the first one set.
        for (int i = 0; i < rows; ++i)
            to = moved(to, move == Move::PageUp ? Move::Up : Move::Down);
        return to;
    }
    case Move::Start: return {0, 0};
    case Move::End: return {last, m_lines.Length(last)};
    // From (3, 5) this goes to (3, 0) and only the next time to (2, 0). ParagraphDown mirrors it
    // with line ends.
    case Move::ParagraphUp:
        if (from.column > 0)
            return {from.line, 0};
        return {qMax<qsizetype>(0, from.line - 1), 0};
    case Move::ParagraphDown:
        if (from.column < length)
            return {from.line, length};
        return from.line < last ? Pos{from.line + 1, m_lines.Length(from.line + 1)} : from;
    }
    return from;
}

// Finds the move a key stands for and carries it out, with the anchor left in place for the
// selecting keys. Returns false, with nothing changed, for a key that is no move.
bool TRichEdit::handleMove(QKeyEvent *event)
{
    struct Binding
    {
        QKeySequence::StandardKey key;
        Move move;
        bool select;
    };
    static const Binding bindings[] = {
        {QKeySequence::MoveToNextChar, Move::Right, false},
        {QKeySequence::MoveToPreviousChar, Move::Left, false},
        {QKeySequence::MoveToNextWord, Move::WordRight, false},
        {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
        {QKeySequence::MoveToNextLine, Move::Down, false},
        {QKeySequence::MoveToPreviousLine, Move::Up, false},
        {QKeySequence::MoveToStartOfLine, Move::LineStart, false},
        {QKeySequence::MoveToEndOfLine, Move::LineEnd, false},
        {QKeySequence::MoveToNextPage, Move::PageDown, false},
        {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
        {QKeySequence::MoveToStartOfDocument, Move::Start, false},
        {QKeySequence::MoveToEndOfDocument, Move::End, false},
        {QKeySequence::MoveToStartOfBlock, Move::ParagraphUp, false},
        {QKeySequence::MoveToEndOfBlock, Move::ParagraphDown, false},
        {QKeySequence::SelectNextChar, Move::Right, true},
        {QKeySequence::SelectPreviousChar, Move::Left, true},
        {QKeySequence::SelectNextWord, Move::WordRight, true},
        {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
        {QKeySequence::SelectNextLine, Move::Down, true},
        {QKeySequence::SelectPreviousLine, Move::Up, true},
        {QKeySequence::SelectStartOfLine, Move::LineStart, true},
        {QKeySequence::SelectEndOfLine, Move::LineEnd, true},
        {QKeySequence::SelectNextPage, Move::PageDown, true},
        {QKeySequence::SelectPreviousPage, Move::PageUp, true},
        {QKeySequence::SelectStartOfDocument, Move::Start, true},
        {QKeySequence::SelectEndOfDocument, Move::End, true},
        {QKeySequence::SelectStartOfBlock, Move::ParagraphUp, true},
        {QKeySequence::SelectEndOfBlock, Move::ParagraphDown, true},
    };
    std::optional<Binding> found;
    // Ctrl+Up and Ctrl+Down go by paragraphs, which here are the lines.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        && (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) {
        found = Binding{{},
                        event->key() == Qt::Key_Up ? Move::ParagraphUp : Move::ParagraphDown,
                        modifiers.testFlag(Qt::ShiftModifier)};
    }
    // A binding found above is kept, and otherwise the first match in the table wins.
    for (const Binding &binding : bindings) {
        if (!found && event->matches(binding.key))
            found = binding;
    }
    if (!found)
        return false;
    const bool vertical = found->move == Move::Up || found->move == Move::Down || found->move == Move::PageUp
        || found->move == Move::PageDown;
    // This has to come before moved(), so that the next Up or Down measures x from where this move
    // ends.
    if (!vertical)
        m_goalX = -1;
    Pos to;
    // Left and Right without Shift end a selection at its side.
    if (!found->select && hasSelection() && (found->move == Move::Left || found->move == Move::Right))
        to = found->move == Move::Left ? selectionStart() : selectionEnd();
    else
        to = moved(m_caret, found->move);
    // Taken before moveTo() changes the caret, since the scrolling below needs the distance
    // between old and new line.
    const qsizetype rowsMoved = to.line - m_caret.line;
    moveTo(to, found->select);
    if (found->move == Move::PageUp || found->move == Move::PageDown) {
        QScrollBar *bar = verticalScrollBar();
        // The view scrolls along by as many lines as the caret moved, instead of only far enough
        // to show it; ensureCaretVisible() then makes up for what the scroll bar's limits or
        // wrapped rows leave over.
        bar->setValue(int(bar->value() + rowsMoved));
        ensureCaretVisible();
    }
    if (found->select)
        offerSelection();
    return true;
}

// Keys that edit

bool TRichEdit::handleEdit(QKeyEvent *event)
{
    // Cut and Paste come before the read-only test, so a read-only box takes these keys too, and
    // what happens then is up to cut() and paste().
    if (event == QKeySequence::Cut) {
        cut();
        return true;
    }
    if (event == QKeySequence::Paste) {
        paste();
        return true;
    }
    // From here on every key would change the text, so a read-only box leaves them all to the base
    // class.
    if (m_readOnly)
        return false;
    if (event == QKeySequence::Undo) {
        undo();
        return true;
    }
    if (event == QKeySequence::Redo) {
        redo();
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Deletes the selection if there is one, whatever the move. Otherwise the anchor is sent ahead
    // by the move, and the stretch between it and the caret is replaced with nothing; at either
    // end of the text that stretch may be empty.
    const auto removeTo = [this](Move move) {
        if (!hasSelection())
            m_anchor = moved(m_caret, move);
        replaceSelection(u"");
    };
    if (event->key() == Qt::Key_Backspace && !(modifiers & ~Qt::ShiftModifier)) {
        // One code unit back, or both halves of a character beyond the
        // first plane, so that a letter with a combining mark loses the mark.
        if (!hasSelection() && m_caret.column > 0) {
            const QStringView text = m_lines.Text(m_caret.line);
            int back = 1;
            // In "a" followed by an emoji of two units, Backspace at column 3 finds a low
            // surrogate at 2 and a high one at 1, goes back 2 and leaves "a". Taking one unit
            // would leave half a character.
            if (m_caret.column > 1 && text[m_caret.column - 1].isLowSurrogate()
                && text[m_caret.column - 2].isHighSurrogate())
                back = 2;
            m_anchor = {m_caret.line, m_caret.column - back};
            replaceSelection(u"");
        } else {
            // Either a selection is deleted, or the caret is at column 0 and Left reaches the end
            // of the line above, which removes the break between them.
            removeTo(Move::Left);
        }
        return true;
    }
    if (event == QKeySequence::Delete) {
        removeTo(Move::Right);
        return true;
    }
    if (event == QKeySequence::DeleteStartOfWord) {
        removeTo(Move::WordLeft);
        return true;
    }
    if (event == QKeySequence::DeleteEndOfWord) {
        removeTo(Move::WordRight);
        return true;
    }
    if (event == QKeySequence::InsertParagraphSeparator || event == QKeySequence::InsertLineSeparator) {
        replaceSelection(u"\n");
        return true;
    }
    // Ctrl alone makes a shortcut; Ctrl with Alt is AltGr on some systems.
    const QString text = event->text();
    // Control characters, such as those some Ctrl combinations give, are not printable and fall
    // through. Tab is not printable either and so is let in by name.
    if (!text.isEmpty() && (text.front().isPrint() || text.front() == u'\t')
        && (modifiers & (Qt::ControlModifier | Qt::AltModifier)) != Qt::ControlModifier) {
        replaceSelection(text);
        return true;
    }
    return false;
}

void TRichEdit::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (!handleMove(event) && !handleEdit(event)) {
        // The base class decides whether this key is accepted, so the accept() below must not be
        // reached.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool TRichEdit::event(QEvent *event)
{
    // Keys the box handles are not the window's shortcuts while it has the
    // focus, as in any text box.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting a ShortcutOverride makes Qt send the key on as an ordinary key press, so that
        // keyPressEvent() gets it instead of a shortcut or menu action. A key that is newly
        // handled there may need adding here as well.
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift is dropped so that Shift with an arrow, which selects, counts as a plain key.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        const bool typed = !key->text().isEmpty() && key->text().front().isPrint()
            && (modifiers & (Qt::ControlModifier | Qt::AltModifier)) != Qt::ControlModifier;
        static const Qt::Key plainKeys[]
            = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,        Qt::Key_Down,   Qt::Key_Home,   Qt::Key_End,
               Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter};
        bool handled = typed
            || (modifiers == Qt::NoModifier
                && std::find(std::begin(plainKeys), std::end(plainKeys), key->key()) != std::end(plainKeys));
        // These are combinations that the plain keys miss, mostly with Ctrl, asked by meaning
        // because the keys differ between platforms.
        for (QKeySequence::StandardKey standard :
             {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll, QKeySequence::Undo,
              QKeySequence::Redo, QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
              QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument, QKeySequence::MoveToNextWord,
              QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
              QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord})
            handled = handled || key->matches(standard);
        if (handled) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Input methods, and dead keys where the system composes them this way.
void TRichEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    // The committed text goes in before the new preedit is stored, as one event can carry both:
    // the end of one composition and the beginning of the next.
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0 && !hasSelection()) {
            // The replaced range is given relative to the caret and held within its line. With the
            // caret at column 5, a start of -3 and a length of 3 select columns 2 to 5, which
            // replaceSelection() then overwrites. An existing selection takes precedence over this
            // range.
            const int from = qBound(0, m_caret.column + event->replacementStart(), m_lines.Length(m_caret.line));
            const int to = qBound(from, from + event->replacementLength(), m_lines.Length(m_caret.line));
            m_anchor = {m_caret.line, from};
            m_caret = {m_caret.line, to};
        }
        replaceSelection(event->commitString());
    }
    // The preedit is kept apart from m_lines, so it is no part of the text until it is committed.
    // An event without one clears it, which is how a cancelled composition disappears.
    m_preedit = event->preeditString();
    // The cursor stands after the preedit unless an attribute places it elsewhere.
    m_preeditCursor = int(m_preedit.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_preeditCursor = attribute.start;
    }
    viewport()->update();
    updateMicroFocus();
    event->accept();
}

// Positions are columns in the caret's line, because that line alone is given as the surrounding
// text. The two must stay in step, or an input method would replace the wrong characters.
QVariant TRichEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return !m_readOnly;
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImFont: return font();
    case Qt::ImCursorRectangle:
        // Asked at every caret move: no offsets, which cost a walk over
        // the lines after an edit.
        return rectAt(m_caret).translated(viewport()->pos());
    case Qt::ImCursorPosition: return m_caret.column;
    // An anchor on another line has no column in the surrounding text, so the caret's own is
    // given, which reads as no selection.
    case Qt::ImAnchorPosition: return m_anchor.line == m_caret.line ? m_anchor.column : m_caret.column;
    case Qt::ImSurroundingText: return lineText(int(m_caret.line));
    case Qt::ImCurrentSelection: return selectedText();
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// The mouse

void TRichEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    m_goalX = -1;
    // The third press must come within the double-click time that mouseDoubleClickEvent() started,
    // and near the same spot; otherwise it is an ordinary click.
    if (m_tripleClick.isActive()
        && (at - m_tripleClickAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
        // A third click takes the whole line.
        m_tripleClick.stop();
        const Pos clicked = posAt(at);
        m_anchor = {clicked.line, 0};
        moveTo({clicked.line, m_lines.Length(clicked.line)}, true);
        offerSelection();
        // Leaving before m_selectingByMouse is set keeps a small movement of the held button from
        // shrinking the line's selection.
        return;
    }
    // With Shift the anchor stays, so the click extends the selection; without it both ends go to
    // the click, and a drag selects from there.
    moveTo(posAt(at), event->modifiers().testFlag(Qt::ShiftModifier));
    m_selectingByMouse = true;
}

void TRichEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selectingByMouse && event->buttons().testFlag(Qt::LeftButton))
        moveTo(posAt(event->position().toPoint()), true);
}

void TRichEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The selection is offered once, when the drag ends, and not at every mouse move.
    if (event->button() == Qt::LeftButton && m_selectingByMouse) {
        m_selectingByMouse = false;
        offerSelection();
    }
}

void TRichEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tripleClickAt = event->position().toPoint();
    m_tripleClick.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    selectWordAt(posAt(m_tripleClickAt));
    offerSelection();
}

// Selects the stretch between the word boundaries around a position: in "one two", column 5 gives
// columns 4 to 7. A run of spaces lies between boundaries too and can be selected the same way.
void TRichEdit::selectWordAt(Pos at)
{
    const QString text = m_lines.Text(at.line).toString();
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at.column);
    qsizetype start = words.isAtBoundary() ? at.column : words.toPreviousBoundary();
    // Looking for the start may have moved the finder, so it is set back before the end is sought.
    words.setPosition(at.column);
    qsizetype end = words.toNextBoundary();
    if (start < 0)
        start = 0;
    // The finder answers -1 when there is no further boundary, as at the end of the line or in an
    // empty one.
    if (end < 0)
        end = text.size();
    m_anchor = {at.line, int(start)};
    moveTo({at.line, int(end)}, true);
}

// The context menu

QMenu *TRichEdit::createStandardContextMenu()
{
    auto *menu = new QMenu(this);
    const auto add = [this, menu](const char *text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        // Looked up in the context of Qt's own text boxes, so the captions come from Qt's
        // translations.
        QString caption = QCoreApplication::translate("QWidgetTextControl", text);
        const QKeySequence shortcut(key);
        // The part after the tab is shown as the shortcut. UnknownKey gives an empty sequence, so
        // Delete is shown without one.
        if (!shortcut.isEmpty())
            caption += u'\t' + shortcut.toString(QKeySequence::NativeText);
        QAction *action = menu->addAction(caption, this, slot);
        action->setEnabled(enabled);
    };
    const bool selected = hasSelection();
    if (!m_readOnly) {
        add("&Undo", QKeySequence::Undo, isUndoAvailable(), &TRichEdit::undo);
        add("&Redo", QKeySequence::Redo, isRedoAvailable(), &TRichEdit::redo);
        menu->addSeparator();
        add("Cu&t", QKeySequence::Cut, selected, &TRichEdit::cut);
    }
    add("&Copy", QKeySequence::Copy, selected, &TRichEdit::copy);
    if (!m_readOnly) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        add("&Paste", QKeySequence::Paste, data && data->hasText(), &TRichEdit::paste);
        add("Delete", QKeySequence::UnknownKey, selected, [this] { replaceSelection(u""); });
    }
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, m_lines.CharacterCount() > 0, &TRichEdit::selectAll);
    return menu;
}

void TRichEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // exec() returns when the menu is closed, and the menu is then deleted here instead of piling
    // up as a child of the box.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->exec(event->globalPos());
}
