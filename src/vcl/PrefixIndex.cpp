#include "PrefixIndex.h"

#include <QChar>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

// A stable radix sort, a 16-bit digit at a time from the lowest: entries
// with equal keys stay in list order, and a million names sort in a few
// passes over memory rather than twenty rounds of comparisons.
void TPrefixIndex::sortByKey(std::vector<Entry> &entries)
{
    std::vector<Entry> scratch(entries.size());
    std::vector<size_t> counts(0x10000);
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const Entry &e : entries)
            ++counts[(e.key >> shift) & 0xffff];
        // A digit that every key shares orders nothing.
        if (!entries.empty() && counts[(entries.front().key >> shift) & 0xffff] == entries.size())
            continue;
        size_t at = 0;
        for (size_t &count : counts)
            at += std::exchange(count, at);
        for (const Entry &e : entries)
            scratch[counts[(e.key >> shift) & 0xffff]++] = e;
        entries.swap(scratch);
    }
}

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
    const QChar *end
        = decoder.appendToBuffer(units, QByteArrayView(text.data(), qMin(text.size(), qsizetype(KeyLength * 4))));
    return keyOf(QStringView(units, qMin(end - units, qsizetype(KeyLength))));
}

void TPrefixIndex::Build(const TPackedTexts *items)
{
    m_items = items;
    const size_t count = items ? size_t(items->Size()) : 0;
    std::vector<Entry> entries(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = {keyOf(items->Bytes(qsizetype(i))), quint32(i)};
    sortByKey(entries);

    m_keys.resize(entries.size());
    m_rows.resize(entries.size());
    m_blockFirst.assign((entries.size() + BlockSize - 1) / BlockSize, quint32(-1));
    for (size_t i = 0; i < entries.size(); ++i) {
        m_keys[i] = entries[i].key;
        m_rows[i] = entries[i].row;
        quint32 &first = m_blockFirst[i / BlockSize];
        first = std::min(first, entries[i].row);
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
