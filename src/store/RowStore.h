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

// One row as read. Its fields lie in the text arena: first their lengths,
// then their UTF-8 bytes back to back. The lengths take a byte each when
// every field is shorter than 256 bytes (as nearly every row is), else
// four; so a million rows cost their texts and a few bytes each, not an
// offset table each. `nulls` has a bit per field without a value. A row
// that holds no text has no text at all.
struct TStoredRow
{
    static constexpr quint16 ByteLengths = 0x8000;

    qint64 rowId = 0;
    const char *text = nullptr;
    quint16 nulls = 0;

    bool isNull(int field) const { return nulls & (1u << field); }
    QUtf8StringView bytes(int field) const
    {
        if (!text)
            return {};
        if (nulls & ByteLengths) {
            const auto *lengths = reinterpret_cast<const quint8 *>(text);
            qsizetype begin = RegisterFieldCount;
            for (int i = 0; i < field; ++i)
                begin += lengths[i];
            return {text + begin, qsizetype(lengths[field])};
        }
        quint32 lengths[RegisterFieldCount];
        std::memcpy(lengths, text, sizeof lengths);
        qsizetype begin = qsizetype(sizeof lengths);
        for (int i = 0; i < field; ++i)
            begin += lengths[i];
        return {text + begin, qsizetype(lengths[field])};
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
