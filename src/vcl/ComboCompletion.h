#pragma once

#include <QObject>

class QComboBox;
class QLineEdit;

// Completes typed text in an editable combo box from its list and tells
// when the text changed the way the lookups care about:
// - an item chosen from the list, or by the arrow keys;
// - a typed character that makes the text begin an item (letter case
//   ignored): the text is completed to that item, the typed letters kept as
//   typed and the added part selected; reported only when the completion
//   lands on another item than before;
// - a typed character that begins no item: added as usual, reported;
// - Backspace: removes the selection or the character before the caret,
//   always reported;
// - any other edit by the user (Delete, paste, cut), reported.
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
    void type(const QString &text);
    int firstItemStartingWith(const QString &prefix) const;

    QComboBox *m_combo;
    QLineEdit *m_edit;
    int m_completedItem = -1;
    bool m_editing = false;
};
