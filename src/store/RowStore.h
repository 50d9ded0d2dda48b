// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldDefs.h"

#include <QByteArrayView>
#include <QString>
#include <QUtf8StringView>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

inline constexpr int RegisterFieldCount = int(RegisterFields.size());

// One row as read: a pointer into the text arena, where the row lies as a
// header, then the lengths of its fields, then their UTF-8 bytes back to
// back. The header holds a bit per field without a value and two of the
// layout; the row's key follows it only where the ID field's text is not
// that key in decimal, which in the register's own files it always is.
// The lengths take a byte each when every field is shorter than 256 bytes
// (as nearly every row is), else four. So a million rows cost their texts
// and a few bytes each: a row is a pointer, and a key the ID already spells
// is not kept twice. A row without text (a new record not yet stored) has
// no value at all and no key.
struct TStoredRow
{
    static constexpr quint16 ByteLengths = 0x8000;
    static constexpr quint16 KeyIsId = 0x4000;
    static_assert(RegisterFieldCount <= 14);

    const char *text = nullptr;

    quint16 flags() const
    {
        quint16 f;
        std::memcpy(&f, text, sizeof f);
        return f;
    }
    bool isNull(int field) const { return !text || (flags() & (1u << field)); }
    qint64 rowId() const;
    QUtf8StringView bytes(int field) const
    {
        if (!text)
            return {};
        const quint16 f = flags();
        const char *lengths = text + sizeof f + ((f & KeyIsId) ? 0 : sizeof(qint64));
        if (f & ByteLengths) {
            const auto *byteLengths = reinterpret_cast<const quint8 *>(lengths);
            qsizetype begin = RegisterFieldCount;
            for (int i = 0; i < field; ++i)
                begin += byteLengths[i];
            return {lengths + begin, qsizetype(byteLengths[field])};
        }
        quint32 wide[RegisterFieldCount];
        std::memcpy(wide, lengths, sizeof wide);
        qsizetype begin = qsizetype(sizeof wide);
        for (int i = 0; i < field; ++i)
            begin += wide[i];
        return {lengths + begin, qsizetype(wide[field])};
    }
    std::optional<QString> value(int field) const
    {
        return isNull(field) ? std::nullopt : std::optional<QString>(bytes(field).toString());
    }
};

// Row texts live in large chunks that never move, so that a register of a
// million customers costs a few hundred allocations, not millions.
class TTextArena
{
public:
    char *allocate(size_t size);
    void clear();

private:
    std::vector<std::unique_ptr<char[]>> m_chunks;
    size_t m_used = 0;
    size_t m_capacity = 0;
};

// The one place a row's texts are laid out; a null view is no value.
TStoredRow PackRow(TTextArena &arena, qint64 rowId, const std::array<QByteArrayView, RegisterFieldCount> &cells);
