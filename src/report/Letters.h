// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

// One letter, on A4, for a window envelope.
struct TLetter
{
    QString name, address;
    QString subject, text;
};

// Who writes: the letterhead, and the return address above the customer's
// in the envelope's window. Empty fields are left out.
struct TLetterSender
{
    QString name, address, phone, email, ico;
};

// One page per letter: the sender, the name and address where the
// envelope's window shows them, the date, the subject and the text.
QByteArray LettersPdf(const QList<TLetter> &letters, const TLetterSender &sender, const QDate &today);
