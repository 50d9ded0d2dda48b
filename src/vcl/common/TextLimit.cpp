// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextLimit.h"

#include <QApplication>
#include <QLineEdit>
#include <QValidator>

namespace {

// Caps a line edit's text through a validator: a change that would make it too long is Invalid, so
// the edit refuses it whole and signals the rejection.
class TLengthValidator : public QValidator
{
public:
    TLengthValidator(int length, QObject *parent)
        : QValidator(parent)
        , m_length(length)
    {
    }
    void setLength(int length) { m_length = length; }

    State validate(QString &input, int &) const override
    {
        return m_length <= 0 || input.size() <= m_length ? Acceptable : Invalid;
    }

private:
    int m_length;
};

} // namespace

void LimitLength(QLineEdit *edit, int length)
{
    // Reusing the validator also keeps the beep connected once, however often the limit moves.
    if (auto *validator = dynamic_cast<TLengthValidator *>(const_cast<QValidator *>(edit->validator()))) {
        validator->setLength(length);
        return;
    }
    edit->setValidator(new TLengthValidator(length, edit));
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [] { QApplication::beep(); });
}
