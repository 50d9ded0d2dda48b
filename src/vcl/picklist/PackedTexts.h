// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>

#include <vector>

// Texts packed back to back as UTF-8: a pick list of a million names costs
// their bytes and an offset each, not a string allocation each. The offsets
// take four bytes: a register's texts stay far below 4 GiB, and a list that
// would go beyond is refused (std::length_error), not wrapped around.
class TPackedTexts
{
public:
    void Append(QStringView text);
    void Append(QUtf8StringView text);
    void Reserve(qsizetype count) { m_ends.reserve(size_t(count)); }

    qsizetype Size() const { return qsizetype(m_ends.size()); }
    bool IsEmpty() const { return m_ends.empty(); }
    QUtf8StringView Bytes(qsizetype i) const
    {
        const qsizetype begin = i == 0 ? 0 : qsizetype(m_ends[size_t(i - 1)]);
        return {m_bytes.constData() + begin, qsizetype(m_ends[size_t(i)]) - begin};
    }
    QString Text(qsizetype i) const { return Bytes(i).toString(); }
    // Whether text `i` begins with `prefix`, letter case ignored.
    bool StartsWith(qsizetype i, QStringView prefix) const;

private:
    void endText();

    QByteArray m_bytes;
    std::vector<quint32> m_ends;
};
