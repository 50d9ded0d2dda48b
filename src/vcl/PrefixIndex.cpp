#include "PrefixIndex.h"

#include <QChar>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

quint64 TPrefixIndex::keyOf(QStringView text, quint16 pad)
{
    quint64 key = 0;
    for (int i = 0; i < KeyLength; ++i) {
        quint16 unit = pad;
        if (i < text.size()) {
            const char16_t c = text[i].unicode();
            // Surrogates stay as they are; every candidate is checked with
            // the real comparison anyway.
            unit = QChar::isSurrogate(c) ? c : char16_t(QChar::toCaseFolded(char32_t(c)));
        }
        key = key << 16 | unit;
    }
    return key;
}

quint64 TPrefixIndex::keyOf(QUtf8StringView text)
{
    // KeyLength units never take more than four bytes each.
    QChar units[KeyLength * 4];
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QChar *end = decoder.appendToBuffer(units, QByteArrayView(text.data(), qMin(text.size(), qsizetype(KeyLength * 4))));
    return keyOf(QStringView(units, qMin(end - units, qsizetype(KeyLength))));
}

void TPrefixIndex::Build(const TPackedTexts *items)
{
    m_items = items;
    std::vector<std::pair<quint64, quint32>> entries;
    const qsizetype count = items ? items->Size() : 0;
    entries.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        entries.emplace_back(keyOf(items->Bytes(i)), quint32(i));
    std::sort(entries.begin(), entries.end());

    m_keys.resize(entries.size());
    m_rows.resize(entries.size());
    m_blockFirst.assign((entries.size() + BlockSize - 1) / BlockSize, quint32(-1));
    for (size_t i = 0; i < entries.size(); ++i) {
        m_keys[i] = entries[i].first;
        m_rows[i] = entries[i].second;
        quint32 &first = m_blockFirst[i / BlockSize];
        first = std::min(first, entries[i].second);
    }
}

// The lowest list position among sorted entries [begin, end).
int TPrefixIndex::firstInRange(size_t begin, size_t end) const
{
    quint32 first = quint32(-1);
    size_t i = begin;
    for (; i < end && i % BlockSize != 0; ++i)
        first = std::min(first, m_rows[i]);
    for (; i + BlockSize <= end; i += BlockSize)
        first = std::min(first, m_blockFirst[i / BlockSize]);
    for (; i < end; ++i)
        first = std::min(first, m_rows[i]);
    return first == quint32(-1) ? -1 : int(first);
}

int TPrefixIndex::linearSearch(QStringView prefix) const
{
    for (qsizetype i = 0; m_items && i < m_items->Size(); ++i) {
        if (m_items->StartsWith(i, prefix))
            return int(i);
    }
    return -1;
}

int TPrefixIndex::FirstStartingWith(QStringView prefix) const
{
    if (prefix.isEmpty())
        return !m_items || m_items->IsEmpty() ? -1 : 0;
    const bool shortPrefix = prefix.size() <= KeyLength;
    const auto begin = std::lower_bound(m_keys.begin(), m_keys.end(), keyOf(prefix, 0));
    const auto end = std::upper_bound(begin, m_keys.end(), keyOf(prefix, shortPrefix ? 0xffff : 0));
    const size_t from = size_t(begin - m_keys.begin());
    const size_t to = size_t(end - m_keys.begin());
    int found = -1;
    if (shortPrefix) {
        // Every entry in the range begins with the prefix.
        found = firstInRange(from, to);
    } else {
        // One key: its entries are in list order, so the first that begins
        // with the whole prefix is the answer.
        for (size_t i = from; i < to && found < 0; ++i) {
            if (m_items->StartsWith(m_rows[i], prefix))
                found = int(m_rows[i]);
        }
    }
    // Folding a character outside the basic plane can change what the keys
    // promise; the real comparison has the last word.
    if (found >= 0 && m_items->StartsWith(found, prefix))
        return found;
    const bool plain = std::none_of(prefix.begin(), prefix.end(), [](QChar c) { return c.isSurrogate(); });
    return plain && found < 0 ? -1 : linearSearch(prefix);
}
