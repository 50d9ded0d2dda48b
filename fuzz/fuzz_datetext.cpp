// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary text as a date under the regional settings of a few
// locales, picked by the first byte. A text that reads must give a real date
// and time that writes and reads back the same, and the only failure a text
// may cause is the conversion error.

#include "DateText.h"
#include "Errors.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// clang-format off
// D_FMT, T_FMT, AM_STR and PM_STR as glibc has them.
const TFormatSettings Locales[] = {
    {QStringLiteral("%-d.%-m.%Y"), QStringLiteral("%H:%M:%S"), {}, {}},                         // cs_CZ
    {QStringLiteral("%m/%d/%Y"), QStringLiteral("%r"), QStringLiteral("AM"), QStringLiteral("PM")}, // en_US
    {QStringLiteral("%m/%d/%y"), QStringLiteral("%H:%M:%S"), QStringLiteral("AM"), QStringLiteral("PM")}, // C
    {QStringLiteral("%d.%m.%Y"), QStringLiteral("%H.%M.%S"), {}, {}},                           // fi_FI
    {QStringLiteral("%d/%m/%y"), QStringLiteral("%T"), QStringLiteral("am"), QStringLiteral("pm")}, // en_GB
    {QStringLiteral("%Y-%m-%d"), QStringLiteral("%H:%M:%S"), {}, {}},                           // hu_HU
    {QStringLiteral("%e.%m.%Y"), QStringLiteral("%k:%M:%S"), {}, {}},                           // bg_BG
    {QString::fromUtf8("%Y년 %m월 %d일"), QString::fromUtf8("%H시 %M분 %S초"),
     QString::fromUtf8("오전"), QString::fromUtf8("오후")},                                      // ko_KR
};
// clang-format on

[[noreturn]] void fail(const char *what, const QString &text, const QString &written)
{
    std::fprintf(stderr, "%s: read '%s', wrote '%s'\n", what, qPrintable(text), qPrintable(written));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const TFormatSettings &settings = Locales[data[0] % std::size(Locales)];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TDateTime value;
    try {
        value = StrToDateTime(text, settings);
    } catch (const EConvertError &) {
        return 0;
    }
    if (!value.date.isValid() || !value.time.isValid())
        fail("invalid date or time", text, {});
    const QString written = DateTimeToStr(value, settings);
    try {
        if (!(StrToDateTime(written, settings) == value))
            fail("reads back as another date", text, written);
    } catch (const EConvertError &) {
        fail("does not read back", text, written);
    }
    // The overview's arithmetic on whatever was read.
    for (int months : {10, 11, 12}) {
        try {
            IncMonth(value, months);
        } catch (const EConvertError &) {
        }
    }
    return 0;
}
