// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// The one reading of UTF-8 in the store, strict as the standard is: an
// overlong form, a surrogate or a code point past U+10FFFF is not UTF-8,
// so that what the search folds, what the lookups key and what a tool
// takes for text agree on every byte.
namespace Utf8 {

struct CodePoint
{
    char32_t code = 0;
    int length = 0; // bytes taken; 0 when the bytes at hand are not UTF-8
};

// The code point that starts at `p` (before `end`).
inline CodePoint Decode(const uchar *p, const uchar *end)
{
    const uchar b = *p;
    if (b < 0x80)
        return {b, 1};
    int length;
    char32_t code;
    char32_t least;
    if ((b & 0xe0) == 0xc0) {
        length = 2, code = b & 0x1f, least = 0x80;
    } else if ((b & 0xf0) == 0xe0) {
        length = 3, code = b & 0x0f, least = 0x800;
    } else if ((b & 0xf8) == 0xf0) {
        length = 4, code = b & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (end - p < length)
        return {};
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return {};
        code = code << 6 | (p[i] & 0x3f);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return {};
    return {code, length};
}

bool IsValid(QByteArrayView bytes);

} // namespace Utf8
