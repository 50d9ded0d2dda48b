// SPDX-License-Identifier: GPL-3.0-or-later
#include "RowStore.h"

#include <algorithm>

char *TTextArena::allocate(size_t size)
{
    if (m_chunks.empty() || m_used + size > m_capacity) {
        m_capacity = std::max<size_t>(size, 1 << 20);
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(m_capacity));
        m_used = 0;
    }
    char *p = m_chunks.back().get() + m_used;
    m_used += size;
    return p;
}

void TTextArena::clear()
{
    m_chunks.clear();
    m_used = m_capacity = 0;
}

TStoredRow PackRow(TTextArena &arena, qint64 rowId, const std::array<QByteArrayView, RegisterFieldCount> &cells)
{
    TStoredRow row;
    row.rowId = rowId;
    size_t texts = 0;
    bool byteLengths = true;
    for (int i = 0; i < RegisterFieldCount; ++i) {
        if (cells[i].isNull())
            row.nulls |= 1u << i;
        texts += size_t(cells[i].size());
        byteLengths = byteLengths && cells[i].size() <= 0xff;
    }
    if (byteLengths)
        row.nulls |= TStoredRow::ByteLengths;
    const size_t header = byteLengths ? RegisterFieldCount : RegisterFieldCount * sizeof(quint32);
    char *p = arena.allocate(header + texts);
    row.text = p;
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
        if (!cell.isEmpty()) {
            std::memcpy(p, cell.data(), size_t(cell.size()));
            p += cell.size();
        }
    }
    return row;
}
