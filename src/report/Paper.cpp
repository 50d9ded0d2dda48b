// SPDX-License-Identifier: GPL-3.0-or-later
#include "Paper.h"

using namespace Qt::StringLiterals;

QFont TextFont(qreal points, bool bold)
{
    QFont font(u"DejaVu Sans"_s);
    font.setStyleHint(QFont::SansSerif);
    // No "fi" ligature: a text copied from the PDF must stay as typed.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString OneLine(const QString &text)
{
    QString line = text;
    for (QChar &c : line) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            c = u' ';
    }
    return line.simplified();
}
