// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin due: the overview's list for scripts. The tool is run on a
// fixed day through VORBANY_TODAY, which stands in for the clock.

#include "AdminTest.h"
#include "FieldNames.h"
#include "SmtpServer.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Runs vorbany-admin due on small registers built for each test and compares the list, the error
// stream and the exit status with what is expected. RunDue fixes the current day, so a stored
// inspection date has one known outcome: 10, 11 or 12 months passed, never inspected, not due, or
// unreadable. The tests cover month arithmetic at its edges, the text, CSV and PDF forms, dates
// that cannot be used, a PDF that cannot be written, and control characters in stored fields. Exit
// status 1 goes with a skipped record or an unwritten file, even when a list was produced.
const QString Inspected = RegisterField::InspectionDate.toString();
const QString Name = RegisterField::Name.toString();
const QString Phone = RegisterField::Contact.toString();
const QString Email = RegisterField::Email.toString();
const QString Address = RegisterField::Address.toString();
const QString Note = RegisterField::Note.toString();

// Runs due on the Vorbany.mdb in dir as if the day were today, given as yyyy-MM-dd. The arguments
// in more follow the register name.
Outcome RunDue(const QString &dir, const QString &today, const QStringList &more = {})
{
    return RunAdmin(dir, QStringList{u"due"_s, u"Vorbany.mdb"_s} + more, {{u"VORBANY_TODAY"_s, today}});
}

} // namespace

class TestAdminDue : public QObject
{
    Q_OBJECT

private slots:
    void bandOnEdgeDays_data();
    void bandOnEdgeDays();
    void listsInTableOrder_data();
    void listsInTableOrder();
    void passesOverUnreadableDates();
    void neverInspectedInCsv();
    void listForRoundOnPaper();
    void pdfNotWrittenLeavesNothing();
    void controlCharactersDoNotReachTerminal_data();
    void controlCharactersDoNotReachTerminal();
};

void TestAdminDue::bandOnEdgeDays_data()
{
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("inspected"); // as stored, in the C locale's short date
    QTest::addColumn<QByteArray>("band");   // empty: not listed

    // Counting goes by calendar months, not by days: 03/15/2026 plus 10 months is 2027-01-15, so
    // the 14th is a day short and the 15th is in band 10.
    QTest::newRow("a day short of 10 months") << u"2027-01-14"_s << u"03/15/2026"_s << QByteArray();
    QTest::newRow("10 months to the day") << u"2027-01-15"_s << u"03/15/2026"_s << QByteArray("10");
    QTest::newRow("11 months to the day") << u"2027-02-15"_s << u"03/15/2026"_s << QByteArray("11");
    QTest::newRow("12 months to the day") << u"2027-03-15"_s << u"03/15/2026"_s << QByteArray("12");
    // Band 12 has no upper end: seven years without an inspection still show as 12.
    QTest::newRow("years ago") << u"2027-03-15"_s << u"01/01/2020"_s << QByteArray("12");
    // A date later than today is neither due nor an error; the error stream stays empty.
    QTest::newRow("in the future") << u"2027-01-15"_s << u"02/01/2027"_s << QByteArray();
    QTest::newRow("31 August, a day before June's end") << u"2027-06-29"_s << u"08/31/2026"_s << QByteArray();
    // 31 August plus 10 months would be 31 June, which does not exist, so the day is cut to the
    // 30th and the band starts there.
    QTest::newRow("31 August, 30 June") << u"2027-06-30"_s << u"08/31/2026"_s << QByteArray("10");
    // The cut does not carry over to the next band: 11 months are counted from 31 August again and
    // end on 31 July, so 30 July is still band 10.
    QTest::newRow("31 August, 30 July") << u"2027-07-30"_s << u"08/31/2026"_s << QByteArray("10");
    QTest::newRow("31 August, 31 July") << u"2027-07-31"_s << u"08/31/2026"_s << QByteArray("11");
    QTest::newRow("leap day, 27 February") << u"2025-02-27"_s << u"02/29/2024"_s << QByteArray("11");
    // 29 February 2024 plus 12 months falls in a year without a leap day, so the 28th counts. On
    // the 27th band 11, reached on 29 January, still holds.
    QTest::newRow("leap day, 28 February") << u"2025-02-28"_s << u"02/29/2024"_s << QByteArray("12");
    // The time of day counts: the 10 months end at 08:00 on 2027-01-15, later than the start of
    // that day, so the record is first listed on the 16th.
    QTest::newRow("time of day, on the day") << u"2027-01-15"_s << u"03/15/2026 08:00:00"_s << QByteArray();
    QTest::newRow("time of day, the day after") << u"2027-01-16"_s << u"03/15/2026 08:00:00"_s << QByteArray("10");
}

void TestAdminDue::bandOnEdgeDays()
{
    QFETCH(QString, today);
    QFETCH(QString, inspected);
    QFETCH(QByteArray, band);
    QTemporaryDir dir;
    // clang-format off
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {
        {{Name, u"Novák Jan"_s}, {Phone, u"777 123 456"_s}, {Email, u"jan@example.cz"_s}, {Inspected, inspected}},
    }));
    // clang-format on

    const Outcome outcome = RunDue(dir.path(), today);
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    // An empty band stands for no line at all. The exit status is 0 either way: an empty list is
    // not a failure.
    QCOMPARE(outcome.out, band.isEmpty() ? QByteArray() : band + "\tNovák Jan\t777 123 456\tjan@example.cz\n");
}

void TestAdminDue::listsInTableOrder_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");

    // Text keeps one record to a line: in Dvořák's name the tab, the CR and the LF each become a
    // space, hence the two spaces before "ml.".
    const QByteArray text = "12\tNovák Jan\t777 123 456\tjan@example.cz\n"
                            "11\tDvořák Petr  ml.\t\t\n"
                            "10\t\t603\t\n";
    // CSV keeps the tab and the line break inside quotes. It also tells NULL from an empty string:
    // Dvořák's NULL phone is nothing between two commas, while his empty email is a pair of
    // quotes.
    const QByteArray csv = "Months,Příjmení a jméno:,Kontakt:,Email:\r\n"
                           "12,Novák Jan,777 123 456,jan@example.cz\r\n"
                           "11,\"Dvořák\tPetr\r\nml.\",,\"\"\r\n"
                           "10,,603,\r\n";
    QTest::newRow("text by default") << QStringList() << text;
    QTest::newRow("text") << QStringList{u"--format"_s, u"text"_s} << text;
    QTest::newRow("csv") << QStringList{u"--format"_s, u"csv"_s} << csv;
    // The same option with its value joined by an equals sign must give the same list.
    QTest::newRow("csv, one argument") << QStringList{u"--format=csv"_s} << csv;
}

void TestAdminDue::listsInTableOrder()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    // Stands for SQL NULL, as opposed to the empty string given for Dvořák's email.
    const QVariant null;
    // clang-format off
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {
        {{Name, u"Novák Jan"_s}, {Phone, u"777 123 456"_s}, {Email, u"jan@example.cz"_s}, {Inspected, u"03/15/2026"_s}},
        {{Name, u"Černá, Eva"_s}, {Phone, u"608"_s}, {Inspected, u"03/01/2027"_s}},
        {{Name, u"Dvořák\tPetr\r\nml."_s}, {Phone, null}, {Email, u""_s}, {Inspected, u"04/15/2026"_s}},
        {{Name, null}, {Phone, u"603"_s}, {Email, null}, {Inspected, u"05/15/2026"_s}},
    }));
    // clang-format on

    const Outcome outcome = RunDue(dir.path(), u"2027-03-15"_s, options);
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    // Černá, Eva is in neither form: her inspection on 03/01/2027 is two weeks before the day
    // used.
    QCOMPARE(outcome.out, expected);
}

// A date that cannot be used costs one record, not the list: IDs 40 and 41 go to the error stream,
// and ID 42 after them is still listed. NULL, empty and blank dates are no errors but mean never
// inspected. The IDs are set explicitly because the messages name them.
void TestAdminDue::passesOverUnreadableDates()
{
    QTemporaryDir dir;
    const QVariant null;
    // clang-format off
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {
        {{u"ID"_s, 1}, {Name, u"Novák Jan"_s}, {Inspected, u"03/15/2026"_s}},
        {{u"ID"_s, 2}, {Name, u"Prázdné datum"_s}, {Inspected, u""_s}},
        {{u"ID"_s, 3}, {Name, u"Bez data"_s}, {Inspected, null}},
        {{u"ID"_s, 4}, {Name, u"Jen mezery"_s}, {Inspected, u"  "_s}},
        {{u"ID"_s, 40}, {Name, u"Nesmysl"_s}, {Inspected, u"31/31/2026"_s}},
        {{u"ID"_s, 41}, {Name, u"Konec kalendáře"_s}, {Inspected, u"12/31/9999"_s}},
        {{u"ID"_s, 42}, {Name, u"Černá Eva"_s}, {Inspected, u"05/15/2026"_s}},
    }));
    // clang-format on

    const Outcome outcome = RunDue(dir.path(), u"2027-03-15"_s);
    // The status is 1 although a list was printed, which lets a script notice that records were
    // left out.
    QCOMPARE(outcome.exitCode, 1);
    // Never inspected is due, in words of its own, in register order.
    QCOMPARE(outcome.out,
             QByteArray("12\tNovák Jan\t\t\n"
                        "dosud bez kontroly\tPrázdné datum\t\t\n"
                        "dosud bez kontroly\tBez data\t\t\n"
                        "dosud bez kontroly\tJen mezery\t\t\n"
                        "10\tČerná Eva\t\t\n"));
    // There is no month 31, so the first date cannot be read. 12/31/9999 is a real day, but 10
    // months later is past the year 9999, and the error is a different one.
    QCOMPARE(outcome.err,
             QByteArray("vorbany-admin: record ID 40: '31/31/2026' is not a valid date and time\n"
                        "vorbany-admin: record ID 41: Invalid argument to date encode\n"));
}

// For a customer never inspected the Months column holds words, so a program reading the CSV must
// not take that column for numeric. A customer without a date is an ordinary result, with exit
// status 0.
void TestAdminDue::neverInspectedInCsv()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {{{Name, u"Nový Jan"_s}, {Inspected, u""_s}}}));
    const Outcome outcome = RunDue(dir.path(), u"2027-03-15"_s, {u"--format=csv"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out,
             QByteArray("Months,Příjmení a jméno:,Kontakt:,Email:\r\n"
                        "dosud bez kontroly,Nový Jan,,\r\n"));
}

// The route's order in Czech: Č after C, Ch after H, Š after S; numbers by
// value; the town after the last comma, or the whole address without one.
void TestAdminDue::listForRoundOnPaper()
{
    // The names and IDs run against the route, so a list sorted by either would not pass. Gregor's
    // date is unreadable and Hájek's is five days old, which leaves seven customers to print.
    QTemporaryDir dir;
    // clang-format off
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {
        {{u"ID"_s, 1}, {Name, u"Šťastný Ivo"_s}, {Address, u"Šumná 2, Zlín"_s}, {Inspected, u"01/10/2026"_s}},
        {{u"ID"_s, 2}, {Name, u"Adam Karel"_s}, {Address, u"Hlavní 10, Zlín"_s}, {Inspected, u"01/10/2026"_s},
         {Note, u"Pes na zahradě\r\nKlíče u sousedky"_s}},
        {{u"ID"_s, 3}, {Name, u"Beneš Petr"_s}, {Address, u"Sušická 1, Zlín"_s}, {Inspected, u"01/10/2026"_s}},
        {{u"ID"_s, 4}, {Name, u"Cibulka Jan"_s}, {Address, u"Hlavní 9, Zlín"_s}, {Inspected, u""_s}},
        {{u"ID"_s, 5}, {Name, u"Dostál Emil"_s}, {Address, u"Chropyně 5"_s}, {Inspected, u"01/10/2026"_s}},
        {{u"ID"_s, 6}, {Name, u"Erben Ota"_s}, {Address, u"Dolní 1, Hranice"_s}, {Inspected, u"01/10/2026"_s}},
        {{u"ID"_s, 7}, {Name, u"Fiala Rudolf"_s}, {Address, u"Náměstí 4,  Čeladná "_s}, {Inspected, u"01/10/2026"_s}},
        {{u"ID"_s, 8}, {Name, u"Gregor Ladislav"_s}, {Address, u"Brodská 3, Zlín"_s}, {Inspected, u"13/13/2026"_s}},
        {{u"ID"_s, 9}, {Name, u"Hájek Vít"_s}, {Address, u"Cihlářská 1, Zlín"_s}, {Inspected, u"03/10/2027"_s}},
    }));
    // clang-format on

    const Outcome outcome = RunDue(dir.path(), u"2027-03-15"_s, {u"--pdf"_s, u"due.pdf"_s});
    // One unreadable record gives status 1, yet the PDF is written with the others.
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(outcome.err, QByteArray("vorbany-admin: record ID 8: '13/13/2026' is not a valid date and time\n"));
    const QString text = PdfText(QDir(dir.path()).filePath(u"due.pdf"_s));

    // Gathers the names in the order the PDF's text lines show them. The two customers who must
    // not appear are looked for as well, so either would turn up as an extra entry.
    QStringList order;
    const QStringList names{u"Šťastný Ivo"_s,  u"Adam Karel"_s,      u"Beneš Petr"_s,
                            u"Cibulka Jan"_s,  u"Dostál Emil"_s,     u"Erben Ota"_s,
                            u"Fiala Rudolf"_s, u"Gregor Ladislav"_s, u"Hájek Vít"_s};
    for (const QString &line : text.split(u'\n')) {
        for (const QString &name : names) {
            if (line.contains(name))
                order << name;
        }
    }
    // The towns go Čeladná, Hranice, Chropyně, Zlín, and within Zlín Hlavní 9, Hlavní 10, Sušická,
    // Šumná. Plain code-point order would put Chropyně before Hranice, 10 before 9 and Čeladná
    // after Zlín.
    QCOMPARE(order,
             (QStringList{u"Fiala Rudolf"_s, u"Erben Ota"_s, u"Dostál Emil"_s, u"Cibulka Jan"_s, u"Adam Karel"_s,
                          u"Beneš Petr"_s, u"Šťastný Ivo"_s}));

    QVERIFY2(text.contains(u"Poznámka"_s), qPrintable(text));
    // The note's line break is gone; its words stay in the row's cell.
    QVERIFY2(text.contains(u"Pes na zahradě"_s) && text.contains(u"sousedky"_s), qPrintable(text));
    QVERIFY2(text.contains(u"dosud bez kontroly"_s) && text.contains(u"Neuskutečněno"_s), qPrintable(text));
    // Nine records less Gregor and Hájek.
    QVERIFY2(text.contains(u"Počet zákazníků: 7"_s), qPrintable(text));
    // The date printed is the day given to RunDue, not the clock's.
    QVERIFY2(text.contains(u"15. 3. 2027"_s) && text.contains(u"Strana 1 z 1"_s), qPrintable(text));
}

// The PDF goes to its file as it is painted; a write that fails midway
// must still leave no file, whole or half.
void TestAdminDue::pdfNotWrittenLeavesNothing()
{
    QTemporaryDir dir;
    QList<QVariantMap> customers;
    // Blank dates make these customers due on any day, which matters because this run is not given
    // VORBANY_TODAY. A thousand rows make the PDF long enough to run into the limit.
    for (int i = 0; i < 1000; ++i)
        customers.append({{Name, u"Zákazník %1"_s.arg(i)}, {Address, u"Hlavní %1, Zlín"_s.arg(i)}, {Inspected, u""_s}});
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, customers));

    const QStringList before = Entries(dir.path());
    // Here the option stands before the register name, the other way round from RunDue.
    const Outcome outcome = RunAdminLimited(dir.path(), {u"due"_s, u"--pdf"_s, u"due.pdf"_s, u"Vorbany.mdb"_s}, 20);
    QCOMPARE(outcome.exitCode, 1);
    // "File too large" is the system's text for EFBIG, the error of a write beyond the file size
    // limit.
    QCOMPARE(outcome.err, QByteArray("vorbany-admin: cannot write due.pdf: File too large\n"));
    QCOMPARE(Entries(dir.path()), before);
}

void TestAdminDue::controlCharactersDoNotReachTerminal_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");

    // Each escape, bell, DEL and C1 control becomes one U+FFFD and the printable rest stays: ESC
    // [2J turns into the mark followed by [2J, which a terminal shows as plain text. DEL and
    // U+0085 give the two marks after 777.
    QTest::newRow("text") << QStringList() << u"12\tNovák\uFFFD[2J\uFFFD]0;title\uFFFD Jan\t777\uFFFD\uFFFD\t\n"_s;
    // A CSV list piped to a pager or cat reaches the terminal just the same.
    QTest::newRow("csv") << QStringList{u"--format"_s, u"csv"_s}
                         << u"Months,Příjmení a jméno:,Kontakt:,Email:\r\n"
                            "12,Novák\uFFFD[2J\uFFFD]0;title\uFFFD Jan,777\uFFFD\uFFFD,\r\n"_s;
}

void TestAdminDue::controlCharactersDoNotReachTerminal()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // An escape sequence that would clear the screen, a bell, DEL and a C1
    // control in the fields listed, and one in a date that the error names.
    // clang-format off
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {
        {{u"ID"_s, 1}, {Name, u"Novák\x1b[2J\x1b]0;title\x07 Jan"_s}, {Phone, u"777\x7f\u0085"_s}, {Inspected, u"03/15/2026"_s}},
        {{u"ID"_s, 2}, {Name, u"Černá"_s}, {Inspected, u"\x1b[31m"_s}},
    }));
    // clang-format on

    const Outcome outcome = RunDue(dir.path(), u"2027-03-15"_s, options);
    // The second record's date is not blank, so it counts as unreadable and sets the status.
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(QString::fromUtf8(outcome.out), expected);
    // The message quotes the stored date, so the escape character has to be replaced on the error
    // stream too.
    QCOMPARE(QString::fromUtf8(outcome.err),
             u"vorbany-admin: record ID 2: '\uFFFD[31m' is not a valid date and time\n"_s);
}

// No GUI application object is needed in the test, as the PDF is painted by the tool in its own
// process.
QTEST_GUILESS_MAIN(TestAdminDue)
#include "tst_admin_due.moc"
