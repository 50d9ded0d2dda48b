// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExactKeys.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The walk takes the keys eight at a time: a candidate must be found at
// either edge of a step, in the tail after the last whole step, and from
// a start inside a step, never before it.
class TestExactKeys : public QObject
{
    Q_OBJECT

private slots:
    void nextCandidate_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("matching"); // rows holding the wanted phone
        QTest::addColumn<QList<int>>("notText");  // rows whose phone is not UTF-8
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");

        QTest::newRow("none") << 37 << QList<int>{} << QList<int>{} << 0 << -1;
        QTest::newRow("first") << 37 << QList<int>{0} << QList<int>{} << 0 << 0;
        QTest::newRow("end of a step") << 37 << QList<int>{7} << QList<int>{} << 0 << 7;
        QTest::newRow("start of a step") << 37 << QList<int>{8} << QList<int>{} << 0 << 8;
        QTest::newRow("in the tail") << 37 << QList<int>{36} << QList<int>{} << 0 << 36;
        QTest::newRow("fewer rows than a step") << 5 << QList<int>{4} << QList<int>{} << 0 << 4;
        QTest::newRow("the earlier of two in a step") << 37 << QList<int>{19, 21} << QList<int>{} << 0 << 19;
        QTest::newRow("from inside a step, past one") << 37 << QList<int>{9, 13} << QList<int>{} << 10 << 13;
        QTest::newRow("from the match itself") << 37 << QList<int>{13} << QList<int>{} << 13 << 13;
        QTest::newRow("from past the last") << 37 << QList<int>{13} << QList<int>{} << 14 << -1;
        QTest::newRow("from before the start") << 37 << QList<int>{3} << QList<int>{} << -5 << 3;
        QTest::newRow("not UTF-8 is a candidate") << 37 << QList<int>{30} << QList<int>{17} << 0 << 17;
        QTest::newRow("not UTF-8 in the tail") << 37 << QList<int>{} << QList<int>{35} << 33 << 35;
    }
    void nextCandidate()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, matching);
        QFETCH(QList<int>, notText);
        QFETCH(int, from);
        QFETCH(int, expected);

        const QByteArray wanted = "777 123 456"_ba;
        TExactKeys keys;
        QList<QByteArray> phones;
        for (int row = 0; row < rows; ++row) {
            if (matching.contains(row))
                phones.append(wanted);
            else if (notText.contains(row))
                phones.append("\xff\xfe"_ba);
            else
                phones.append(QByteArray::number(600000000 + row));
        }
        for (const QByteArray &phone : std::as_const(phones))
            keys.append({QUtf8StringView("jméno"), QUtf8StringView("adresa"), QUtf8StringView(phone)});

        // Rows whose other phones share the key by chance are candidates
        // too; the test wants only its own.
        const TExactKeys::Key key = TExactKeys::KeyOf(QUtf8StringView(wanted));
        for (int row = 0; row < rows; ++row) {
            if (!matching.contains(row) && TExactKeys::KeyOf(QUtf8StringView(phones[row])) == key)
                QSKIP("a made-up phone shares the wanted key");
        }
        QCOMPARE(keys.nextCandidate(TExactKeys::Phone, key, from), expected);
    }
};

QTEST_GUILESS_MAIN(TestExactKeys)
#include "tst_exactkeys.moc"
