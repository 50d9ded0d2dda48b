/*
 * A plain-text box that gives out its text with CR LF line breaks and can limit its length,
 * counted the same way. Typed keys, input methods and pasted text each go through fits() before
 * the base class inserts them; what doesn't fit is dropped whole with a beep.
 */
#include "Memo.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

namespace {

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// How long a text is once every line break in it is CR LF.
qsizetype TextLength(const QString &text)
{
    return text.size() + std::count_if(text.cbegin(), text.cend(), IsLineBreak);
}

} // namespace

TMemo::TMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
}

// toPlainText() would also turn non-breaking spaces into plain ones, so the
// raw text is used.
QString TMemo::Text() const
{
    QString text = document()->toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QStringLiteral("\r\n"));
    text.replace(QChar(QChar::LineSeparator), QStringLiteral("\r\n"));
    return text;
}

bool TMemo::fits(const QString &inserted)
{
    // Zero or a negative limit means no limit.
    if (m_maxLength <= 0 || isReadOnly())
        return true;
    // The selection is about to be replaced, so it is taken off: with 9 counted, 3 selected and 4
    // typed the result is 10, which a limit of 10 still allows.
    const qsizetype after
        = TextLength(document()->toRawText()) - TextLength(textCursor().selectedText()) + TextLength(inserted);
    if (after <= m_maxLength)
        return true;
    QApplication::beep();
    return false;
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    // Shift and the keypad still type; with other modifiers the key is a command and isn't
    // measured.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    QString inserted;
    if (mods == Qt::NoModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            inserted = QStringLiteral("\n");
        else if (!event->text().isEmpty() && event->text().at(0).isPrint())
            inserted = event->text();
    }
    if (!inserted.isEmpty() && !fits(inserted)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && !fits(event->commitString())) {
        // Drop the composed letter, and the composition with it.
        QInputMethodEvent none;
        QPlainTextEdit::inputMethodEvent(&none);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TMemo::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText() && !fits(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}
