// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComboCompletion.h"

#include "PickListModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

Qt::KeyboardModifiers Modifiers(const QKeyEvent *key)
{
    return key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
}

// A key that types a character, one outside the basic plane (an emoji)
// included.
bool IsTyping(const QKeyEvent *key)
{
    const QString text = key->text();
    if (Modifiers(key) != Qt::NoModifier || text.isEmpty())
        return false;
    char32_t c = text.at(0).unicode();
    if (QChar::isHighSurrogate(c) && text.size() > 1 && text.at(1).isLowSurrogate())
        c = QChar::surrogateToUcs4(text.at(0), text.at(1));
    return QChar::isPrint(c);
}

} // namespace

TComboCompletion::TComboCompletion(QComboBox *combo)
    : QObject(combo)
    , m_combo(combo)
    , m_edit(combo->lineEdit())
    , m_list(combo->view())
{
    Q_ASSERT(m_edit);
    m_combo->setCompleter(nullptr); // Qt's own completion would fight this one
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    // On Enter and on leaving the box, Qt looks the text up in the list and
    // reports the item found as chosen, which the user did not do.
    disconnect(m_edit, &QLineEdit::returnPressed, m_combo, nullptr);
    disconnect(m_edit, &QLineEdit::editingFinished, m_combo, nullptr);
    // Keys reach the combo box, which hands them to its line edit without
    // going through event filters; tests and some platforms send them to
    // the line edit itself. With the list open they go to the list, whose
    // own filter (the list's popup) was installed first and so runs after.
    m_combo->installEventFilter(this);
    m_edit->installEventFilter(this);
    m_list->installEventFilter(this);
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (m_editing || (index == m_completedItem && m_edit->text() == m_reportedText))
            return; // the item already chosen, chosen again
        m_completedItem = index;
        report();
    });
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (m_editing)
            return;
        selectItem(-1);
        report();
    });
}

bool TComboCompletion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit && watched != m_combo && watched != m_list)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::InputMethod)
        return inputMethod(static_cast<QInputMethodEvent *>(event));
    // With the list open the list has the focus, and the input method
    // composes dead keys only for an object that takes composed text: the
    // list answers for the box, whose text it goes to.
    if (event->type() == QEvent::InputMethodQuery && watched == m_list) {
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        const QPoint offset = m_list->mapFromGlobal(m_edit->mapToGlobal(QPoint(0, 0)));
        for (int bit = 0; bit < 32; ++bit) {
            const auto which = Qt::InputMethodQuery(1u << bit);
            if (!(query->queries() & which))
                continue;
            QVariant value = m_edit->inputMethodQuery(which);
            if (value.typeId() == QMetaType::QRectF)
                value = value.toRectF().translated(offset);
            else if (value.typeId() == QMetaType::QRect)
                value = value.toRect().translated(offset);
            query->setValue(which, value);
        }
        query->accept();
        return true;
    }
    // The box forgets its selection as it gives the focus to the list.
    if (event->type() == QEvent::Show && watched == m_list) {
        keepSelection();
        QMetaObject::invokeMethod(this, &TComboCompletion::restoreSelection, Qt::QueuedConnection);
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    return watched == m_list ? listKey(key) : boxKey(key);
}

bool TComboCompletion::boxKey(QKeyEvent *key)
{
    if (Modifiers(key) == Qt::NoModifier) {
        switch (key->key()) {
        case Qt::Key_Backspace: backspace(); return true;
        case Qt::Key_Up: step(-1); return true;
        case Qt::Key_Down: step(1); return true;
        default: break;
        }
    }
    if (IsTyping(key)) {
        type(key->text());
        return true;
    }
    return false;
}

// With the list open the arrows move through it, setting the text as they
// go; typing and Backspace edit the text. Enter, Esc and the mouse stay the
// list's own.
bool TComboCompletion::listKey(QKeyEvent *key)
{
    if (m_inListKey)
        return false;
    if (Modifiers(key) == Qt::NoModifier) {
        switch (key->key()) {
        case Qt::Key_Backspace: backspace(); return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: {
            m_inListKey = true;
            QCoreApplication::sendEvent(m_list, key);
            m_inListKey = false;
            const int item = m_list->currentIndex().row();
            if (item >= 0 && item != m_completedItem)
                choose(item);
            key->accept();
            return true;
        }
        default: break;
        }
    }
    if (IsTyping(key)) {
        type(key->text());
        return true;
    }
    return false;
}

// A letter made with a dead key (Č, Š, Ř, Ž, ň, ď, ť, ó on a Czech layout)
// comes from the input method as committed text, not as a key press.
bool TComboCompletion::inputMethod(QInputMethodEvent *event)
{
    if (event->commitString().isEmpty())
        return false; // a composition in progress: the box shows it
    // End any composition shown before the letter is typed.
    m_editing = true;
    QInputMethodEvent clear;
    QCoreApplication::sendEvent(m_edit, &clear);
    m_editing = false;
    type(event->commitString());
    if (!event->preeditString().isEmpty()) {
        QInputMethodEvent rest(event->preeditString(), event->attributes());
        QCoreApplication::sendEvent(m_edit, &rest);
    }
    event->accept();
    return true;
}

int TComboCompletion::firstItemStartingWith(const QString &prefix) const
{
    // A list of a million names is asked on every key: its index answers.
    if (const auto *model = qobject_cast<const TPickListModel *>(m_combo->model()))
        return model->FirstStartingWith(prefix);
    for (int i = 0; i < m_combo->count(); ++i) {
        if (m_combo->itemText(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

void TComboCompletion::keepSelection()
{
    m_keptText = m_edit->text();
    m_keptStart = m_edit->hasSelectedText() ? m_edit->selectionStart() : -1;
    m_keptLength = int(m_edit->selectedText().size());
}

// The list shows the box's text as it was, selection included, and typing
// and Backspace act on that selection.
void TComboCompletion::restoreSelection()
{
    if (!m_list->isVisible() || m_keptStart < 0 || m_edit->hasSelectedText() || m_edit->text() != m_keptText)
        return;
    m_editing = true;
    m_edit->setSelection(m_keptStart, m_keptLength);
    m_editing = false;
}

void TComboCompletion::type(const QString &text)
{
    restoreSelection();
    QString typed = m_edit->text();
    int caret = m_edit->cursorPosition();
    if (m_edit->hasSelectedText()) {
        caret = m_edit->selectionStart();
        typed.remove(caret, m_edit->selectedText().size());
    }
    typed.insert(caret, text);
    caret += int(text.size());

    int item = -1;
    if (caret == typed.size()) // completion only when typing at the end
        item = firstItemStartingWith(typed);

    m_editing = true;
    if (item >= 0) {
        const QString itemText = m_combo->itemText(item);
        m_edit->setText(typed + itemText.mid(typed.size()));
        m_edit->setSelection(int(typed.size()), int(itemText.size() - typed.size()));
    } else {
        m_edit->setText(typed);
        m_edit->setCursorPosition(caret);
    }
    m_editing = false;

    const bool moved = item < 0 || item != m_completedItem;
    selectItem(item);
    if (moved)
        report();
}

void TComboCompletion::backspace()
{
    restoreSelection();
    m_editing = true;
    m_edit->backspace();
    m_editing = false;
    selectItem(-1);
    report();
}

// The arrows go on from the item last completed or chosen; from none, to
// the first item.
void TComboCompletion::step(int delta)
{
    const int count = m_combo->count();
    if (count == 0)
        return;
    const int item = m_completedItem < 0 ? 0 : std::clamp(m_completedItem + delta, 0, count - 1);
    if (item != m_completedItem)
        choose(item);
}

// The text becomes the item's own, whole and selected.
void TComboCompletion::choose(int item)
{
    m_editing = true;
    m_edit->setText(m_combo->itemText(item));
    m_edit->selectAll();
    m_editing = false;
    selectItem(item);
    report();
}

// The box's current item and the open list follow the completion, so that
// the arrows and the list go on from there; the text stays as it is.
void TComboCompletion::selectItem(int item)
{
    m_completedItem = item;
    if (m_combo->currentIndex() != item) {
        const QString text = m_edit->text();
        const int start = m_edit->selectionStart();
        const int length = int(m_edit->selectedText().size());
        const int caret = m_edit->cursorPosition();
        m_editing = true;
        {
            const QSignalBlocker blocker(m_combo);
            m_combo->setCurrentIndex(item);
        }
        if (m_edit->text() != text) {
            m_edit->setText(text);
            if (length > 0)
                m_edit->setSelection(start, length);
            else
                m_edit->setCursorPosition(caret);
        }
        m_editing = false;
    }
    if (m_list->isVisible()) {
        const QModelIndex index = m_combo->model()->index(item, m_combo->modelColumn(), m_combo->rootModelIndex());
        m_list->setCurrentIndex(index);
        if (index.isValid())
            m_list->scrollTo(index);
    }
}

void TComboCompletion::report()
{
    m_reportedText = m_edit->text();
    emit changed();
}
