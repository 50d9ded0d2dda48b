// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextLines.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QTextLayout;

// A box of coloured lines, one paragraph each, that keeps no text document:
// a document costs microseconds a paragraph, and the overview lists a
// million names. It lays out and paints only the lines in view, wraps them
// at its width, scrolls a line at a time (the vertical scroll bar's value is
// the first line shown) and edits as a plain-text box does.
// A screen reader gets its text line by line (see RichEditAccessible.cpp).
class TRichEdit : public QAbstractScrollArea
{
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool tabChangesFocus READ tabChangesFocus WRITE setTabChangesFocus)

public:
    explicit TRichEdit(QWidget *parent = nullptr);
    ~TRichEdit() override;

    // A line of `colour` (invalid: the palette's text colour) after the
    // last; line breaks in `text` make more lines of the same colour. `key`
    // tells what the line was made from (see lineKey()).
    void append(QStringView text, const QColor &colour = QColor(), std::optional<qint64> key = {});
    void append(QUtf8StringView text, const QColor &colour = QColor(), std::optional<qint64> key = {});
    void clear();
    void setPlainText(const QString &text);
    QString toPlainText() const;

    // 0 when the box has no text and no line was appended.
    int lineCount() const;
    QString lineText(int line) const;
    QColor lineColour(int line) const;
    // The key the line was appended with, while its text is as appended:
    // editing a line's text, or typing or pasting lines, leaves them none.
    // A line keeps its key as lines are added or removed around it.
    std::optional<qint64> lineKey(int line) const;

    // The caret and the selection's other end, as offsets in toPlainText().
    int cursorPosition() const;
    int cursorLine() const { return int(m_caret.line); }
    int anchorPosition() const;
    void setCursorPosition(int position, bool keepAnchor = false);
    QString selectedText() const;
    // The selection as HTML, each line a paragraph in its colour, as the
    // clipboard gets it beside the plain text.
    QString selectedHtml() const;
    void selectAll();
    // What the user typed, pasted or deleted since the text was last set,
    // cleared or appended to; typing in a row undoes as one.
    void undo();
    void redo();
    bool isUndoAvailable() const { return !m_undo.empty(); }
    bool isRedoAvailable() const { return !m_redo.empty(); }
    void copy();
    void cut();
    void paste();
    // As if typed: replaces the selection.
    void insertPlainText(const QString &text);

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    bool tabChangesFocus() const { return m_tabChangesFocus; }
    void setTabChangesFocus(bool on) { m_tabChangesFocus = on; }

    // Copy and select all, and cutting, pasting and deleting when editable.
    // The caller owns the menu.
    QMenu *createStandardContextMenu();

    // For the accessible interface: the caret's rectangle and the text
    // position at a point, both in viewport coordinates.
    QRect characterRect(int offset) const;
    int offsetAt(const QPoint &point) const;
    void ensureVisible(int offset);
    const TTextLines &lines() const { return m_lines; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void textChanged();
    void cursorPositionChanged();
    void selectionChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Pos
    {
        qsizetype line = 0;
        int column = 0;
        friend bool operator==(Pos a, Pos b) { return a.line == b.line && a.column == b.column; }
        friend bool operator<(Pos a, Pos b) { return a.line < b.line || (a.line == b.line && a.column < b.column); }
    };
    enum class Move {
        Left,
        Right,
        WordLeft,
        WordRight,
        Up,
        Down,
        LineStart,
        LineEnd,
        PageUp,
        PageDown,
        Start,
        End,
        ParagraphUp,
        ParagraphDown,
    };

    std::unique_ptr<QTextLayout> layout(qsizetype line) const;
    qreal textWidth() const;
    QPoint lineOrigin(qsizetype line) const; // -1 y when above the view
    Pos posAt(const QPoint &point) const;
    QRect rectAt(Pos at) const;
    Pos moved(Pos from, Move move);
    bool handleMove(QKeyEvent *event);
    bool handleEdit(QKeyEvent *event);
    void moveTo(Pos to, bool keepAnchor);
    void replaceSelection(QStringView text, bool undoable = true);
    QString textBetween(Pos from, Pos to) const;
    void removeRange(Pos from, Pos to);
    void selectWordAt(Pos at);
    Pos posOf(qsizetype offset) const;
    qsizetype offsetOf(Pos pos) const;
    Pos selectionStart() const { return qMin(m_caret, m_anchor); }
    Pos selectionEnd() const { return qMax(m_caret, m_anchor); }
    bool hasSelection() const { return !(m_caret == m_anchor); }
    void ensureCaretVisible();
    void updateScrollRange();
    void scheduleScrollRange();
    void restartBlink();
    void textEdited(qsizetype at, const QString &removed, const QString &inserted);
    void noteAppended(qsizetype from);
    void flushAccessibleAppend();
    void offerSelection();

    // An edit: `removed` lay from `from` to `removedEnd`, `inserted` now
    // lies from `from` to `insertedEnd`; the lines' colours on either side,
    // which joining and splitting lines would not bring back.
    struct Step
    {
        Pos from, removedEnd, insertedEnd;
        QString removed, inserted;
        std::vector<QColor> removedColours, insertedColours;
    };
    std::vector<QColor> colours(qsizetype from, qsizetype to) const;
    void setColours(qsizetype from, const std::vector<QColor> &colours);

    TTextLines m_lines;
    std::vector<Step> m_undo, m_redo;
    Pos m_caret, m_anchor;
    qreal m_goalX = -1; // kept through moves up and down
    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_readOnly = false;
    bool m_tabChangesFocus = false;
    bool m_caretOn = false;
    bool m_scrollRangePending = false;
    qsizetype m_accessibleAppendFrom = -1;
    QBasicTimer m_blink;
    QBasicTimer m_tripleClick;
    QPoint m_tripleClickAt;
    bool m_selectingByMouse = false;
};
