// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QStringView>
#include <QUtf8StringView>
#include <QtGlobal>

#include <array>
#include <functional>
#include <vector>

// Text as the search compares it: lower case, without diacritics ("Černá"
// and "ČERNÁ" both give "cerna"), control characters as spaces. UTF-8.
QByteArray FoldForSearch(QUtf8StringView text);
QByteArray FoldForSearch(QStringView text);

// A folded copy of the texts a customer is found by, one entry per row of
// the table in the table's order: a find walks these few bytes instead of
// the rows. The name, address and e-mail lie back to back in one buffer, the
// phones (without their spaces, so that "702348696" finds "702 348 696")
// in another, so a find is two scans of contiguous memory whatever the
// number of rows. Rows change one at a time: a change moves the bytes after
// the row, which costs a few milliseconds at a million rows, once per
// stored record. The lookups' exact keys are TExactKeys'.
class TFoldedTexts
{
public:
    enum Part { Name, Address, Phone, Email, PartCount };
    // A null view is a field without a value.
    using Texts = std::array<QUtf8StringView, PartCount>;

    void clear();
    int size() const { return int(m_texts.starts.size()) - 1; }

    // Folds `rows` rows at once, into buffers sized once.
    void make(int rows, const std::function<Texts(int row)> &textsOf);

    void append(const Texts &texts);
    void insert(int row, const Texts &texts);
    void replace(int row, const Texts &texts);
    void remove(int row);

    // The rows, ascending, where each word of the query, folded, is part
    // of the name, address, phone or e-mail, in any order and in any of
    // them ("jirina stastna" finds "Šťastná Jiřina" as "stastna zahradni"
    // finds her by name and street); none for a query of only spaces. Only
    // the rows of `among` (ascending) are looked at when given and few: a
    // query that grows as it is typed finds among what it found before.
    // `rows` keeps its memory from search to search, which a million
    // matches need: fresh pages cost more than the search.
    void find(QStringView query, std::vector<int> &rows, const std::vector<int> *among = nullptr) const;

    struct Needle;

private:
    // Entries back to back; entry i spans [starts[i], starts[i + 1]).
    struct Buffer
    {
        std::vector<char> bytes;
        std::vector<qsizetype> starts{0};

        void append(const QByteArray &entry);
        void insert(int row, const QByteArray &entry);
        void replace(int row, const QByteArray &entry);
        void remove(int row);
        void shiftFrom(int row, qsizetype by);
        // Appends to `rows` every row whose entry contains `needle`.
        void find(const Needle &needle, std::vector<int> &rows) const;
        bool contains(int row, const Needle &needle) const;
    };

    // The rows, ascending, where `word` is part of any of the texts.
    void findWord(const Needle &word, std::vector<int> &rows) const;
    bool containsWord(int row, const Needle &word) const;

    Buffer m_texts;
    Buffer m_phones;
    mutable std::vector<int> m_byTexts, m_byPhones, m_byWord;
};
