// SPDX-License-Identifier: GPL-3.0-or-later
#include "Memo.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// What the editor takes as a line break: CR LF, CR and LF alone and the
// paragraph and frame marks become a paragraph, U+2028 stays a character.
bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QChar(0xfdd0)
        || c == QChar(0xfdd1);
}

// How long a text is once the editor holds it and every line break in it is
// CR LF.
qsizetype TextLength(QStringView text)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsLineBreak(text[i])) {
            ++length;
            continue;
        }
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i; // one line break
        length += 2;
    }
    return length;
}

// The text a key puts in the note, by the rules the editor itself follows:
// Enter and Shift+Enter a line break; any key with a text of its own, under
// any modifier but Ctrl and Ctrl+Shift (AltGr, Alt, Meta as well), its text.
QString InsertedBy(const QKeyEvent *event)
{
    if (event->matches(QKeySequence::InsertParagraphSeparator) || event->matches(QKeySequence::InsertLineSeparator))
        return QStringLiteral("\n");
    const QString text = event->text();
    if (text.isEmpty())
        return {};
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return text;
    // Compared whole, as the editor does: Ctrl with a keypad digit types it.
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return {};
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t'
        || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()))
        return text;
    return {};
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
    if (m_maxLength <= 0 || isReadOnly())
        return true;
    const qsizetype after
        = TextLength(document()->toRawText()) - TextLength(textCursor().selectedText()) + TextLength(inserted);
    if (after <= m_maxLength)
        return true;
    QApplication::beep();
    return false;
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    const QString inserted = InsertedBy(event);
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
