// SPDX-License-Identifier: GPL-3.0-or-later
#include "FoldedTexts.h"

#include "Utf8.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace {

constexpr char FieldEnd = '\x1f';
constexpr char EntryEnd = '\n';

QByteArray foldCodePoint(char32_t code)
{
    // Compatibility decomposition also makes a no-break space a space.
    const QString decomposed = QString::fromUcs4(&code, 1).normalized(QString::NormalizationForm_KD);
    QString bare;
    for (const QChar c : decomposed) {
        if (!c.isMark())
            bare += c.category() == QChar::Other_Control ? QChar(u' ') : c;
    }
    return bare.toCaseFolded().toUtf8();
}

// The Latin letters of Czech and its neighbours, folded once: nearly every
// non-ASCII character in the register is one of them.
constexpr char32_t TableEnd = 0x250;

const std::array<QByteArray, TableEnd> &foldTable()
{
    static const std::array<QByteArray, TableEnd> table = [] {
        std::array<QByteArray, TableEnd> forms;
        for (char32_t c = 0; c < TableEnd; ++c)
            forms[c] = foldCodePoint(c);
        return forms;
    }();
    return table;
}

void put(QByteArray &out, char c)
{
    out.append(c);
}
void put(std::vector<char> &out, char c)
{
    out.push_back(c);
}
void put(QByteArray &out, const QByteArray &bytes)
{
    out.append(bytes);
}
void put(std::vector<char> &out, const QByteArray &bytes)
{
    out.insert(out.end(), bytes.cbegin(), bytes.cend());
}

// Straight into the buffer it ends in: a million rows folded through a
// string of their own each cost as much as the folding.
template <typename Out> void foldInto(QUtf8StringView text, Out &out)
{
    const auto &table = foldTable();
    const auto *p = reinterpret_cast<const uchar *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            if (b >= 'A' && b <= 'Z')
                put(out, char(b + ('a' - 'A')));
            else if (b < 0x20 || b == 0x7f)
                put(out, ' ');
            else
                put(out, char(b));
            ++p;
            continue;
        }
        const Utf8::CodePoint decoded = Utf8::Decode(p, end);
        if (decoded.length == 0) {
            // Not UTF-8: kept as it is, where no folded query can match it.
            put(out, char(b));
            ++p;
            continue;
        }
        const char32_t code = decoded.code;
        put(out, code < TableEnd ? table[code] : foldCodePoint(code));
        p += decoded.length;
    }
}

// Where in `needle` (after its first byte) the byte least common in
// names, addresses and e-mails stands: pairing it with the first byte
// leaves the fewest places to compare in full.
qsizetype rarestByte(const QByteArray &needle)
{
    static constexpr std::string_view common = "bhjyzupdcmtsivknrlo eaa";
    const auto frequency = [](char c) {
        const auto at = common.find(c);
        return at == std::string_view::npos ? -1 : int(at);
    };
    qsizetype rarest = needle.size() - 1;
    for (qsizetype i = 1; i < needle.size(); ++i) {
        if (frequency(needle[i]) < frequency(needle[rarest]))
            rarest = i;
    }
    return rarest;
}

} // namespace

// A folded query as the scans take it.
struct TFoldedTexts::Needle
{
    explicit Needle(QByteArray text)
        : bytes(std::move(text))
        , rare(bytes.size() > 1 ? rarestByte(bytes) : 0)
    {
    }
    QByteArray bytes;
    qsizetype rare;
};

namespace {

using Needle = TFoldedTexts::Needle;

// The bytes left after the last whole vector, and a single row's entry,
// are too few for memmem's preparations to pay.
const char *findTail(const char *s, const char *end, const QByteArray &needle)
{
    const qsizetype k = needle.size();
    while (end - s >= k) {
        s = static_cast<const char *>(std::memchr(s, needle[0], size_t(end - s - k + 1)));
        if (!s)
            return nullptr;
        if (std::memcmp(s + 1, needle.constData() + 1, size_t(k - 1)) == 0)
            return s;
        ++s;
    }
    return nullptr;
}

// The first occurrence of `needle` (two bytes or more) in [s, end): the
// places that match its first and its rarest byte are found a vector at a
// time, and only there is the whole compared. One body for each vector
// width, as a macro: a template's instances would not take the AVX2 target.
#define VORBANY_FIND_BY_TWO(Vector, set, load, cmpeq, both, movemask)                                                  \
    const qsizetype k = needle.bytes.size();                                                                           \
    const qsizetype j = needle.rare;                                                                                   \
    const Vector first = set(needle.bytes[0]);                                                                         \
    const Vector rare = set(needle.bytes[j]);                                                                          \
    for (; end - s >= k - 1 + qsizetype(sizeof(Vector)); s += sizeof(Vector)) {                                        \
        const Vector a = load(reinterpret_cast<const Vector *>(s));                                                    \
        const Vector b = load(reinterpret_cast<const Vector *>(s + j));                                                \
        for (auto bits = unsigned(movemask(both(cmpeq(a, first), cmpeq(b, rare)))); bits; bits &= bits - 1) {          \
            const int at = __builtin_ctz(bits);                                                                        \
            if (std::memcmp(s + at + 1, needle.bytes.constData() + 1, size_t(k - 1)) == 0)                             \
                return s + at;                                                                                         \
        }                                                                                                              \
    }                                                                                                                  \
    return findTail(s, end, needle.bytes);

#ifdef __x86_64__
__attribute__((target("avx2"))) const char *findAvx2(const char *s, const char *end, const Needle &needle)
{
    VORBANY_FIND_BY_TWO(__m256i, _mm256_set1_epi8, _mm256_loadu_si256, _mm256_cmpeq_epi8, _mm256_and_si256,
                        _mm256_movemask_epi8)
}

const char *findSse2(const char *s, const char *end, const Needle &needle)
{
    VORBANY_FIND_BY_TWO(__m128i, _mm_set1_epi8, _mm_loadu_si128, _mm_cmpeq_epi8, _mm_and_si128, _mm_movemask_epi8)
}
#endif

const char *findNeedle(const char *s, const char *end, const Needle &needle)
{
    if (needle.bytes.size() == 1)
        return static_cast<const char *>(std::memchr(s, needle.bytes[0], size_t(end - s)));
#ifdef __x86_64__
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? findAvx2(s, end, needle) : findSse2(s, end, needle);
#else
    return findTail(s, end, needle.bytes);
#endif
}

} // namespace

QByteArray FoldForSearch(QUtf8StringView text)
{
    QByteArray folded;
    folded.reserve(text.size());
    foldInto(text, folded);
    return folded;
}

QByteArray FoldForSearch(QStringView text)
{
    return FoldForSearch(QUtf8StringView(text.toUtf8()));
}

void TFoldedTexts::Buffer::append(const QByteArray &entry)
{
    bytes.insert(bytes.end(), entry.cbegin(), entry.cend());
    starts.push_back(qsizetype(bytes.size()));
}

void TFoldedTexts::Buffer::insert(int row, const QByteArray &entry)
{
    bytes.insert(bytes.begin() + starts[row], entry.cbegin(), entry.cend());
    starts.insert(starts.begin() + row + 1, starts[row]);
    shiftFrom(row + 1, entry.size());
}

void TFoldedTexts::Buffer::replace(int row, const QByteArray &entry)
{
    const qsizetype begin = starts[row], size = starts[row + 1] - begin;
    if (size > entry.size())
        bytes.erase(bytes.begin() + begin + entry.size(), bytes.begin() + begin + size);
    else if (size < entry.size())
        bytes.insert(bytes.begin() + begin + size, entry.size() - size, EntryEnd);
    std::copy(entry.cbegin(), entry.cend(), bytes.begin() + begin);
    shiftFrom(row + 1, entry.size() - size);
}

void TFoldedTexts::Buffer::remove(int row)
{
    const qsizetype begin = starts[row], size = starts[row + 1] - begin;
    bytes.erase(bytes.begin() + begin, bytes.begin() + begin + size);
    starts.erase(starts.begin() + row + 1);
    shiftFrom(row + 1, -size);
}

void TFoldedTexts::Buffer::shiftFrom(int row, qsizetype by)
{
    if (by == 0)
        return;
    for (auto i = starts.begin() + row; i != starts.end(); ++i)
        *i += by;
}

void TFoldedTexts::Buffer::find(const Needle &needle, std::vector<int> &rows) const
{
    const char *base = bytes.data();
    const char *end = base + bytes.size();
    const char *from = base;
    int row = 0;
    const int last = int(starts.size()) - 2;
    while (from < end) {
        const char *hit = findNeedle(from, end, needle);
        if (!hit)
            return;
        const qsizetype at = hit - base;
        // Hits come in order, mostly in the next row or close after it:
        // gallop from the last one, then halve.
        int step = 1;
        while (row + step <= last && starts[row + step] <= at) {
            row += step;
            step *= 2;
        }
        const auto next
            = std::upper_bound(starts.begin() + row + 1, starts.begin() + std::min(row + step, last) + 1, at);
        row = int(std::distance(starts.begin(), next)) - 1;
        rows.push_back(row);
        from = base + starts[row + 1];
    }
}

bool TFoldedTexts::Buffer::contains(int row, const Needle &needle) const
{
    const char *base = bytes.data();
    return findNeedle(base + starts[row], base + starts[row + 1], needle) != nullptr;
}

void TFoldedTexts::clear()
{
    m_texts = {};
    m_phones = {};
}

namespace {

template <typename Out> void putTextsEntry(const TFoldedTexts::Texts &texts, Out &out)
{
    foldInto(texts[TFoldedTexts::Name], out);
    put(out, FieldEnd);
    foldInto(texts[TFoldedTexts::Address], out);
    put(out, FieldEnd);
    foldInto(texts[TFoldedTexts::Email], out);
    put(out, EntryEnd);
}

template <typename Out> void putPhoneEntry(const TFoldedTexts::Texts &texts, Out &out)
{
    const auto from = out.size();
    foldInto(texts[TFoldedTexts::Phone], out);
    out.resize(std::remove(out.begin() + from, out.end(), ' ') - out.begin());
    put(out, EntryEnd);
}

QByteArray textsEntry(const TFoldedTexts::Texts &texts)
{
    QByteArray entry;
    putTextsEntry(texts, entry);
    return entry;
}

QByteArray phoneEntry(const TFoldedTexts::Texts &texts)
{
    QByteArray entry;
    putPhoneEntry(texts, entry);
    return entry;
}

} // namespace

void TFoldedTexts::make(int rows, const std::function<Texts(int)> &textsOf)
{
    clear();
    size_t bytes = 0;
    for (int row = 0; row < rows; ++row) {
        for (const QUtf8StringView text : textsOf(row))
            bytes += size_t(text.size());
    }
    // Folded texts are hardly ever longer than the texts; a phone rarely
    // takes more than sixteen bytes.
    m_texts.bytes.reserve(bytes + size_t(rows) * 3);
    m_texts.starts.reserve(size_t(rows) + 1);
    m_phones.bytes.reserve(size_t(rows) * 16);
    m_phones.starts.reserve(size_t(rows) + 1);
    for (int row = 0; row < rows; ++row) {
        const Texts texts = textsOf(row);
        putTextsEntry(texts, m_texts.bytes);
        m_texts.starts.push_back(qsizetype(m_texts.bytes.size()));
        putPhoneEntry(texts, m_phones.bytes);
        m_phones.starts.push_back(qsizetype(m_phones.bytes.size()));
    }
}

void TFoldedTexts::append(const Texts &texts)
{
    m_texts.append(textsEntry(texts));
    m_phones.append(phoneEntry(texts));
}

void TFoldedTexts::insert(int row, const Texts &texts)
{
    m_texts.insert(row, textsEntry(texts));
    m_phones.insert(row, phoneEntry(texts));
}

void TFoldedTexts::replace(int row, const Texts &texts)
{
    m_texts.replace(row, textsEntry(texts));
    m_phones.replace(row, phoneEntry(texts));
}

void TFoldedTexts::remove(int row)
{
    m_texts.remove(row);
    m_phones.remove(row);
}

namespace {

// The query's words, folded, each once, the longest first: the longest is
// likely the rarest, so the first pass leaves the fewest rows for the rest.
// A word within another adds nothing.
std::vector<Needle> wordsOf(QStringView query)
{
    QList<QByteArray> words = FoldForSearch(query).split(' ');
    words.removeAll(QByteArray());
    std::stable_sort(words.begin(), words.end(),
                     [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
    std::vector<Needle> needles;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const auto within = [&](const QByteArray &longer) { return longer.contains(words[i]); };
        if (std::none_of(words.cbegin(), words.cbegin() + i, within))
            needles.emplace_back(words[i]);
    }
    return needles;
}

} // namespace

bool TFoldedTexts::containsWord(int row, const Needle &word) const
{
    return m_texts.contains(row, word) || m_phones.contains(row, word);
}

void TFoldedTexts::findWord(const Needle &word, std::vector<int> &rows) const
{
    m_byTexts.clear();
    m_byPhones.clear();
    m_texts.find(word, m_byTexts);
    m_phones.find(word, m_byPhones);
    rows.resize(m_byTexts.size() + m_byPhones.size());
    const auto end
        = std::set_union(m_byTexts.cbegin(), m_byTexts.cend(), m_byPhones.cbegin(), m_byPhones.cend(), rows.begin());
    rows.erase(end, rows.end());
}

void TFoldedTexts::find(QStringView query, std::vector<int> &rows, const std::vector<int> *among) const
{
    rows.clear();
    const std::vector<Needle> words = wordsOf(query);
    if (words.empty())
        return;
    // A row looked at alone costs a cache miss; past a few per cent of
    // the rows, one pass over them all is faster.
    auto word = words.cbegin();
    if (among && among->size() * 32 < size_t(size())) {
        rows.assign(among->cbegin(), among->cend());
    } else {
        findWord(*word, rows);
        ++word;
    }
    for (; word != words.cend() && !rows.empty(); ++word) {
        // The rows left lie in order, so that looking at each of them
        // beats another pass over all until they are a good part of all.
        if (rows.size() * 4 < size_t(size())) {
            const auto lacks = [&](int row) { return !containsWord(row, *word); };
            rows.erase(std::remove_if(rows.begin(), rows.end(), lacks), rows.end());
            continue;
        }
        findWord(*word, m_byWord);
        m_byTexts.resize(std::min(rows.size(), m_byWord.size()));
        const auto end
            = std::set_intersection(rows.cbegin(), rows.cend(), m_byWord.cbegin(), m_byWord.cend(), m_byTexts.begin());
        m_byTexts.erase(end, m_byTexts.end());
        rows.swap(m_byTexts);
    }
}
