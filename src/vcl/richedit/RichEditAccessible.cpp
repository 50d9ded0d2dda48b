// SPDX-License-Identifier: GPL-3.0-or-later
#include "RichEditAccessible.h"

#include "RichEdit.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace {

// The text interface answers from the lines, never from the whole text: a
// screen reader asks for a line at a time, and the whole text of a million
// names is tens of megabytes. The box's value is the caret's line, what the
// reader says as the caret moves.
class TRichEditAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface
{
public:
    explicit TRichEditAccessible(TRichEdit *edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
    }

    // The caller gets a bare void pointer, so each cast must pick the matching base itself: the
    // bases lie at different addresses within the object.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return edit()->lineText(edit()->cursorLine());
        return QAccessibleWidget::text(type);
    }

    // Selection and caret

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // The box has one selection at most, so any index but 0 gets the empty range 0 to 0.
        if (selectionIndex != 0 || selectionCount() == 0)
            return;
        *startOffset = qMin(edit()->cursorPosition(), edit()->anchorPosition());
        *endOffset = qMax(edit()->cursorPosition(), edit()->anchorPosition());
    }
    int selectionCount() const override { return edit()->cursorPosition() != edit()->anchorPosition() ? 1 : 0; }
    // With only one selection to hold, adding one replaces the one there is.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // Setting the caret where it already stands, without keeping the anchor, drops the selection
    // and leaves the caret in place.
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->setCursorPosition(edit()->cursorPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        // The first call puts both ends at the start, the second moves the caret alone. The caret
        // thus ends at endOffset, even when that lies before startOffset.
        edit()->setCursorPosition(startOffset);
        edit()->setCursorPosition(endOffset, true);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    // The text

    QString text(int startOffset, int endOffset) const override { return lines().Slice(startOffset, endOffset); }
    int characterCount() const override { return int(lines().CharacterCount()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override
    {
        return answer(range(clamped(offset), type), startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        // The character just before this unit lies in the unit wanted. In "ab\ncd" the line around
        // offset 4 is 3 to 5; offset 2 is the break that belongs to the first line, so the answer
        // is 0 to 2, "ab". A unit that starts at 0 has none before it.
        const auto [start, end] = range(clamped(offset), type);
        if (start == 0)
            return answer({-1, -1}, startOffset, endOffset);
        return answer(range(start - 1, type), startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        const auto [start, end] = range(clamped(offset), type);
        // A line's range leaves out the line break after it.
        const int next = (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) ? end + 1 : end;
        // In "ab\ncd" the line after offset 0 starts at 3, while after the last line next is 6,
        // past the count of 5, so there is none. The second test ends words and characters at the
        // end of the text, yet lets an empty last line through: in "ab\n" next is 3, the count,
        // but end is 2.
        if (next > characterCount() || (next == characterCount() && next == end))
            return answer({-1, -1}, startOffset, endOffset);
        return answer(range(next, type), startOffset, endOffset);
    }

    QRect characterRect(int offset) const override
    {
        const QRect rect = edit()->characterRect(offset);
        // An empty rectangle must not be mapped, or it would come out as a real place on the
        // screen.
        if (rect.isNull())
            return {};
        return QRect(edit()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint at = edit()->viewport()->mapFromGlobal(point);
        // offsetAt() finds the nearest position for any point, so points outside the viewport are
        // turned away here.
        if (!edit()->viewport()->rect().contains(at))
            return -1;
        return edit()->offsetAt(at);
    }
    void scrollToSubstring(int startIndex, int) override { edit()->ensureVisible(startIndex); }

    // The colour of the line the offset is on, in the form Qt's own text
    // boxes give it.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        // A line has one colour, so the run is the whole line. Both offsets are set before the
        // colour is looked at, so they hold for a line without one too.
        const qsizetype line = lines().LineAt(clamped(offset));
        *startOffset = int(lines().LineStart(line));
        *endOffset = int(*startOffset + lines().Length(line));
        const QColor colour = lines().Colour(line);
        if (!colour.isValid())
            return {};
        return u"color:rgb(%1,%2,%3);"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue());
    }

    // Editing

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    // Selects the range and inserts over it as if typed, so the change can be undone and is
    // announced like any other edit. Deleting passes empty text and inserting passes an empty
    // range.
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        // Tested here because insertPlainText() also works on a read-only box.
        if (edit()->isReadOnly())
            return;
        edit()->setCursorPosition(startOffset);
        edit()->setCursorPosition(endOffset, true);
        edit()->insertPlainText(text);
    }

private:
    // The cast holds because the factory below makes this interface only for objects it is asked
    // about as TRichEdit.
    TRichEdit *edit() const { return static_cast<TRichEdit *>(widget()); }
    const TTextLines &lines() const { return edit()->lines(); }
    int clamped(int offset) const { return qBound(0, offset, characterCount()); }

    // A range of -1 to -1 means that there is no such unit: the offsets are passed on as they are,
    // with empty text.
    QString answer(std::pair<int, int> range, int *startOffset, int *endOffset) const
    {
        *startOffset = range.first;
        *endOffset = range.second;
        if (range.first < 0)
            return {};
        return lines().Slice(range.first, range.second);
    }

    // The unit around an offset: a line (a name) for lines and paragraphs,
    // a word, sentence or character found within its line.
    std::pair<int, int> range(int offset, QAccessible::TextBoundaryType type) const
    {
        const int count = characterCount();
        if (type == QAccessible::NoBoundary)
            return {0, count};
        const qsizetype line = lines().LineAt(offset);
        const int lineStart = int(lines().LineStart(line));
        const int length = lines().Length(line);
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary)
            return {lineStart, lineStart + length};
        const int column = offset - lineStart;
        // The line break is a character of its own.
        if (column >= length)
            return {offset, qMin(offset + 1, count)};
        const QString text = lines().Text(line).toString();
        if (type == QAccessible::CharBoundary) {
            // A character outside the basic plane takes two units, and both are returned together
            // when the offset is on the first. Without this the reader would get half a character.
            const int size = text[column].isHighSurrogate() && column + 1 < length ? 2 : 1;
            return {offset, offset + size};
        }
        // The finder sees this line only, so a word or sentence never runs over a line break, and
        // lineStart has to be added to what it finds.
        QTextBoundaryFinder finder(
            type == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence : QTextBoundaryFinder::Word, text);
        finder.setPosition(column);
        // A boundary at the column is itself the start. In "one two", column 5 gives 4 to 7,
        // "two", while column 3, the space, gives 3 to 4.
        qsizetype start = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
        // Set again because the search backwards may have moved the finder.
        finder.setPosition(column);
        qsizetype end = finder.toNextBoundary();
        // The finder answers -1 when it has no boundary in that direction; the line's own start or
        // end then takes its place.
        if (start < 0)
            start = 0;
        if (end < 0)
            end = length;
        return {lineStart + int(start), lineStart + int(end)};
    }
};

// Qt calls this with the class name of the object and then those of its base classes, so classes
// derived from TRichEdit are served too. A null answer leaves the object to other factories.
QAccessibleInterface *RichEditAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TRichEdit") && object->isWidgetType())
        return new TRichEditAccessible(static_cast<TRichEdit *>(object));
    return nullptr;
}

} // namespace

void InstallRichEditAccessible()
{
    // Each box calls this as it is made, but a static local is initialised once, so the factory is
    // installed a single time. The comma gives the variable a value, as installFactory() returns
    // none.
    static const bool installed = (QAccessible::installFactory(RichEditAccessible), true);
    Q_UNUSED(installed);
}
