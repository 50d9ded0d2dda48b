// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QAbstractItemView;
class QComboBox;
class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;

// Completes typed text in an editable combo box from its list and tells
// when the text changed the way the lookups care about:
// - an item chosen from the list, or by the arrow keys, which go on from
//   the item last completed or chosen, with the list open or closed;
// - a typed character (a key, or a letter composed by the input method,
//   such as a dead caron and C) that makes the text begin an item (letter
//   case ignored): the text is completed to that item, the typed letters
//   kept as typed and the added part selected; reported only when the
//   completion lands on another item than before;
// - a typed character that begins no item: added as usual, reported;
// - Backspace: removes the selection or the character before the caret,
//   always reported;
// - any other edit by the user (Delete, paste, cut), reported.
// Typing with the list open goes to the text as with the list closed, dead
// keys included, and opening the list keeps the text's selection.
// Enter and leaving the box report nothing: Qt's own look-up of the text on
// those is switched off.
class TComboCompletion : public QObject
{
    Q_OBJECT

public:
    explicit TComboCompletion(QComboBox *combo);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool boxKey(QKeyEvent *key);
    bool listKey(QKeyEvent *key);
    bool inputMethod(QInputMethodEvent *event);
    void type(const QString &text);
    void backspace();
    void step(int delta);
    void choose(int item);
    void selectItem(int item);
    void report();
    void keepSelection();
    void restoreSelection();
    int firstItemStartingWith(const QString &prefix) const;

    QComboBox *m_combo;
    QLineEdit *m_edit;
    QAbstractItemView *m_list;
    int m_completedItem = -1;
    QString m_reportedText;
    bool m_editing = false;
    bool m_inListKey = false;
    // The text and its selection as the list opened.
    QString m_keptText;
    int m_keptStart = -1;
    int m_keptLength = 0;
};
