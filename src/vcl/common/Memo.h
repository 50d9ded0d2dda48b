// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPlainTextEdit>
#include <QString>

// A memo: plain text of several lines. Text() gives it with CR LF wherever
// the user pressed Enter and nothing where a line only wraps. MaxLength
// (0 for none) counts Text()'s characters: a key, a paste or a drop that
// would go past it inserts nothing and beeps, rather than being cut later.
class TMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TMemo(QWidget *parent = nullptr);

    QString Text() const;
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length) { m_maxLength = length; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    bool fits(const QString &inserted);

    int m_maxLength = 0;
};
