// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExactKeys.h"

#include "Utf8.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>

#ifdef __x86_64__
#include <emmintrin.h>
#endif

// Keeps one array of hash keys for each part and searches it for rows worth comparing in full.
// Each change of a row is made in all the arrays, so an index means the same row in each of them.
// nextCandidate gives one row at a time; a caller goes on by passing the row after it.
TExactKeys::Key TExactKeys::KeyOf(QUtf8StringView text)
{
    if (!Utf8::IsValid(text))
        return 0;
    const size_t hash = qHashBits(text.data(), size_t(text.size()));
    const auto key = Key(hash ^ hash >> 16 ^ hash >> 32 ^ hash >> 48);
    // A hash that folds to 0 shares key 1, which costs at most an extra comparison.
    return key ? key : 1;
}

void TExactKeys::clear()
{
    m_keys = {};
}

void TExactKeys::reserve(size_t rows)
{
    for (auto &keys : m_keys)
        keys.reserve(rows);
}

void TExactKeys::append(const Texts &texts)
{
    for (int part = 0; part < PartCount; ++part)
        m_keys[part].push_back(KeyOf(texts[part]));
}

void TExactKeys::insert(int row, const Texts &texts)
{
    for (int part = 0; part < PartCount; ++part)
        m_keys[part].insert(m_keys[part].begin() + row, KeyOf(texts[part]));
}

void TExactKeys::replace(int row, const Texts &texts)
{
    for (int part = 0; part < PartCount; ++part)
        m_keys[part][size_t(row)] = KeyOf(texts[part]);
}

void TExactKeys::remove(int row)
{
    for (auto &keys : m_keys)
        keys.erase(keys.begin() + row);
}

int TExactKeys::nextCandidate(Part part, Key key, int from) const
{
    const std::vector<Key> &keys = m_keys[part];
    size_t row = size_t(std::max(from, 0));
    const size_t end = keys.size();
#ifdef __x86_64__
    // A miss walks every row, and the compiler leaves a loop that may stop
    // early unvectorised: eight keys a step by hand.
    const __m128i wanted = _mm_set1_epi16(short(key));
    const __m128i notText = _mm_setzero_si128();
    for (; row + 8 <= end; row += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys.data() + row));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(eight, wanted), _mm_cmpeq_epi16(eight, notText));
        // The mask has two bits per key: a first hit in the fourth key sets bits 6 and 7, so 6 / 2
        // gives offset 3.
        if (const auto bits = unsigned(_mm_movemask_epi8(hits)))
            return int(row + size_t(std::countr_zero(bits)) / 2);
    }
#endif
    // The last seven keys at most, or every row without SSE2.
    for (; row < end; ++row) {
        if (keys[row] == key || keys[row] == 0)
            return int(row);
    }
    return -1;
}
