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

// One page per letter: the name and address where the envelope's window
// shows them, the date, the subject and the text.
QByteArray LettersPdf(const QList<TLetter> &letters, const QDate &today);
