#include "ComboCompletion.h"

#include "PickListModel.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

TComboCompletion::TComboCompletion(QComboBox *combo)
    : QObject(combo)
    , m_combo(combo)
    , m_edit(combo->lineEdit())
{
    Q_ASSERT(m_edit);
    m_combo->setCompleter(nullptr); // Qt's own completion would fight this one
    // Keys reach the combo box, which hands them to its line edit without
    // going through event filters; tests and some platforms send them to
    // the line edit itself.
    m_combo->installEventFilter(this);
    m_edit->installEventFilter(this);
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        m_completedItem = index;
        emit changed();
    });
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (m_editing)
            return;
        m_completedItem = -1;
        emit changed();
    });
}

bool TComboCompletion::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched != m_edit && watched != m_combo) || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (key->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
        m_editing = true;
        m_edit->backspace();
        m_editing = false;
        m_completedItem = -1;
        emit changed();
        return true;
    }
    const QString text = key->text();
    if (mods == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint()) {
        type(text);
        return true;
    }
    return false;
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

void TComboCompletion::type(const QString &text)
{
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

    const bool report = item < 0 || item != m_completedItem;
    m_completedItem = item;
    if (report)
        emit changed();
}
