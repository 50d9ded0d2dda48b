// SPDX-License-Identifier: GPL-3.0-or-later
#include "RichEdit.h"

#include "RichEditAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// As a plain-text box's document margin.
constexpr int Margin = 4;

} // namespace

TRichEdit::TRichEdit(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // Done before anything else, so that the accessible interface can be found for the box as soon
    // as a screen reader asks for it.
    InstallRichEditAccessible();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent() draws only text and caret and never clears the background, so Qt must fill it
    // with the palette's Base colour before each paint.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The vertical bar counts lines, not pixels, so a step of 1 is one line. The horizontal bar
    // has no range because layout() wraps lines to the viewport's width.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, 0);
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::append(QStringView text, const QColor &colour, std::optional<qint64> key)
{
    // Taken before the append, since the old end is where the new text begins: after "abc" it is
    // 3, and the insertion told later starts with the line break. A blank box has no text to break
    // from, so it starts at 0. Without a screen reader the count is not worth its cost.
    const qsizetype from = QAccessible::isActive() && !m_lines.IsBlank() ? m_lines.CharacterCount() : 0;
    m_lines.Append(text, colour, key.value_or(TTextLines::NoKey));
    noteAppended(from);
}

void TRichEdit::append(QUtf8StringView text, const QColor &colour, std::optional<qint64> key)
{
    const qsizetype from = QAccessible::isActive() && !m_lines.IsBlank() ? m_lines.CharacterCount() : 0;
    m_lines.Append(text, colour, key.value_or(TTextLines::NoKey));
    noteAppended(from);
}

// Appending tells no one line by line: the view catches up once the
// caller's work is done, and a screen reader hears of the lines in one go.
void TRichEdit::noteAppended(qsizetype from)
{
    // Undoing typing would now mix with the program's lines.
    m_undo.clear();
    m_redo.clear();
    // Scheduled, not computed here, so that a long run of appends costs one calculation instead of
    // one per line.
    scheduleScrollRange();
    viewport()->update();
    emit textChanged();
    // The first start is kept while an announcement waits: flushAccessibleAppend() reads from
    // there to the end of the text, which takes in later appends too.
    if (!QAccessible::isActive() || m_accessibleAppendFrom >= 0)
        return;
    m_accessibleAppendFrom = from;
    QMetaObject::invokeMethod(this, &TRichEdit::flushAccessibleAppend, Qt::QueuedConnection);
}

// Runs from the event queue, or earlier when an edit is about to change the text. -1 means that
// nothing waits, so the queued call that comes after an early flush does nothing.
void TRichEdit::flushAccessibleAppend()
{
    if (m_accessibleAppendFrom < 0)
        return;
    const qsizetype from = m_accessibleAppendFrom;
    // Reset before the event goes out, so that an append made while it is handled schedules an
    // announcement of its own.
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
    // Waiting lines must be announced while they are still there; after Clear() the stored start
    // would point into other text.
    flushAccessibleAppend();
    // The old text is read before it is cleared, and only for a screen reader, as it copies every
    // line.
    const QString removed = QAccessible::isActive() ? toPlainText() : QString();
    m_lines.Clear();
    if (!text.isEmpty())
        m_lines.Append(QStringView(text), QColor());
    // The old caret may lie on a line that is gone. It has to be valid before textEdited(), which
    // lays out the caret's line.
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

std::optional<qint64> TRichEdit::lineKey(int line) const
{
    // NoKey stands for "no key" inside the line store, so a line appended with that very value
    // reads back as having none.
    if (m_lines.IsBlank() || line < 0 || line >= m_lines.Count() || m_lines.Key(line) == TTextLines::NoKey)
        return std::nullopt;
    return m_lines.Key(line);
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
    // Forgets the x position kept for moves up and down, so that the next such move starts from
    // the new caret. moveTo() leaves it alone.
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

// A paragraph a line, so that a word processor or a mail keeps each line
// and its colour; the text is kept as it is, spaces included.
QString TRichEdit::selectedHtml() const
{
    const Pos from = selectionStart(), to = selectionEnd();
    const QFont &font = this->font();
    // A font set in pixels has a point size of -1, so its pixel size is written instead.
    const QString size = font.pointSizeF() > 0 ? QString::number(font.pointSizeF()) + u"pt"_s
                                               : QString::number(font.pixelSize()) + u"px"_s;
    QString html = u"<html><head><meta charset=\"utf-8\"></head><body style=\"font-family:'"_s
        + font.family().toHtmlEscaped() + u"'; font-size:"_s + size + u"\"><!--StartFragment-->"_s;
    for (qsizetype line = from.line; line <= to.line; ++line) {
        const QStringView whole = m_lines.Text(line);
        const int start = line == from.line ? from.column : 0;
        const int end = line == to.line ? to.column : int(whole.size());
        const QColor colour = m_lines.Colour(line);
        html += u"<p style=\"margin:0; white-space:pre-wrap"_s;
        // A line without a colour of its own names none, so that it takes the text colour of the
        // place it is pasted into.
        if (colour.isValid())
            html += u"; color:"_s + colour.name();
        html += u"\">"_s;
        // An empty paragraph would take no room where it is pasted.
        html += end > start ? whole.mid(start, end - start).toString().toHtmlEscaped() : u"<br>"_s;
        html += u"</p>"_s;
    }
    return html + u"<!--EndFragment--></body></html>"_s;
}

void TRichEdit::undo()
{
    if (m_readOnly || m_undo.empty())
        return;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    // Read before the replacement joins or drops these lines; redo() puts the colours back from
    // here.
    step.insertedColours = colours(step.from.line, step.insertedEnd.line);
    m_anchor = step.from;
    m_caret = step.insertedEnd;
    replaceSelection(step.removed, false);
    // replaceSelection() leaves the caret behind the text it put in, which is the end redo() must
    // select up to.
    step.removedEnd = m_caret;
    // Only after the replacement are there as many lines again as there were when the colours were
    // saved.
    setColours(step.from.line, step.removedColours);
    m_redo.push_back(std::move(step));
}

void TRichEdit::redo()
{
    // The mirror of undo(): selects the text that undo() put back, saves its colours and puts the
    // inserted text in its place.
    if (m_readOnly || m_redo.empty())
        return;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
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
    // `from` is the line of the first colour; colours that would fall past the last line are
    // dropped.
    for (size_t i = 0; i < colours.size() && from + qsizetype(i) < m_lines.Count(); ++i)
        m_lines.SetColour(from + qsizetype(i), colours[i]);
    viewport()->update();
}

void TRichEdit::selectAll()
{
    // The anchor is set directly and moveTo() is told to keep it, so the selection runs from the
    // start of the text to the end of the last line.
    m_anchor = Pos();
    moveTo({m_lines.Count() - 1, m_lines.Length(m_lines.Count() - 1)}, true);
    // moveTo() does not hand the selection to X11, so it is done here.
    offerSelection();
}

// As a rich-text box copies: the lines with their colours, and the plain
// text for whatever takes only that.
void TRichEdit::copy()
{
    if (!hasSelection())
        return;
    auto *data = new QMimeData;
    data->setText(selectedText());
    data->setHtml(selectedHtml());
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void TRichEdit::cut()
{
    if (m_readOnly || !hasSelection())
        return;
    // Copying comes first, as the replacement empties the selection that copy() reads.
    copy();
    replaceSelection(u"");
}

void TRichEdit::paste()
{
    if (m_readOnly)
        return;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Empty text must not get through: replaceSelection() would take it as a request to delete the
    // selection.
    if (data && data->hasText() && !data->text().isEmpty())
        replaceSelection(data->text());
}

void TRichEdit::insertPlainText(const QString &text)
{
    replaceSelection(text);
}

void TRichEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // A read-only box takes no composed text, so the input method is switched off along with
    // editing.
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->update();
}

// The X11 selection follows what is selected, as in any text box there.
void TRichEdit::offerSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // An empty selection offers nothing and leaves the earlier offer in place. Platforms without
    // such a selection are skipped.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// Layout

qreal TRichEdit::textWidth() const
{
    // The margin is taken off on both sides, so a viewport 200 wide leaves 192. The floor of 1
    // keeps the line width positive in a very narrow box.
    return qMax(1, viewport()->width() - 2 * Margin);
}

// Builds a new layout on each call and keeps none, so callers should stop as soon as they have
// passed the view. The result depends on the font, the viewport's width and, on the caret's line,
// the text being composed.
std::unique_ptr<QTextLayout> TRichEdit::layout(qsizetype line) const
{
    auto layout = std::make_unique<QTextLayout>(m_lines.Text(line).toString(), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // Composed text is only shown, not stored: it is laid out at the caret while m_lines stays as
    // it was.
    if (line == m_caret.line && !m_preedit.isEmpty())
        layout->setPreeditArea(m_caret.column, m_preedit);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    // Rows are stacked from 0, so a row's y is relative to the top of its line; callers add the
    // line's own position.
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(textWidth());
        row.setPosition(QPointF(0, y));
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
    // Stops once past the bottom edge, so that a line far below costs no more than a view of
    // layouts. The y returned then only tells that the line is out of view.
    for (qsizetype i = top; i < line && y <= viewport()->height(); ++i)
        y += layout(i)->boundingRect().height();
    return {Margin, int(y)};
}

TRichEdit::Pos TRichEdit::posAt(const QPoint &point) const
{
    const qsizetype count = m_lines.Count();
    // Kept to the last line, so that the code below never lays out a line past the end.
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
        if (point.y() < y + height || i == count - 1) {
            for (int r = 0; r < lines->lineCount(); ++r) {
                const QTextLine row = lines->lineAt(r);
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
    // A line out of view has an empty rectangle, which the accessible interface passes on as no
    // rectangle.
    if (origin.y() < 0 || origin.y() > viewport()->height())
        return {};
    const auto lines = layout(at.line);
    QTextLine row = lines->lineForTextPosition(at.column);
    if (!row.isValid())
        row = lines->lineAt(lines->lineCount() - 1);
    const qreal x = row.cursorToX(at.column);
    // The width runs to the next cursor position: x = 30 and 38 give 8. At the end of a line there
    // is no next character, and in right-to-left text the next position lies to the left, so the
    // width is held to at least 1.
    const qreal next = at.column < m_lines.Length(at.line) ? row.cursorToX(at.column + 1) : x + 1;
    return QRectF(origin.x() + x, origin.y() + row.y(), qMax<qreal>(1, next - x), row.height()).toAlignedRect();
}

int TRichEdit::offsetAt(const QPoint &point) const
{
    return int(offsetOf(posAt(point)));
}

void TRichEdit::ensureVisible(int offset)
{
    // Lends m_caret to ensureCaretVisible() and puts it back. As moveTo() is not used, no caret
    // signal goes out and the selection stays as it was.
    const Pos keep = m_caret;
    m_caret = posOf(offset);
    ensureCaretVisible();
    m_caret = keep;
}

void TRichEdit::scheduleScrollRange()
{
    // One queued call serves all requests made before it runs. Painting and caret moves do not
    // wait for it: they call updateScrollRange() themselves when the flag is set.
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
    // setValue() is limited by the bar's range, so with an outdated range the view could stop
    // short of the caret.
    if (m_scrollRangePending)
        updateScrollRange();
    QScrollBar *bar = verticalScrollBar();
    // A caret above the view makes its line the first one shown.
    if (m_caret.line < bar->value()) {
        bar->setValue(int(m_caret.line));
        return;
    }
    // The caret's line whole at the bottom: walk back while lines fit.
    qreal y = 2 * Margin + layout(m_caret.line)->boundingRect().height();
    qsizetype top = m_caret.line;
    // Looks for the highest first line that still leaves the caret's line whole in view. If the
    // walk gets back to the present first line, the caret is in view already and nothing scrolls.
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
    // Has to come before the bar's value is read, as a new range can change that value.
    if (m_scrollRangePending)
        updateScrollRange();
    QPainter painter(viewport());
    const QPalette &palette = this->palette();
    const Pos from = selectionStart(), to = selectionEnd();
    const bool caret = m_caretOn && hasFocus() && !m_readOnly;
    qreal y = Margin;
    // Starts at the first shown line and ends at the bottom edge, so painting costs the same for
    // ten lines as for a million.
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
        // While text is being composed, the caret stands inside it, at its own offset past the
        // caret's column.
        if (caret && i == m_caret.line)
            lines->drawCursor(&painter, QPointF(Margin, y),
                              m_caret.column + (m_preedit.isEmpty() ? 0 : m_preeditCursor));
        y += lines->boundingRect().height();
    }
}

void TRichEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width wraps lines differently and a new height holds a different number of them, so
    // the last possible first line changes.
    scheduleScrollRange();
}

void TRichEdit::scrollContentsBy(int, int)
{
    // The distances are in lines of varying height, so the pixels cannot simply be shifted; the
    // view is painted anew.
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
    // The flash time covers one showing and one hiding, hence the half: 1000 ms toggles every 500.
    // At 0 or below the timer stays off and the caret remains shown.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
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
        // Stopped at its first tick, as the timer measures a single span and does not repeat.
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

bool TRichEdit::focusNextPrevChild(bool next)
{
    // Tab types a tab unless the box passes it on.
    if (!m_tabChangesFocus && !m_readOnly)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Scrolls to the caret and restarts its blinking even when nothing moves; signals and accessible
// events go out only if the caret or the anchor changed.
void TRichEdit::moveTo(Pos to, bool keepAnchor)
{
    const Pos caret = m_caret, anchor = m_anchor;
    m_caret = to;
    if (!keepAnchor)
        m_anchor = to;
    ensureCaretVisible();
    restartBlink();
    updateMicroFocus();
    if (m_caret == caret && m_anchor == anchor)
        return;
    // True if there is a selection now or was one before, so that losing it counts as well. The
    // signal below needs `this->` because this variable hides its name.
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

// Editing

void TRichEdit::replaceSelection(QStringView text, bool undoable)
{
    // A waiting append is announced first, since its start offset fits the text only as it is
    // before this edit.
    flushAccessibleAppend();
    const Pos from = selectionStart(), to = selectionEnd();
    if (from == to && text.isEmpty())
        return;
    // Text and colours are read before Replace() takes them away. undo() and redo() pass false
    // because they keep the colours in their own step.
    const QString removed = textBetween(from, to);
    std::vector<QColor> removedColours = undoable ? colours(from.line, to.line) : std::vector<QColor>();
    // Offsets cost a walk over the lines after an edit; only a screen reader
    // needs them here.
    const bool told = QAccessible::isActive();
    const qsizetype at = told ? offsetOf(from) : 0;
    const auto [line, column] = m_lines.Replace(from.line, from.column, to.line, to.column, text);
    m_caret = m_anchor = Pos{line, column};
    m_goalX = -1;
    if (undoable) {
        m_redo.clear();
        // Letters typed one after another undo together.
        const bool typed = removed.isEmpty() && text.size() <= 2 && text != u"\n";
        // Joins the last step only if that step removed nothing, ended just where this edit starts
        // and holds no line break. Typing "a", "b", "c" makes one step "abc"; moving the caret in
        // between starts another. Two units are let through for characters made of a surrogate
        // pair.
        if (typed && !m_undo.empty() && m_undo.back().removed.isEmpty() && m_undo.back().insertedEnd == from
            && !m_undo.back().inserted.contains(u'\n')) {
            m_undo.back().inserted += text;
            m_undo.back().insertedEnd = m_caret;
        } else {
            // The colours of the inserted lines stay empty here; undo() fills them in before it
            // takes the lines out.
            m_undo.push_back(Step{from, to, m_caret, removed, text.toString(), std::move(removedColours), {}});
        }
    }
    textEdited(at, told ? removed : QString(), told ? text.toString() : QString());
}

// Call it once the lines are changed and the caret is set. The scroll range is computed at once,
// because scrolling to the caret depends on it, and the signals come last, when the view is up to
// date.
void TRichEdit::textEdited(qsizetype at, const QString &removed, const QString &inserted)
{
    m_preedit.clear();
    updateScrollRange();
    ensureCaretVisible();
    restartBlink();
    updateMicroFocus();
    emit textChanged();
    emit cursorPositionChanged();
    if (!QAccessible::isActive())
        return;
    // The removal is told before the insertion, both at the same offset. Replacing "abc" at 5 with
    // "de" tells of 3 characters gone at 5, then 2 new ones at 5, then the caret at 7.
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
