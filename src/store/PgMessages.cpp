// SPDX-License-Identifier: GPL-3.0-or-later
#include "PgMessages.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

// Puts the calling thread's messages into English while a guard lives, and folds a many-line libpq
// text into one line.
EnglishMessages::EnglishMessages()
{
    // Made once and kept; all categories but messages are copied from the global locale.
    static const locale_t english = newlocale(LC_MESSAGES_MASK, "C", duplocale(LC_GLOBAL_LOCALE));
    if (english)
        m_previous = uselocale(english);
}

EnglishMessages::~EnglishMessages()
{
    // Null when no locale could be made: nothing was switched.
    if (m_previous)
        uselocale(m_previous);
}

QString oneLine(const char *text)
{
    static const QRegularExpression space(u"\\s+"_s);
    static const QRegularExpression severity(u"^(FATAL|ERROR|PANIC): +"_s);
    QString joined;
    for (QString line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
        // Read before trimming takes the indentation away.
        const bool indented = line.front().isSpace();
        line = line.replace(space, u" "_s).trimmed().remove(severity);
        if (line.isEmpty())
            continue;
        // An indented line in lower case goes on with the sentence before.
        if (!joined.isEmpty()) {
            // "ERROR:  a\nb" gives "a. b"; with "  b" indented, "a b".
            if (indented && line.front().isLower())
                joined += u' ';
            else
                joined += QStringView(u".?!:").contains(joined.back()) ? u" "_s : u". "_s;
        }
        joined += line;
    }
    return joined;
}
