// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateText.h"
#include "FieldDefs.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDate>
#include <QString>
#include <QStringList>

// The records register_writer appends. Every text derives from the writer's
// tag and the record's number, and the last field is a checksum of the
// others, so a record that lost any of its fields on the way to the file
// shows, and so does one stored twice or under the wrong number.
namespace MarkedRecords {

// RegisterFields index of the inspection date, which the writer sets as a date.
inline constexpr int DateField = 5;
inline constexpr int TextFields = int(RegisterFields.size()) - 1;

inline QDate dateOf(int seq)
{
    return QDate(2020, 1, 1).addDays(seq % 3000);
}

inline QString checksum(const QStringList &texts)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(texts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The texts of RegisterFields[1..12] (the ID is the engine's), in order.
inline QStringList values(const QString &tag, int seq)
{
    static const QString letters = QStringLiteral("ačřžýŮ");
    QStringList texts{tag + u' ' + QString::number(seq)};
    for (int field = 2; field < TextFields; ++field) {
        if (field == DateField) {
            texts << DateTimeToStr({dateOf(seq), QTime(0, 0)}, czechSettings());
            continue;
        }
        // Lengths vary so that records straddle page boundaries; all stay
        // under the 255 characters a field keeps.
        const int fill = (seq * 37 + field * 11) % 200;
        QString text = QStringLiteral("%1/%2/%3 ").arg(tag).arg(seq).arg(field);
        text += QString(fill, letters[(seq + field) % letters.size()]);
        if (field == 6)
            text += QStringLiteral("\r\nřádek");
        texts << text;
    }
    texts << checksum(texts);
    return texts;
}

// The tag and number a record's name claims.
inline bool parseName(const QString &name, QString *tag, int *seq)
{
    const qsizetype space = name.indexOf(u' ');
    if (space <= 0)
        return false;
    bool ok = false;
    *seq = name.mid(space + 1).toInt(&ok);
    *tag = name.left(space);
    return ok && *seq >= 0;
}

} // namespace MarkedRecords
