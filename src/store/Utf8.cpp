// SPDX-License-Identifier: GPL-3.0-or-later
#include "Utf8.h"

bool Utf8::IsValid(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        // Most text is ASCII: no call for it.
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int length = Decode(p, end).length;
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}
