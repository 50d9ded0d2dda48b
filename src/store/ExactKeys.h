// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUtf8StringView>
#include <QtGlobal>

#include <array>
#include <vector>

// The lookups compare whole texts exactly, so they walk a key of each
// row's name, address and phone instead of the rows: a few bytes a row,
// one entry per row of the table in the table's order, two bytes each. A key that matches
// is only a candidate for the caller to compare.
class TExactKeys
{
public:
    enum Part { Name, Address, Phone, PartCount };
    // A null view is a field without a value.
    using Texts = std::array<QUtf8StringView, PartCount>;
    // Sixteen bits: a miss over a million rows meets a few dozen
    // candidates by chance, each a comparison, where 32 bits would cost
    // twice the memory for nothing a lookup would notice.
    using Key = quint16;

    // Never 0: that is the key of bytes that are not UTF-8, which no text
    // typed can equal as bytes but the caller's comparison may still match.
    static Key KeyOf(QUtf8StringView text);

    void clear();
    void reserve(size_t rows);
    int size() const { return int(m_keys[Name].size()); }

    void append(const Texts &texts);
    void insert(int row, const Texts &texts);
    void replace(int row, const Texts &texts);
    void remove(int row);

    // The first row from `from` on whose `part` may hold exactly the text
    // of `key`, or -1.
    int nextCandidate(Part part, Key key, int from) const;

private:
    std::array<std::vector<Key>, PartCount> m_keys;
};
