// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExactKeys.h"
#include "FoldedTexts.h"
#include "Statement.h"
#include "Utf8.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Checks one byte sequence at a time against the UTF-8 decoder, then against the other functions
// that judge the same bytes, so that they cannot come to disagree on what counts as text. Qt Test
// calls decode() once for every row that decode_data() adds, and the column names and types must
// match in both.
class TestUtf8 : public QObject
{
    Q_OBJECT

private slots:
    // The edges of each length, and every way bytes fail to be UTF-8.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<uint>("code"); // of the first code point
        QTest::addColumn<int>("length"); // 0: not UTF-8

        // A row that decodes must hold exactly one code point: decode() expects acceptance only
        // when the decoded length equals the row's size, so "AB" would wrongly be expected to
        // fail.
        QTest::newRow("ASCII") << "A"_ba << 0x41u << 1;
        // The explicit size keeps the NUL; without it the constructor would stop at that byte and
        // the row would be empty.
        QTest::newRow("NUL") << QByteArray("\0", 1) << 0u << 1;
        QTest::newRow("U+007F") << "\x7f"_ba << 0x7fu << 1;
        QTest::newRow("U+0080") << "\xc2\x80"_ba << 0x80u << 2;
        // 0xc4 gives the bits 0x04 and 0x8d gives 0x0d: (0x04 << 6) | 0x0d = 0x10d.
        QTest::newRow("č") << "\xc4\x8d"_ba << 0x10du << 2;
        QTest::newRow("U+07FF") << "\xdf\xbf"_ba << 0x7ffu << 2;
        QTest::newRow("U+0800") << "\xe0\xa0\x80"_ba << 0x800u << 3;
        QTest::newRow("U+D7FF") << "\xed\x9f\xbf"_ba << 0xd7ffu << 3;
        QTest::newRow("U+E000") << "\xee\x80\x80"_ba << 0xe000u << 3;
        QTest::newRow("U+FEFF") << "\xef\xbb\xbf"_ba << 0xfeffu << 3;
        QTest::newRow("U+FFFF") << "\xef\xbf\xbf"_ba << 0xffffu << 3;
        QTest::newRow("U+10000") << "\xf0\x90\x80\x80"_ba << 0x10000u << 4;
        QTest::newRow("U+10FFFF") << "\xf4\x8f\xbf\xbf"_ba << 0x10ffffu << 4;

        QTest::newRow("overlong NUL") << "\xc0\x80"_ba << 0u << 0;
        QTest::newRow("overlong U+007F") << "\xc1\xbf"_ba << 0u << 0;
        QTest::newRow("overlong 3 bytes, slash") << "\xe0\x80\xaf"_ba << 0u << 0;
        QTest::newRow("overlong U+07FF") << "\xe0\x9f\xbf"_ba << 0u << 0;
        QTest::newRow("overlong 4 bytes, slash") << "\xf0\x80\x80\xaf"_ba << 0u << 0;
        QTest::newRow("overlong U+FFFF") << "\xf0\x8f\xbf\xbf"_ba << 0u << 0;
        QTest::newRow("surrogate U+D800") << "\xed\xa0\x80"_ba << 0u << 0;
        QTest::newRow("surrogate U+DFFF") << "\xed\xbf\xbf"_ba << 0u << 0;
        // The bits add up to 0x100000 + 0x10000 = 0x110000, one past the last code point.
        QTest::newRow("past U+10FFFF") << "\xf4\x90\x80\x80"_ba << 0u << 0;
        QTest::newRow("lead byte F5") << "\xf5\x80\x80\x80"_ba << 0u << 0;
        QTest::newRow("lead byte FF") << "\xff"_ba << 0u << 0;
        QTest::newRow("five-byte form") << "\xf8\x88\x80\x80\x80"_ba << 0u << 0;
        QTest::newRow("lone continuation") << "\x80"_ba << 0u << 0;
        QTest::newRow("cut short at the end") << "\xe2\x82"_ba << 0u << 0;
        // The literal is split because a hex escape takes in every hex digit after it, and A is
        // one.
        QTest::newRow("ASCII where a continuation belongs") << "\xc4" "A"_ba << 0u << 0;
        QTest::newRow("Latin-1 í before a letter") << "\xedn"_ba << 0u << 0;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(uint, code);
        QFETCH(int, length);
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
        const Utf8::CodePoint decoded = Utf8::Decode(p, p + bytes.size());
        QCOMPARE(decoded.length, length);
        if (length)
            QCOMPARE(uint(decoded.code), code);

        // Each reader of the register's bytes gives the same answer.
        const bool whole = length == bytes.size();
        QCOMPARE(Utf8::IsValid(bytes), whole);
        QCOMPARE(IsUtf8Text(bytes), whole);
        QCOMPARE(TExactKeys::KeyOf(QUtf8StringView(bytes)) != 0, whole);
        // Between two letters, a sequence cut short meets an "x" instead of the end: e2 82 becomes
        // 78 e2 82 78.
        const QByteArray framed = "x"_ba + bytes + "x"_ba;
        QCOMPARE(Utf8::IsValid(framed), whole);
        // A byte that is not UTF-8 stays as it is in the folded copy,
        // where a folded query, always UTF-8, cannot match it.
        if (!length)
            QVERIFY(FoldForSearch(QUtf8StringView(framed)).startsWith("x"_ba + bytes.front()));
    }

    // The table cannot hold this case, since length 0 there means refused.
    void emptyIsText() { QVERIFY(Utf8::IsValid(QByteArrayView("", 0))); }
};

QTEST_GUILESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
