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
// stored record.
class TFoldedTexts
{
public:
    enum Part { Name, Address, Phone, Email, PartCount };
    // A null view is a field without a value.
    using Texts = std::array<QUtf8StringView, PartCount>;

    void clear();
    void reserve(size_t rows);
    int size() const { return int(m_keys[Name].size()); }

    // The folded texts are made when first asked for, from `textsOf(row)`
    // for every row: opening a million rows must not wait for them, and a
    // table nobody searches never pays for them. Until then the changes
    // below keep only the keys.
    bool textsReady() const { return m_textsReady; }
    void makeTexts(const std::function<Texts(int row)> &textsOf);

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
    // matches need: fresh pages cost more than the search. The texts must
    // have been made.
    void find(QStringView query, std::vector<int> &rows, const std::vector<int> *among = nullptr) const;

    // The lookups compare whole texts exactly, so they walk a key of each
    // row's name, address and phone instead: four bytes a row. A key that
    // matches is only a candidate for the caller to compare.
    static quint32 ExactKey(QUtf8StringView text);
    // The first row from `from` on whose `part` (not the e-mail) may hold
    // exactly the text of `key`, or -1.
    int nextCandidate(Part part, quint32 key, int from) const;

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

    void setKeys(int row, const Texts &texts);
    // The rows, ascending, where `word` is part of any of the texts.
    void findWord(const Needle &word, std::vector<int> &rows) const;
    bool containsWord(int row, const Needle &word) const;

    Buffer m_texts;
    Buffer m_phones;
    bool m_textsReady = false;
    // Rows whose key is 0 hold bytes that are not UTF-8: always compared.
    std::array<std::vector<quint32>, Email> m_keys;
    mutable std::vector<int> m_byTexts, m_byPhones, m_byWord;
};
