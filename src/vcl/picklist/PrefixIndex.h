// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PackedTexts.h"

#include <QStringView>

#include <vector>

// Answers what a pick list's completion asks on every key: the first item,
// in list order, that begins with a text, letter case ignored. A list of a
// million names is sorted once by the first few letters, so that a question
// costs a binary search and a short scan instead of a walk over the list.
class TPrefixIndex
{
public:
    // The index answers for `items` until the next Build(); they must stay
    // unchanged as long.
    void Build(const TPackedTexts *items);

    // The item's position in the list, or -1 when none begins with `prefix`.
    int FirstStartingWith(QStringView prefix) const;

private:
    // The first KeyLength characters of a text (code points, not UTF-16
    // units), case-folded, CharBits each, in the order of a comparison;
    // each is stored plus one, so that 0 is the end of a shorter text. A
    // key made `padded` has the highest value in place of the end.
    static constexpr int KeyLength = 3;
    static constexpr int CharBits = 21;
    static quint64 keyOf(QStringView text, bool padded = false);
    static quint64 keyOf(QUtf8StringView text);
    static qsizetype charCount(QStringView text);
    static std::vector<quint32> sortedByKey(const std::vector<quint64> &keys);
    int firstInRange(size_t begin, size_t end) const;
    int linearSearch(QStringView prefix) const;

    const TPackedTexts *m_items = nullptr;
    // Items in the order of their keys, and of their list position where
    // keys are equal.
    std::vector<quint32> m_rows;
    // Each key once, in order, and where its items begin in m_rows, the end
    // last: a list of a million names has a few thousand keys, so a key a
    // name would cost more than the rows themselves.
    std::vector<quint64> m_keys;
    std::vector<quint32> m_keyStarts;
    // The lowest list position in each block of BlockSize sorted entries.
    static constexpr size_t BlockSize = 256;
    std::vector<quint32> m_blockFirst;
};
