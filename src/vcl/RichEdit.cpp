// SPDX-License-Identifier: GPL-3.0-or-later
#include "RichEdit.h"

#include "RichEditAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// As a plain-text box's document margin.
constexpr int Margin = 4;

} // namespace

TRichEdit::TRichEdit(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    InstallRichEditAccessible();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The vertical bar counts lines, not pixels: its value is the index of the first line shown.
    verticalScrollBar()->setSingleStep(1);
    // Lines wrap at the viewport's width, so there is nothing to scroll sideways.
    horizontalScrollBar()->setRange(0, 0);
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::append(QStringView text, const QColor &colour)
{
    // Where the new text will begin, taken before it is added. Counting the characters is left out
    // when no screen reader listens.
    const qsizetype from = QAccessible::isActive() && !m_lines.IsBlank() ? m_lines.CharacterCount() : 0;
    m_lines.Append(text, colour);
    noteAppended(from);
}

void TRichEdit::append(QUtf8StringView text, const QColor &colour)
{
    const qsizetype from = QAccessible::isActive() && !m_lines.IsBlank() ? m_lines.CharacterCount() : 0;
    m_lines.Append(text, colour);
    noteAppended(from);
}

// Appending tells no one line by line: the view catches up once the
// caller's work is done, and a screen reader hears of the lines in one go.
void TRichEdit::noteAppended(qsizetype from)
{
    // Undoing typing would now mix with the program's lines.
    m_undo.clear();
    m_redo.clear();
    scheduleScrollRange();
    viewport()->update();
    emit textChanged();
    // When a flush is already queued its earlier start stands, and its slice runs to the end of
    // the text, so several appends in a row become one event.
    if (!QAccessible::isActive() || m_accessibleAppendFrom >= 0)
        return;
    m_accessibleAppendFrom = from;
    QMetaObject::invokeMethod(this, &TRichEdit::flushAccessibleAppend, Qt::QueuedConnection);
}

void TRichEdit::flushAccessibleAppend()
{
    // Also called directly by setPlainText() and replaceSelection() before they change the text,
    // because the waiting offset fits only the text as it is now. The queued call then finds -1
    // and stops here.
    if (m_accessibleAppendFrom < 0)
        return;
    const qsizetype from = m_accessibleAppendFrom;
    m_accessibleAppendFrom = -1;
    if (!QAccessible::isActive())
        return;
    QAccessibleTextInsertEvent event(this, int(from), m_lines.Slice(from, m_lines.CharacterCount()));
    QAccessible::updateAccessibility(&event);
}

void TRichEdit::clear()
{
    setPlainText(QString());
}

void TRichEdit::setPlainText(const QString &text)
{
    flushAccessibleAppend();
    const QString removed = QAccessible::isActive() ? toPlainText() : QString();
    m_lines.Clear();
    // An invalid colour means none of its own: paintEvent() then uses the palette's text colour.
    if (!text.isEmpty())
        m_lines.Append(QStringView(text), QColor());
    // This has to come before textEdited(), which lays out and scrolls to the caret's line; the
    // old line may no longer exist.
    m_caret = m_anchor = Pos();
    m_goalX = -1;
    m_undo.clear();
    m_redo.clear();
    verticalScrollBar()->setValue(0);
    textEdited(0, removed, QAccessible::isActive() ? text : QString());
}

QString TRichEdit::toPlainText() const
{
    return m_lines.Slice(0, m_lines.CharacterCount());
}

int TRichEdit::lineCount() const
{
    // A blank text reports 0 lines here, while the caret and layout code still addresses its last
    // line as Count() - 1.
    return m_lines.IsBlank() ? 0 : int(m_lines.Count());
}

QString TRichEdit::lineText(int line) const
{
    return m_lines.Text(line).toString();
}

QColor TRichEdit::lineColour(int line) const
{
    return m_lines.Colour(line);
}

int TRichEdit::cursorPosition() const
{
    return int(offsetOf(m_caret));
}

int TRichEdit::anchorPosition() const
{
    return int(offsetOf(m_anchor));
}

void TRichEdit::setCursorPosition(int position, bool keepAnchor)
{
    // Forgets the horizontal place that Up and Down aim for, so the next vertical move starts from
    // the new column.
    m_goalX = -1;
    moveTo(posOf(position), keepAnchor);
}

TRichEdit::Pos TRichEdit::posOf(qsizetype offset) const
{
    offset = qBound<qsizetype>(0, offset, m_lines.CharacterCount());
    const qsizetype line = m_lines.LineAt(offset);
    return {line, int(qMin<qsizetype>(offset - m_lines.LineStart(line), m_lines.Length(line)))};
}

qsizetype TRichEdit::offsetOf(Pos pos) const
{
    return m_lines.LineStart(pos.line) + pos.column;
}

QString TRichEdit::selectedText() const
{
    return textBetween(selectionStart(), selectionEnd());
}

// From the lines themselves: offsets in the whole text would cost a walk
// over every line after an edit.
QString TRichEdit::textBetween(Pos from, Pos to) const
{
    QString text;
    for (qsizetype line = from.line; line <= to.line; ++line) {
        const QStringView whole = m_lines.Text(line);
        const int start = line == from.line ? from.column : 0;
        const int end = line == to.line ? to.column : int(whole.size());
        text += whole.mid(start, end - start);
        if (line < to.line)
            text += u'\n';
    }
    return text;
}

void TRichEdit::undo()
{
    if (m_readOnly || m_undo.empty())
        return;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    // Colours belong to lines and would be lost with the text, so those of the inserted lines are
    // kept here for redo().
    step.insertedColours = colours(step.from.line, step.insertedEnd.line);
    // Selects just what the step had put in, so that replaceSelection() swaps it for what the step
    // had taken out.
    m_anchor = step.from;
    m_caret = step.insertedEnd;
    // With true this would clear m_redo and record the undoing as a new step.
    replaceSelection(step.removed, false);
    // The caret now stands at the end of the text put back, which is where redo() has to select
    // to.
    step.removedEnd = m_caret;
    setColours(step.from.line, step.removedColours);
    m_redo.push_back(std::move(step));
}

void TRichEdit::redo()
{
    if (m_readOnly || m_redo.empty())
        return;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    // The mirror of undo(): selects the text that was put back, replaces it with the inserted text
    // and sets that text's colours again.
    step.removedColours = colours(step.from.line, step.removedEnd.line);
    m_anchor = step.from;
    m_caret = step.removedEnd;
    replaceSelection(step.inserted, false);
    step.insertedEnd = m_caret;
    setColours(step.from.line, step.insertedColours);
    m_undo.push_back(std::move(step));
}

std::vector<QColor> TRichEdit::colours(qsizetype from, qsizetype to) const
{
    std::vector<QColor> colours;
    for (qsizetype line = from; line <= to; ++line)
        colours.push_back(m_lines.Colour(line));
    return colours;
}

void TRichEdit::setColours(qsizetype from, const std::vector<QColor> &colours)
{
    // Stops at the last line, so a list longer than the remaining text does no harm.
    for (size_t i = 0; i < colours.size() && from + qsizetype(i) < m_lines.Count(); ++i)
        m_lines.SetColour(from + qsizetype(i), colours[i]);
    viewport()->update();
}

void TRichEdit::selectAll()
{
    m_anchor = Pos();
    moveTo({m_lines.Count() - 1, m_lines.Length(m_lines.Count() - 1)}, true);
    offerSelection();
}

void TRichEdit::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TRichEdit::cut()
{
    if (m_readOnly || !hasSelection())
        return;
    // The text goes to the clipboard first, since the next call takes it out.
    copy();
    replaceSelection(u"");
}

void TRichEdit::paste()
{
    if (m_readOnly)
        return;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasText() && !data->text().isEmpty())
        replaceSelection(data->text());
}

void TRichEdit::insertPlainText(const QString &text)
{
    // Works in a read-only box too: cut(), paste(), undo(), redo() and the key and input method
    // handlers test m_readOnly, replaceSelection() doesn't.
    replaceSelection(text);
}

void TRichEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->update();
}

// The X11 selection follows what is selected, as in any text box there.
void TRichEdit::offerSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // With nothing selected the earlier X11 selection is left alone and not emptied.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// Layout

qreal TRichEdit::textWidth() const
{
    // At least 1, so that rows still get a width when the viewport is narrower than its two
    // margins.
    return qMax(1, viewport()->width() - 2 * Margin);
}

std::unique_ptr<QTextLayout> TRichEdit::layout(qsizetype line) const
{
    // Built afresh on each call and not kept, so callers that walk over lines should stop as soon
    // as they have passed the viewport.
    auto layout = std::make_unique<QTextLayout>(m_lines.Text(line).toString(), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // The text being composed isn't in m_lines yet; it is only shown, at the caret in the caret's
    // line.
    if (line == m_caret.line && !m_preedit.isEmpty())
        layout->setPreeditArea(m_caret.column, m_preedit);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(textWidth());
        row.setPosition(QPointF(0, y));
        // Wrapped rows are stacked within the line, so boundingRect() of the layout gives the
        // height of the whole line.
        y += row.height();
    }
    layout->endLayout();
    return layout;
}

// Where a line's top left corner is in the viewport; y is -1 for a line
// above the first shown.
QPoint TRichEdit::lineOrigin(qsizetype line) const
{
    const qsizetype top = verticalScrollBar()->value();
    if (line < top)
        return {Margin, -1};
    qreal y = Margin;
    // The walk ends once it is below the viewport. The result then only says that the line is out
    // of view, which is how rectAt() reads it.
    for (qsizetype i = top; i < line && y <= viewport()->height(); ++i)
        y += layout(i)->boundingRect().height();
    return {Margin, int(y)};
}

TRichEdit::Pos TRichEdit::posAt(const QPoint &point) const
{
    const qsizetype count = m_lines.Count();
    // The bar's range is updated later than the lines, so its value may briefly point past the
    // last one.
    const qsizetype top = qMin<qsizetype>(verticalScrollBar()->value(), count - 1);
    // Above the view, as when a selection is dragged up: the line before,
    // which the view then scrolls to.
    if (point.y() < 0 && top > 0) {
        const auto lines = layout(top - 1);
        return {top - 1, lines->lineAt(lines->lineCount() - 1).xToCursor(point.x() - Margin)};
    }
    qreal y = Margin;
    for (qsizetype i = top; i < count; ++i) {
        const auto lines = layout(i);
        const qreal height = lines->boundingRect().height();
        // Only lower edges are compared: a point in the top margin falls to the first line shown,
        // and one below the text to the last line.
        if (point.y() < y + height || i == count - 1) {
            for (int r = 0; r < lines->lineCount(); ++r) {
                const QTextLine row = lines->lineAt(r);
                // The same rule for the wrapped rows within the line.
                if (point.y() < y + row.y() + row.height() || r == lines->lineCount() - 1)
                    return {i, row.xToCursor(point.x() - Margin)};
            }
        }
        y += height;
    }
    return {count - 1, m_lines.Length(count - 1)};
}

QRect TRichEdit::characterRect(int offset) const
{
    return rectAt(posOf(offset));
}

QRect TRichEdit::rectAt(Pos at) const
{
    const QPoint origin = lineOrigin(at.line);
    // A line out of view has an empty rectangle.
    if (origin.y() < 0 || origin.y() > viewport()->height())
        return {};
    const auto lines = layout(at.line);
    QTextLine row = lines->lineForTextPosition(at.column);
    // A column that the layout places in no row is taken to be on the last one.
    if (!row.isValid())
        row = lines->lineAt(lines->lineCount() - 1);
    const qreal x = row.cursorToX(at.column);
    // The width reaches to the next character. At the end of the line there is none, so it is 1
    // pixel; the qMax() below also covers right-to-left text, where the next place lies further
    // left.
    const qreal next = at.column < m_lines.Length(at.line) ? row.cursorToX(at.column + 1) : x + 1;
    return QRectF(origin.x() + x, origin.y() + row.y(), qMax<qreal>(1, next - x), row.height()).toAlignedRect();
}

int TRichEdit::offsetAt(const QPoint &point) const
{
    return int(offsetOf(posAt(point)));
}

void TRichEdit::ensureVisible(int offset)
{
    // The caret is lent to ensureCaretVisible() and put back, so the view scrolls while caret and
    // selection stay and no caret signal goes out.
    const Pos keep = m_caret;
    m_caret = posOf(offset);
    ensureCaretVisible();
    m_caret = keep;
}

void TRichEdit::scheduleScrollRange()
{
    // The flag stays set until updateScrollRange() runs, so a thousand appended lines cost one
    // calculation.
    if (m_scrollRangePending)
        return;
    m_scrollRangePending = true;
    QMetaObject::invokeMethod(this, &TRichEdit::updateScrollRange, Qt::QueuedConnection);
}

// The last line the view can start at: the one from which the rest fits.
void TRichEdit::updateScrollRange()
{
    m_scrollRangePending = false;
    const qsizetype count = m_lines.Count();
    qreal y = 2 * Margin;
    qsizetype top = count;
    // Counts from the end. With a viewport 100 high and ten lines of 20, y goes from 8 to 88 after
    // four lines and the fifth would make 108, so top is 6 and the page step 4. The last line is
    // taken even if it is taller than the view, which keeps top below count.
    while (top > 0) {
        const qreal height = layout(top - 1)->boundingRect().height();
        if (y + height > viewport()->height() && top < count)
            break;
        y += height;
        --top;
    }
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, int(qMin<qsizetype>(top, INT_MAX)));
    bar->setPageStep(int(qMax<qsizetype>(1, count - top)));
}

void TRichEdit::ensureCaretVisible()
{
    // The bar cuts a value down to its range, so with an old range the caret's line could be out
    // of reach.
    if (m_scrollRangePending)
        updateScrollRange();
    QScrollBar *bar = verticalScrollBar();
    if (m_caret.line < bar->value()) {
        bar->setValue(int(m_caret.line));
        return;
    }
    // The caret's line whole at the bottom: walk back while lines fit.
    qreal y = 2 * Margin + layout(m_caret.line)->boundingRect().height();
    qsizetype top = m_caret.line;
    while (top > bar->value()) {
        const qreal height = layout(top - 1)->boundingRect().height();
        if (y + height > viewport()->height())
            break;
        y += height;
        --top;
    }
    if (top > bar->value())
        bar->setValue(int(top));
}

// Painting

void TRichEdit::paintEvent(QPaintEvent *)
{
    // The first line drawn comes from the bar, so a waiting range is settled before painting
    // begins.
    if (m_scrollRangePending)
        updateScrollRange();
    QPainter painter(viewport());
    const QPalette &palette = this->palette();
    const Pos from = selectionStart(), to = selectionEnd();
    const bool caret = m_caretOn && hasFocus() && !m_readOnly;
    qreal y = Margin;
    // Lays out only the lines that are in view, however long the text is.
    for (qsizetype i = verticalScrollBar()->value(); i < m_lines.Count() && y < viewport()->height(); ++i) {
        const auto lines = layout(i);
        QList<QTextLayout::FormatRange> selection;
        if (hasSelection() && i >= from.line && i <= to.line) {
            QTextLayout::FormatRange range;
            range.start = i == from.line ? from.column : 0;
            range.length = (i == to.line ? to.column : m_lines.Length(i)) - range.start;
            range.format.setBackground(palette.brush(QPalette::Highlight));
            range.format.setForeground(palette.brush(QPalette::HighlightedText));
            selection << range;
        }
        const QColor colour = m_lines.Colour(i);
        painter.setPen(colour.isValid() ? colour : palette.color(QPalette::Text));
        lines->draw(&painter, QPointF(Margin, y), selection);
        // The layout counts the composed text as part of the line, so the caret goes on by its
        // place within it.
        if (caret && i == m_caret.line)
            lines->drawCursor(&painter, QPointF(Margin, y),
                              m_caret.column + (m_preedit.isEmpty() ? 0 : m_preeditCursor));
        y += lines->boundingRect().height();
    }
}

void TRichEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width wraps the lines anew and a new height holds more or fewer of them; both change
    // the last line the view can start at.
    scheduleScrollRange();
}

void TRichEdit::scrollContentsBy(int, int)
{
    // The bar moves by lines of differing height, so the view is redrawn whole and not shifted by
    // pixels.
    viewport()->update();
}

void TRichEdit::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        scheduleScrollRange();
        viewport()->update();
    }
}

// The caret

void TRichEdit::restartBlink()
{
    m_caretOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers on and off together: 1000 ms toggles the caret every 500. With 0 or
    // less it stays lit and no timer runs.
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
    viewport()->update();
}

void TRichEdit::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_caretOn = !m_caretOn;
        viewport()->update();
    } else if (event->timerId() == m_tripleClick.timerId()) {
        // Stopped at its first tick, so it only marks the time in which a third click counts.
        m_tripleClick.stop();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TRichEdit::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
}

void TRichEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    m_caretOn = false;
    viewport()->update();
}

// Returning false leaves the Tab key to keyPressEvent(), where handleEdit() inserts it. In a
// read-only box Tab moves the focus.
bool TRichEdit::focusNextPrevChild(bool next)
{
    // Tab types a tab unless the box passes it on.
    if (!m_tabChangesFocus && !m_readOnly)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void TRichEdit::moveTo(Pos to, bool keepAnchor)
{
    const Pos caret = m_caret, anchor = m_anchor;
    m_caret = to;
    if (!keepAnchor)
        m_anchor = to;
    // These steps run even if neither end has moved since the call began, so a key at the edge of
    // the text still brings the caret into view and lights it; only the signals are held back.
    ensureCaretVisible();
    restartBlink();
    updateMicroFocus();
    if (m_caret == caret && m_anchor == anchor)
        return;
    // True when there is a selection now or was one before, so moving a bare caret reports only
    // the caret.
    const bool selectionChanged = hasSelection() || !(caret == anchor);
    emit cursorPositionChanged();
    if (selectionChanged)
        emit this->selectionChanged();
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent moved(this, cursorPosition());
    QAccessible::updateAccessibility(&moved);
    if (selectionChanged) {
        QAccessibleTextSelectionEvent selected(this, int(offsetOf(selectionStart())), int(offsetOf(selectionEnd())));
        selected.setCursorPosition(cursorPosition());
        QAccessible::updateAccessibility(&selected);
    }
}

TRichEdit::Pos TRichEdit::moved(Pos from, Move move)
{
    const qsizetype last = m_lines.Count() - 1;
    const int length = m_lines.Length(from.line);
    switch (move) {
    case Move::Left:
    case Move::WordLeft:
        // Within a line the layout finds the next place to the left, so a character of several
        // code units is passed in one step. At column 0 the caret goes to the end of the line
        // before, and at the very start it stays.
        if (from.column > 0)
            return {from.line,
                    layout(from.line)->previousCursorPosition(
                        from.column, move == Move::Left ? QTextLayout::SkipCharacters : QTextLayout::SkipWords)};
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
        if (!row.isValid())
            row = lines->lineAt(lines->lineCount() - 1);
        // Set by the first vertical step and kept by those that follow, so that the caret passes a
        // short line and returns to its old place in a longer one. Other moves and edits set it
        // back to -1.
        if (m_goalX < 0)
            m_goalX = row.cursorToX(from.column);
        if (move == Move::Down) {
            // Up and Down go by wrapped rows: first to the next row of the same line, then to the
            // first row of the line after it.
            if (row.lineNumber() + 1 < lines->lineCount())
                return {from.line, lines->lineAt(row.lineNumber() + 1).xToCursor(m_goalX)};
            // Down on the last row of the text goes to its end, as Up on the first row goes to its
            // start.
            if (from.line == last)
                return {from.line, length};
            return {from.line + 1, layout(from.line + 1)->lineAt(0).xToCursor(m_goalX)};
        }
        if (row.lineNumber() > 0)
            return {from.line, lines->lineAt(row.lineNumber() - 1).xToCursor(m_goalX)};
        if (from.line == 0)
            return {0, 0};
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
        int end = row.textStart() + row.textLength();
        // A wrapped row ends before the space it wrapped at.
        if (row.lineNumber() + 1 < lines->lineCount() && end > row.textStart())
            --end;
        return {from.line, end};
    }
    case Move::PageUp:
    case Move::PageDown: {
        // One row less than fits, so that a row stays in sight: a height of 200 with a spacing of
        // 20 gives 9. The inner qMax() prevents a division by zero, the outer one makes the caret
        // move at least one row.
        const int rows = qMax(1, viewport()->height() / qMax(1, fontMetrics().lineSpacing()) - 1);
        Pos to = from;
        // Made of single Up or Down steps, which share m_goalX and stop at either end of the text.
        for (int i = 0; i < rows; ++i)
            to = moved(to, move == Move::PageUp ? Move::Up : Move::Down);
        return to;
    }
    case Move::Start: return {0, 0};
    case Move::End: return {last, m_lines.Length(last)};
    case Move::ParagraphUp:
        // Goes to the start of the caret's own line first and only from there to the start of the
        // one before. ParagraphDown does the same with line ends.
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
    for (const Binding &binding : bindings) {
        // The first match counts, and a paragraph move found above goes before the whole table.
        if (!found && event->matches(binding.key))
            found = binding;
    }
    if (!found)
        return false;
    const bool vertical = found->move == Move::Up || found->move == Move::Down || found->move == Move::PageUp
        || found->move == Move::PageDown;
    // Up, Down and the page keys keep the horizontal place they aim for; any other move drops it.
    if (!vertical)
        m_goalX = -1;
    Pos to;
    // Left and Right without Shift end a selection at its side.
    if (!found->select && hasSelection() && (found->move == Move::Left || found->move == Move::Right))
        to = found->move == Move::Left ? selectionStart() : selectionEnd();
    else
        to = moved(m_caret, found->move);
    // Taken before moveTo() changes the caret, and in lines, the unit of the bar. Rows within one
    // wrapped line therefore count as 0.
    const qsizetype rowsMoved = to.line - m_caret.line;
    moveTo(to, found->select);
    if (found->move == Move::PageUp || found->move == Move::PageDown) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(int(bar->value() + rowsMoved));
        // The bar has just been moved on its own and may have left the caret out of view.
        ensureCaretVisible();
    }
    if (found->select)
        offerSelection();
    return true;
}

// Editing

bool TRichEdit::handleEdit(QKeyEvent *event)
{
    // Cut and paste count as handled in a read-only box too; cut() and paste() themselves then
    // change nothing.
    if (event == QKeySequence::Cut) {
        cut();
        return true;
    }
    if (event == QKeySequence::Paste) {
        paste();
        return true;
    }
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
    // Without a selection this selects from the caret to where the move would lead and removes
    // that. At either end of the text the move leads nowhere, and replaceSelection() has nothing
    // to do.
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
            if (m_caret.column > 1 && text[m_caret.column - 1].isLowSurrogate()
                && text[m_caret.column - 2].isHighSurrogate())
                back = 2;
            m_anchor = {m_caret.line, m_caret.column - back};
            replaceSelection(u"");
        } else {
            // Removes the selection, or at column 0 the line break before the caret, which joins
            // the line to the one above.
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
    // A tab isn't printable and so is named on its own; Return and Enter were taken as line breaks
    // above.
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
        // Keys that nothing here takes go to the base class, and the event isn't accepted on this
        // path.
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
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        const bool typed = !key->text().isEmpty() && key->text().front().isPrint()
            && (modifiers & (Qt::ControlModifier | Qt::AltModifier)) != Qt::ControlModifier;
        static const Qt::Key plainKeys[]
            = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,        Qt::Key_Down,   Qt::Key_Home,   Qt::Key_End,
               Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter};
        bool handled = typed
            || (modifiers == Qt::NoModifier
                && std::find(std::begin(plainKeys), std::end(plainKeys), key->key()) != std::end(plainKeys));
        for (QKeySequence::StandardKey standard :
             {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll, QKeySequence::Undo,
              QKeySequence::Redo, QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
              QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument, QKeySequence::MoveToNextWord,
              QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
              QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord})
            handled = handled || key->matches(standard);
        if (handled) {
            // Accepting makes Qt deliver the key to the box as an ordinary key press and not fire
            // a shortcut.
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Typing, pasting, deleting, input methods, undo() and redo() all change the text here. The
// stretch between anchor and caret is replaced, and the caret ends up behind the new text with
// nothing selected.
void TRichEdit::replaceSelection(QStringView text, bool undoable)
{
    // Lines appended earlier are reported first, while their offsets still fit the text.
    flushAccessibleAppend();
    const Pos from = selectionStart(), to = selectionEnd();
    if (from == to && text.isEmpty())
        return;
    const QString removed = textBetween(from, to);
    // Whole lines are covered, even if the selection takes only part of them. undo() and redo()
    // keep the colours themselves and pass false.
    std::vector<QColor> removedColours = undoable ? colours(from.line, to.line) : std::vector<QColor>();
    // Offsets cost a walk over the lines after an edit; only a screen reader
    // needs them here.
    const bool told = QAccessible::isActive();
    // Has to be worked out before Replace() changes the lines.
    const qsizetype at = told ? offsetOf(from) : 0;
    const auto [line, column] = m_lines.Replace(from.line, from.column, to.line, to.column, text);
    m_caret = m_anchor = Pos{line, column};
    m_goalX = -1;
    if (undoable) {
        // The steps in m_redo hold positions in the text as it was before this edit.
        m_redo.clear();
        // Letters typed one after another undo together.
        const bool typed = removed.isEmpty() && text.size() <= 2 && text != u"\n";
        // A letter joins the last step if that one removed nothing, holds no line break and ends
        // where this one begins. Typing a, b and c at column 0 gives one step "abc" ending at
        // column 3; moving the caret or deleting in between starts a new one. Two code units are
        // allowed for a character beyond the first plane.
        if (typed && !m_undo.empty() && m_undo.back().removed.isEmpty() && m_undo.back().insertedEnd == from
            && !m_undo.back().inserted.contains(u'\n')) {
            m_undo.back().inserted += text;
            m_undo.back().insertedEnd = m_caret;
        } else {
            m_undo.push_back(Step{from, to, m_caret, removed, text.toString(), std::move(removedColours), {}});
        }
    }
    textEdited(at, told ? removed : QString(), told ? text.toString() : QString());
}

void TRichEdit::textEdited(qsizetype at, const QString &removed, const QString &inserted)
{
    // The edit has taken the place of any composed text, which would otherwise still be drawn at
    // the new caret.
    m_preedit.clear();
    // Done at once and not scheduled, because scrolling to the caret needs the new range.
    updateScrollRange();
    ensureCaretVisible();
    restartBlink();
    updateMicroFocus();
    emit textChanged();
    emit cursorPositionChanged();
    if (!QAccessible::isActive())
        return;
    // Removal is reported before insertion, since both are given at the same offset and the second
    // holds only once the first is done.
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, int(at), removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(this, int(at), inserted);
        QAccessible::updateAccessibility(&event);
    }
    QAccessibleTextCursorEvent moved(this, cursorPosition());
    QAccessible::updateAccessibility(&moved);
}

// Input methods, and dead keys where the system composes them this way.
void TRichEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // The range is counted from the caret and held within its line: with the caret at column
        // 5, a start of -2 and a length of 2 select columns 3 to 5. An existing selection is
        // replaced instead.
        if (event->replacementLength() > 0 && !hasSelection()) {
            const int from = qBound(0, m_caret.column + event->replacementStart(), m_lines.Length(m_caret.line));
            const int to = qBound(from, from + event->replacementLength(), m_lines.Length(m_caret.line));
            m_anchor = {m_caret.line, from};
            m_caret = {m_caret.line, to};
        }
        // Comes before the composed text is stored below, because textEdited() clears m_preedit.
        replaceSelection(event->commitString());
    }
    m_preedit = event->preeditString();
    // The caret stands behind the composed text unless the input method names another place.
    m_preeditCursor = int(m_preedit.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_preeditCursor = attribute.start;
    }
    viewport()->update();
    updateMicroFocus();
    event->accept();
}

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
    // Positions here count within the caret's line, the text given as surrounding; an anchor in
    // another line has none, so the caret's column is given.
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
    // The third press comes as an ordinary one. It is known by the timer that the double click
    // started and by its nearness to that click.
    if (m_tripleClick.isActive()
        && (at - m_tripleClickAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
        // A third click takes the whole line.
        m_tripleClick.stop();
        const Pos clicked = posAt(at);
        // This branch returns without setting m_selectingByMouse, so a small movement before the
        // release doesn't shrink the selected line.
        m_anchor = {clicked.line, 0};
        moveTo({clicked.line, m_lines.Length(clicked.line)}, true);
        offerSelection();
        return;
    }
    moveTo(posAt(at), event->modifiers().testFlag(Qt::ShiftModifier));
    m_selectingByMouse = true;
}

void TRichEdit::mouseMoveEvent(QMouseEvent *event)
{
    // The anchor stays where the button went down. Dragging above the view gives the line before
    // the first shown, and moveTo() scrolls to it.
    if (m_selectingByMouse && event->buttons().testFlag(Qt::LeftButton))
        moveTo(posAt(event->position().toPoint()), true);
}

void TRichEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_selectingByMouse) {
        m_selectingByMouse = false;
        // Offered once at the release, not for each movement of the mouse.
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

void TRichEdit::selectWordAt(Pos at)
{
    const QString text = m_lines.Text(at.line).toString();
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at.column);
    // In "one two" a click at column 5 goes back to 4 and on to 7. At column 4 the start is
    // already a boundary and stays, so the word after it is taken and not the space before.
    qsizetype start = words.isAtBoundary() ? at.column : words.toPreviousBoundary();
    // Looking for the previous boundary has moved the finder, so it is set back before looking
    // ahead.
    words.setPosition(at.column);
    qsizetype end = words.toNextBoundary();
    if (start < 0)
        start = 0;
    // At the end of the text there is no next boundary and the finder gives -1.
    if (end < 0)
        end = text.size();
    m_anchor = {at.line, int(start)};
    moveTo({at.line, int(end)}, true);
}

// The context menu

QMenu *TRichEdit::createStandardContextMenu()
{
    // The box is the parent, but the caller should delete the menu when done, as
    // contextMenuEvent() does; otherwise it lives as long as the box.
    auto *menu = new QMenu(this);
    const auto add = [this, menu](const char *text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        // The captions are looked up among the translations of Qt's own text boxes.
        QString caption = QCoreApplication::translate("QWidgetTextControl", text);
        const QKeySequence shortcut(key);
        // A menu shows what follows the tab as the shortcut, in a column of its own. Delete is
        // given UnknownKey and so shows none.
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
    // exec() returns only when the menu has closed, so it can be deleted at the end of the scope.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->exec(event->globalPos());
}
