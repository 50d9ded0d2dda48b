// SPDX-License-Identifier: GPL-3.0-or-later
#include "RowStore.h"

#include <algorithm>
#include <charconv>

namespace {

// Whether `text` is `key` as the engine writes an integer: the ID field
// of a register file is its row key.
bool spells(QByteArrayView text, qint64 key)
{
    // The longest qint64, -9223372036854775808, takes 20 characters.
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), key);
    // The match is exact, so "007" does not spell 7; rowId() can then parse the key back from the
    // ID text.
    return error == std::errc() && text.size() == end - digits
        && std::memcmp(text.data(), digits, size_t(text.size())) == 0;
}

} // namespace

char *TTextArena::allocate(size_t size)
{
    // A new chunk leaves the earlier ones where they are, so rows already packed keep valid
    // pointers. A request above 1 MiB gets a chunk of its own size.
    if (m_chunks.empty() || m_used + size > m_capacity) {
        m_capacity = std::max<size_t>(size, 1 << 20);
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(m_capacity));
        m_used = 0;
    }
    char *p = m_chunks.back().get() + m_used;
    m_used += size;
    return p;
}

// Frees the memory behind every row packed here; their text pointers must not be used afterwards.
void TTextArena::clear()
{
    m_chunks.clear();
    m_used = m_capacity = 0;
}

qint64 TStoredRow::rowId() const
{
    if (!text)
        return 0;
    const quint16 f = flags();
    if (!(f & KeyIsId)) {
        qint64 key;
        // Copied bytewise because packed rows are not aligned.
        std::memcpy(&key, text + sizeof f, sizeof key);
        return key;
    }
    const QUtf8StringView id = bytes(0);
    qint64 key = 0;
    std::from_chars(id.data(), id.data() + id.size(), key);
    return key;
}

TStoredRow PackRow(TTextArena &arena, qint64 rowId, const std::array<QByteArrayView, RegisterFieldCount> &cells)
{
    quint16 flags = 0;
    size_t texts = 0;
    bool byteLengths = true;
    for (int i = 0; i < RegisterFieldCount; ++i) {
        // Bit i marks a NULL field, which its length of 0 alone could not tell from an empty text.
        if (cells[i].isNull())
            flags |= 1u << i;
        texts += size_t(cells[i].size());
        // One cell of 256 bytes or more switches the whole row to 32-bit lengths.
        byteLengths = byteLengths && cells[i].size() <= 0xff;
    }
    if (byteLengths)
        flags |= TStoredRow::ByteLengths;
    if (!cells[0].isNull() && spells(cells[0], rowId))
        flags |= TStoredRow::KeyIsId;
    // With an ID "42" and row key 42 the key is not stored; otherwise it adds 8 bytes after the
    // flags.
    const size_t header = sizeof flags + ((flags & TStoredRow::KeyIsId) ? 0 : sizeof rowId)
        + (byteLengths ? RegisterFieldCount : RegisterFieldCount * sizeof(quint32));
    char *p = arena.allocate(header + texts);
    TStoredRow row;
    row.text = p;
    std::memcpy(p, &flags, sizeof flags);
    p += sizeof flags;
    if (!(flags & TStoredRow::KeyIsId)) {
        std::memcpy(p, &rowId, sizeof rowId);
        p += sizeof rowId;
    }
    for (const QByteArrayView &cell : cells) {
        if (byteLengths) {
            *p++ = char(quint8(cell.size()));
        } else {
            const auto length = quint32(cell.size());
            std::memcpy(p, &length, sizeof length);
            p += sizeof length;
        }
    }
    for (const QByteArrayView &cell : cells) {
        // An empty or NULL cell may have no data pointer, which memcpy must not be given.
        if (!cell.isEmpty()) {
            std::memcpy(p, cell.data(), size_t(cell.size()));
            p += cell.size();
        }
    }
    return row;
}
