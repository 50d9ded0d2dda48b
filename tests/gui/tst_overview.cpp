// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "DateText.h"
#include "FieldNames.h"
#include "RegisterFixture.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Gives the three band colours a readable name. Other colours come back as "#rrggbb", so a wrong
// one shows up in the failed comparison instead of passing for a band.
QString colourName(const QColor &c)
{
    if (c == QColor(128, 0, 128))
        return u"purple"_s;
    if (c == QColor(255, 0, 0))
        return u"red"_s;
    if (c == QColor(0, 0, 255))
        return u"blue"_s;
    return c.name();
}

// Customers (name, inspection date text; a null text stores no value) in a
// register, the main window over it, and the boxes it shows.
struct OverviewFixture : WindowFixture
{
    // The register is created and filled before start(), so the window opens over the finished
    // table. An empty list leaves a table without records.
    explicit OverviewFixture(const QList<std::pair<QString, QString>> &customers)
    {
        reg.createRegister();
        QList<QStringList> records;
        for (const auto &[name, date] : customers)
            records << QStringList{name, date};
        reg.addRecords({RegisterField::Name, RegisterField::InspectionDate}, records);
        start();
    }

    // Today as the clock says for the press.
    void press(const QDate &today)
    {
        // The clock must be set before the click, because the handler runs inside mouseClick. The
        // lambda holds its own copy of the date, as it stays installed after this method returns.
        SetClock([today] { return QDateTime(today, QTime(9, 41)); });
        QTest::mouseClick(form->Button3, Qt::LeftButton);
    }

    // Each line as "text (colour)": every name a line of its own, in one
    // colour (what an empty name shows too).
    QStringList lines() const
    {
        QStringList result;
        const TRichEdit *box = form->RichEdit1;
        for (int i = 0; i < box->lineCount(); ++i) {
            const QString text = box->lineText(i);
            // QTextDocument keeps a soft break inside a paragraph as LineSeparator, so both
            // characters are looked for. One such line replaces the whole result with a message
            // that matches no expected list.
            if (text.contains(u'\n') || text.contains(QChar::LineSeparator))
                return {u"line %1 has more than one line"_s.arg(i)};
            result << text + QStringLiteral(" (") + colourName(box->lineColour(i)) + u')';
        }
        return result;
    }
};

} // namespace

// Each test builds its own register and window, presses the button on a chosen day, then compares
// the box's lines, the message boxes and the current record.
class TestOverview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetFormatSettings(czechSettings()); }
    // Qt Test runs this after every test and every data row, so no row inherits the day set by the
    // one before.
    void cleanup() { SetClock({}); }

    // A band starts on the day that lies 12, 11 or 10 whole months after the inspection, and the
    // highest band reached wins. 15.3.2025 turns blue on 15.1.2026, red on 15.2.2026 and purple on
    // 15.3.2026.
    void bands_data()
    {
        QTest::addColumn<QString>("inspected");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("colour"); // empty: not listed

        QTest::newRow("12 months to the day") << u"15.3.2025"_s << QDate(2026, 3, 15) << u"purple"_s;
        QTest::newRow("11 months to the day") << u"15.3.2025"_s << QDate(2026, 2, 15) << u"red"_s;
        QTest::newRow("10 months to the day") << u"15.3.2025"_s << QDate(2026, 1, 15) << u"blue"_s;
        QTest::newRow("a day short of 10") << u"15.3.2025"_s << QDate(2026, 1, 14) << QString();
        QTest::newRow("a day short of 11") << u"15.3.2025"_s << QDate(2026, 2, 14) << u"blue"_s;
        QTest::newRow("a day short of 12") << u"15.3.2025"_s << QDate(2026, 3, 14) << u"red"_s;
        QTest::newRow("years ago") << u"1.1.2001"_s << QDate(2026, 3, 14) << u"purple"_s;
        QTest::newRow("31 Aug, 29 Jun") << u"31.8.2025"_s << QDate(2026, 6, 29) << QString();
        QTest::newRow("31 Aug, 30 Jun (June is short)") << u"31.8.2025"_s << QDate(2026, 6, 30) << u"blue"_s;
        // Months are counted from the inspection itself, not from the previous limit. 31 Aug plus
        // 10 is cut to 30 Jun, but plus 11 is 31 Jul, so 30 Jul is still blue.
        QTest::newRow("31 Aug, 30 Jul") << u"31.8.2025"_s << QDate(2026, 7, 30) << u"blue"_s;
        QTest::newRow("31 Aug, 31 Jul") << u"31.8.2025"_s << QDate(2026, 7, 31) << u"red"_s;
        // 31 Mar plus 11 months falls on the last day of February: the 29th in 2024, the 28th in
        // 2025.
        QTest::newRow("31 Mar + 11 in a leap year") << u"31.3.2023"_s << QDate(2024, 2, 29) << u"red"_s;
        QTest::newRow("31 Mar + 11, day before") << u"31.3.2023"_s << QDate(2024, 2, 28) << u"blue"_s;
        QTest::newRow("31 Mar + 11 in a common year") << u"31.3.2024"_s << QDate(2025, 2, 28) << u"red"_s;
        QTest::newRow("in the future") << u"1.1.2027"_s << QDate(2026, 12, 15) << QString();
        // The limit keeps the inspection's time: 12 months end on 15.3.2026 at 10:00, while
        // press() sets the clock to 9:41, so purple waits until the next day.
        QTest::newRow("time of day: a day later") << u"15.3.2025 10:00:00"_s << QDate(2026, 3, 15) << u"red"_s;
        QTest::newRow("time of day: next day") << u"15.3.2025 10:00:00"_s << QDate(2026, 3, 16) << u"purple"_s;
    }
    void bands()
    {
        QFETCH(QString, inspected);
        QFETCH(QDate, today);
        QFETCH(QString, colour);
        OverviewFixture f({{u"Novák Jan"_s, inspected}});
        f.press(today);
        QCOMPARE(f.boxTexts(), QStringList());
        const QStringList expected = colour.isEmpty() ? QStringList() : QStringList{u"Novák Jan ("_s + colour + u')'};
        QCOMPARE(f.lines(), expected);
    }

    // On 15.12.2026, B is only six months old and is left out, while C reached 10 months on
    // 10.12.2026. The record without a name still gets its own line.
    void linesFollowTableOrder()
    {
        OverviewFixture f({{u"A"_s, u"1.1.2025"_s},
                           {u"B"_s, u"1.6.2026"_s},
                           {u"C"_s, u"10.2.2026"_s},
                           {QString(), u"1.1.2024"_s},
                           {u"D"_s, u"1.2.2026"_s}});
        // Moved off the first record, so that A in the list shows the walk starting at the top,
        // wherever the user stood.
        f.form->ADOTable1->MoveTo(2);
        f.form->RichEdit1->setPlainText(u"typed by the user"_s);
        f.press(QDate(2026, 12, 15));
        f.press(QDate(2026, 12, 15)); // each press starts afresh
        QCOMPARE(f.lines(), QStringList({u"A (purple)"_s, u"C (blue)"_s, u" (purple)"_s, u"D (blue)"_s}));
        QCOMPARE(f.form->ADOTable1->RecNo(), 1);
    }

    // Long lists: every name its own paragraph with its own colour, empty
    // names included, across runs of one colour of any length; copying the
    // box gives one name per line.
    void manyLinesKeepTheirColours()
    {
        // Dates and colours share an index. Seen on 15.12.2026, the dates are past 12, 11 and 10
        // months, and the last is too recent to be listed.
        const QStringList dates{u"1.1.2025"_s, u"1.1.2026"_s, u"10.2.2026"_s, u"1.12.2026"_s};
        const QStringList colours{u"purple"_s, u"red"_s, u"blue"_s, QString()};
        QList<std::pair<QString, QString>> records;
        QStringList expected, names;
        // Uneven divisors vary the runs: i from 0 to 6 all give band 0, then i = 7 gives 7 / 1 % 4
        // = 3, which is not listed.
        for (int i = 0; i < 300; ++i) {
            // Runs of one colour of varying length, across block ends.
            const int band = (i / (1 + i % 7)) % 4;
            // Every eleventh name is null, starting with i = 0, so the very first line of the box
            // is an empty one.
            const QString name = i % 11 == 0 ? QString() : u"Zákazník %1"_s.arg(i);
            records.append({name, dates[band]});
            if (!colours[band].isEmpty()) {
                expected << name + u" ("_s + colours[band] + u')';
                names << name;
            }
        }
        OverviewFixture f(records);
        f.press(QDate(2026, 12, 15));
        QCOMPARE(f.lines(), expected);
        QCOMPARE(f.form->RichEdit1->lineCount(), expected.size());
        // Line breaks stand only between names: an extra one at the end, or a lost empty name,
        // would fail here.
        QCOMPARE(f.form->RichEdit1->toPlainText(), names.join(u'\n'));
    }

    // A screen reader reads the box a name a line, whatever the name's
    // length or colour.
    void screenReaderReadsANameALine()
    {
        OverviewFixture f(
            {{u"Novák Jan"_s, u"1.1.2025"_s}, {QString(), u"1.1.2025"_s}, {u"Dvořáková Šárka"_s, u"10.2.2026"_s}});
        f.press(QDate(2026, 12, 15));
        // Qt owns the returned interface, so the test must not delete it.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.form->RichEdit1);
        QVERIFY(iface && iface->textInterface());
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QAccessibleTextInterface *text = iface->textInterface();
        QStringList read;
        int start = 0, end = 0;
        // The end offset lies just behind the line's text, so end + 1 steps over the break. Here
        // the lines span 0 to 9, 10 to 10 and 11 to 26. The <= lets an empty last line be read
        // too.
        for (int offset = 0; offset <= text->characterCount(); offset = end + 1)
            read << text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(read, (QStringList{u"Novák Jan"_s, QString(), u"Dvořáková Šárka"_s}));
    }

    void unreadableDateStopsTheWalk_data()
    {
        QTest::addColumn<QString>("third");
        QTest::addColumn<QString>("box");
        QTest::newRow("no value") << QString() << u"'' is not a valid date and time."_s;
        QTest::newRow("empty") << QString(u""_s) << u"'' is not a valid date and time."_s;
        QTest::newRow("not a date") << u"31.2.2025"_s << u"'31.2.2025' is not a valid date and time."_s;
        // This text is a valid date, but 12 months later is the year 10000, so the failure comes
        // from adding the months, with a different message.
        QTest::newRow("last year of the calendar") << u"1.1.9999"_s << u"Invalid argument to date encode."_s;
    }
    void unreadableDateStopsTheWalk()
    {
        QFETCH(QString, third);
        QFETCH(QString, box);
        OverviewFixture f(
            {{u"A"_s, u"1.1.2020"_s}, {u"B"_s, u"1.12.2026"_s}, {u"C"_s, third}, {u"D"_s, u"1.1.2020"_s}});
        f.press(QDate(2026, 12, 15));
        QCOMPARE(f.boxTexts(), QStringList{box});
        // A was listed before the failure and stays. D is long overdue but missing, because the
        // walk ended at C.
        QCOMPARE(f.lines(), QStringList{u"A (purple)"_s});
        QCOMPARE(f.form->ADOTable1->RecNo(), 3); // the user sees which record
    }

    void emptyRegister()
    {
        OverviewFixture f({});
        f.form->RichEdit1->setPlainText(u"old"_s);
        f.press(QDate(2026, 12, 15));
        QCOMPARE(f.boxTexts(), QStringList());
        // A QTextDocument holds one block even when empty, yet lineCount() has to report 0 here,
        // or lines() would return an empty line for an empty box.
        QCOMPARE(f.form->RichEdit1->lineCount(), 0);
        QCOMPARE(f.form->RichEdit1->toPlainText(), QString());
    }
};

QTEST_MAIN(TestOverview)
#include "tst_overview.moc"
