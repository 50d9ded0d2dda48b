// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExactKeys.h"

#include "Utf8.h"

#include <QHashFunctions>

#include <algorithm>

TExactKeys::Key TExactKeys::KeyOf(QUtf8StringView text)
{
    if (!Utf8::IsValid(text))
        return 0;
    const size_t hash = qHashBits(text.data(), size_t(text.size()));
    const auto key = Key(hash ^ hash >> 16 ^ hash >> 32 ^ hash >> 48);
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
    for (size_t row = size_t(std::max(from, 0)); row < keys.size(); ++row) {
        if (keys[row] == key || keys[row] == 0)
            return int(row);
    }
    return -1;
}
