// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrefixIndex.h"

#include <QChar>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

// The list positions in the order of their keys: a stable radix sort, a
// 16-bit digit at a time from the lowest, so that equal keys stay in list
// order and a million names sort in a few passes over memory rather than
// twenty rounds of comparisons. Positions alone move, not their keys, which
// halves what the sort holds at once.
std::vector<quint32> TPrefixIndex::sortedByKey(const std::vector<quint64> &keys)
{
    constexpr int Digits = 4;
    constexpr size_t DigitValues = 0x10000;
    const auto digit = [](quint64 key, int d) { return size_t(key >> (16 * d)) & (DigitValues - 1); };
    std::vector<quint32> counts(Digits * DigitValues);
    for (const quint64 key : keys) {
        for (int d = 0; d < Digits; ++d)
            ++counts[size_t(d) * DigitValues + digit(key, d)];
    }
    std::vector<quint32> rows(keys.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = quint32(i);
    std::vector<quint32> scratch(keys.size());
    for (int d = 0; d < Digits; ++d) {
        quint32 *count = counts.data() + size_t(d) * DigitValues;
        // A digit that every key shares orders nothing.
        if (keys.empty() || count[digit(keys.front(), d)] == keys.size())
            continue;
        quint32 at = 0;
        for (size_t v = 0; v < DigitValues; ++v)
            at += std::exchange(count[v], at);
        for (const quint32 row : rows)
            scratch[count[digit(keys[row], d)]++] = row;
        rows.swap(scratch);
    }
    return rows;
}

namespace {

// The character at `i`, a surrogate pair read as one; `i` moves past it. A
// lone surrogate is a character of its own, as the comparison takes it.
char32_t NextChar(QStringView text, qsizetype &i)
{
    const char16_t c = text[i++].unicode();
    if (QChar::isHighSurrogate(c) && i < text.size() && QChar::isLowSurrogate(text[i].unicode()))
        return QChar::surrogateToUcs4(c, text[i++].unicode());
    return c;
}

bool HasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        if (QChar::isSurrogate(NextChar(text, i)))
            return true;
    }
    return false;
}

} // namespace

quint64 TPrefixIndex::keyOf(QStringView text, bool padded)
{
    constexpr quint64 highest = (quint64(1) << CharBits) - 1;
    quint64 key = 0;
    qsizetype i = 0;
    for (int n = 0; n < KeyLength; ++n) {
        quint64 value = padded ? highest : 0;
        if (i < text.size())
            value = quint64(QChar::toCaseFolded(NextChar(text, i))) + 1;
        key = key << CharBits | value;
    }
    return key;
}

quint64 TPrefixIndex::keyOf(QUtf8StringView text)
{
    // KeyLength characters never take more than four bytes each, nor more
    // than two UTF-16 units.
    QChar units[KeyLength * 4];
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QChar *end
        = decoder.appendToBuffer(units, QByteArrayView(text.data(), qMin(text.size(), qsizetype(KeyLength * 4))));
    return keyOf(QStringView(units, end - units));
}

qsizetype TPrefixIndex::charCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++count)
        NextChar(text, i);
    return count;
}

void TPrefixIndex::Build(const TPackedTexts *items)
{
    m_items = items;
    const size_t count = items ? size_t(items->Size()) : 0;
    // The old index goes before the new one is made: the two never take
    // room at once.
    m_rows = {};
    m_keys = {};
    m_keyStarts = {};
    std::vector<quint64> keys(count);
    for (size_t i = 0; i < count; ++i)
        keys[i] = keyOf(items->Bytes(qsizetype(i)));
    m_rows = sortedByKey(keys);

    size_t distinct = 0;
    for (size_t i = 0; i < count; ++i)
        distinct += i == 0 || keys[m_rows[i]] != keys[m_rows[i - 1]];
    m_keys.reserve(distinct);
    m_keyStarts.reserve(distinct + 1);
    for (size_t i = 0; i < count; ++i) {
        const quint64 key = keys[m_rows[i]];
        if (m_keys.empty() || key != m_keys.back()) {
            m_keys.push_back(key);
            m_keyStarts.push_back(quint32(i));
        }
    }
    m_keyStarts.push_back(quint32(count));

    m_blockFirst.assign((count + BlockSize - 1) / BlockSize, quint32(-1));
    for (size_t i = 0; i < count; ++i) {
        quint32 &first = m_blockFirst[i / BlockSize];
        first = std::min(first, m_rows[i]);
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
    // Half a character matches by units, which the keys do not hold.
    if (HasLoneSurrogate(prefix))
        return linearSearch(prefix);
    if (m_keys.empty())
        return -1;
    const bool shortPrefix = charCount(prefix) <= KeyLength;
    const auto begin = std::lower_bound(m_keys.begin(), m_keys.end(), keyOf(prefix));
    const auto end = std::upper_bound(begin, m_keys.end(), keyOf(prefix, shortPrefix));
    const size_t from = m_keyStarts[size_t(begin - m_keys.begin())];
    const size_t to = m_keyStarts[size_t(end - m_keys.begin())];
    if (shortPrefix) {
        // Every entry in the range begins with the prefix.
        return firstInRange(from, to);
    }
    // One key: its entries are in list order, so the first that begins
    // with the whole prefix is the answer.
    for (size_t i = from; i < to; ++i) {
        if (m_items->StartsWith(m_rows[i], prefix))
            return int(m_rows[i]);
    }
    return -1;
}
