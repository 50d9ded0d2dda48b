// SPDX-License-Identifier: GPL-3.0-or-later
#include "PackedTexts.h"

#include <QStringEncoder>

#include <limits>
#include <stdexcept>

void TPackedTexts::Append(QStringView text)
{
    // Room for the worst case, then trimmed to what the encoder wrote.
    const qsizetype at = m_bytes.size();
    const qsizetype needed = at + text.size() * 3;
    if (needed > m_bytes.capacity())
        m_bytes.reserve(qMax(needed, 2 * m_bytes.capacity()));
    m_bytes.resize(needed);
    QStringEncoder encoder(QStringEncoder::Utf8);
    char *end = encoder.appendToBuffer(m_bytes.data() + at, text);
    m_bytes.resize(end - m_bytes.constData());
    endText();
}

void TPackedTexts::Append(QUtf8StringView text)
{
    const qsizetype needed = m_bytes.size() + text.size();
    if (needed > m_bytes.capacity())
        m_bytes.reserve(qMax(needed, 2 * m_bytes.capacity()));
    m_bytes.append(text.data(), text.size());
    endText();
}

void TPackedTexts::endText()
{
    if (quint64(m_bytes.size()) > std::numeric_limits<quint32>::max()) {
        // The list stays as it was before this text.
        m_bytes.resize(m_ends.empty() ? 0 : qsizetype(m_ends.back()));
        throw std::length_error("Pick list texts beyond 4 GiB");
    }
    m_ends.push_back(quint32(m_bytes.size()));
}

bool TPackedTexts::StartsWith(qsizetype i, QStringView prefix) const
{
    const QUtf8StringView bytes = Bytes(i);
    // A UTF-16 unit takes at least one byte, so a shorter text cannot match.
    if (bytes.size() < prefix.size())
        return false;
    // Decoding as many bytes as the prefix can need is enough: three a unit,
    // and one more when it ends in half of a four-byte character.
    const QString head = QUtf8StringView(bytes.data(), qMin(bytes.size(), prefix.size() * 3 + 1)).toString();
    return head.startsWith(prefix, Qt::CaseInsensitive);
}
