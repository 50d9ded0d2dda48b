// SPDX-License-Identifier: GPL-3.0-or-later
#include "PickListModel.h"
#include "PrefixIndex.h"

#include <QAbstractItemModelTester>

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks the search for the first item, in list order, that begins with a typed prefix whatever
// the case, -1 meaning none. The texts are packed, TPrefixIndex is built over them and asked, and
// its answers are compared with a table of chosen cases and with a plain walk over a random list.
// The last test asks the same of TPickListModel, which takes its texts in batches.
TPackedTexts pack(const QStringList &items)
{
    TPackedTexts packed;
    for (const QString &item : items)
        packed.Append(item);
    return packed;
}

} // namespace

class TestPrefixIndex : public QObject
{
    Q_OBJECT

private slots:
    void firstStartingWith_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("expected");

        // Positions matter here: Novák Jan stands at 0, 3 and 4, the second time in small letters,
        // and the lowest must win. Al, Alb and Albert Karel at 6, 7 and 9 each begin the next,
        // with an empty text between them.
        const QStringList names{u"Novák Jan"_s, u"Nováková Eva"_s, u"Černá Eva"_s, u"novák jan"_s,
                                u"Novák Jan"_s, u"Šťastný Jan"_s, u"Al"_s, u"Alb"_s, u""_s, u"Albert Karel"_s};
        QTest::newRow("empty list") << QStringList() << u"N"_s << -1;
        QTest::newRow("one letter: first in list order") << names << u"n"_s << 0;
        QTest::newRow("letter case ignored") << names << u"NOVÁKOVÁ"_s << 1;
        QTest::newRow("caron capital") << names << u"č"_s << 2;
        QTest::newRow("caron, longer than the key") << names << u"ŠŤASTNÝ J"_s << 5;
        QTest::newRow("longer than the key, later item") << names << u"Nováková E"_s << 1;
        QTest::newRow("duplicates: the first") << names << u"Novák Jan"_s << 0;
        QTest::newRow("item is a prefix of another") << names << u"Al"_s << 6;
        QTest::newRow("the longer of the two") << names << u"Alb"_s << 7;
        QTest::newRow("past the shorter item") << names << u"Albe"_s << 9;
        QTest::newRow("longer than every item") << names << u"Novák Jan Josef"_s << -1;
        QTest::newRow("begins no item") << names << u"X"_s << -1;
        QTest::newRow("after every item") << names << u"Ž"_s << -1;
        QTest::newRow("four letters exactly") << names << u"černá"_s.left(4) << 2;
        // Any text begins with the empty prefix, so the answer is the first item.
        QTest::newRow("empty prefix") << names << QString() << 0;
        // The bold letter takes two UTF-16 units; the A after it must still match a small a, which
        // only the second item has there.
        QTest::newRow("outside the basic plane") << QStringList{u"𝐀b"_s, u"𝐀a"_s} << u"𝐀A"_s << 1;
        // Characters, not UTF-16 units: an emoji is one, and a letter
        // outside the basic plane has a case too (Deseret 𐐀 and 𐐨).
        const QStringList wide{u"😀 Smajlík"_s, u"𐐨a Zadní"_s, u"𐐀b Přední"_s, u"😀😀😀😀 Čtyři"_s};
        QTest::newRow("an emoji") << wide << u"😀"_s << 0;
        QTest::newRow("an emoji and more") << wide << u"😀 s"_s << 0;
        QTest::newRow("four emoji: longer than the key") << wide << u"😀😀😀😀"_s << 3;
        // The capital and the small letter are equal when case is ignored, so the earlier item, 1,
        // wins over the one written with the capital; in the next row the b decides for 2.
        QTest::newRow("capital outside the plane finds the small one first") << wide << u"𐐀"_s << 1;
        QTest::newRow("small outside the plane, then a letter") << wide << u"𐐨B"_s << 2;
        // left(1) cuts the pair and leaves a lone surrogate, which still begins item 0 unit by
        // unit.
        QTest::newRow("half an emoji") << wide << u"😀"_s.left(1) << 0;
        // clang-format on
    }
    void firstStartingWith()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, prefix);
        QFETCH(int, expected);
        const TPackedTexts packed = pack(items);
        TPrefixIndex index;
        index.Build(&packed);
        QCOMPARE(index.FirstStartingWith(prefix), expected);
    }

    // The index answers exactly what a walk over the list answers, for
    // every prefix of every item (half characters included) and its
    // variants in case.
    void agreesWithAWalk()
    {
        const QStringList syllables{u"no"_s, u"vá"_s, u"k "_s, u"ČE"_s, u"rn"_s, u"á"_s, u"Š"_s,
                                    u"ť"_s,  u"a"_s,  u"ř"_s,  u"😀"_s,  u"𐐀"_s,  u"𐐨"_s, u"𝐀x"_s};
        // A fixed seed gives the same list at each run, so a failure can be repeated.
        QRandomGenerator random(7);
        QStringList items;
        for (int i = 0; i < 3000; ++i) {
            QString item;
            // The upper bound is left out: 0 to 5 syllables, where 0 makes an empty item.
            const int parts = random.bounded(0, 6);
            for (int j = 0; j < parts; ++j)
                item += syllables[random.bounded(int(syllables.size()))];
            items << item;
        }
        const TPackedTexts packed = pack(items);
        TPrefixIndex index;
        index.Build(&packed);
        // The answer to measure by: the first match in list order, with Qt's own comparison
        // without case.
        const auto walk = [&items](const QString &prefix) {
            for (int i = 0; i < items.size(); ++i) {
                if (items[i].startsWith(prefix, Qt::CaseInsensitive))
                    return i;
            }
            return -1;
        };
        // Each question costs a walk of up to 3000 items, so only one item in seven supplies
        // prefixes.
        for (int i = 0; i < items.size(); i += 7) {
            // Going one past the end repeats the whole text, as left() stops there; for an empty
            // item it is what brings in the empty prefix and a bare x.
            for (int length = 1; length <= items[i].size() + 1; ++length) {
                for (const QString &prefix :
                     {items[i].left(length), items[i].left(length).toUpper(), items[i].left(length) + u'x'}) {
                    QCOMPARE(index.FirstStartingWith(prefix), walk(prefix));
                }
            }
        }
    }

    // The list model shows the packed texts and answers from an index that
    // follows a second batch.
    void pickListModel()
    {
        TPickListModel model;
        // Attached while the model is empty, so that it watches the rows of both batches being
        // added.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.FirstStartingWith(u"a"), -1);
        model.Append(pack({u"Černá Eva"_s, QString(), u"Novák Jan"_s}));
        model.Append(pack({u"Albert"_s, u"Černý Petr"_s}));
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.data(model.index(0, 0)).toString(), u"Černá Eva"_s);
        QCOMPARE(model.data(model.index(1, 0)).toString(), QString());
        // Černá Eva in row 0 parts from this prefix only at the fifth letter. The second batch
        // goes on from row 3, which makes Černý Petr row 4.
        QCOMPARE(model.FirstStartingWith(u"ČERNÝ"), 4);
        QCOMPARE(model.FirstStartingWith(u"al"), 3);
    }
};

// No window is opened, so a core application is enough.
QTEST_GUILESS_MAIN(TestPrefixIndex)
#include "tst_prefixindex.moc"
