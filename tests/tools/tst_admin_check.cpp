// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin check on the tables beside "Vorbany": one row broken at a
// time in a register that is otherwise sound, on a fixed day
// (VORBANY_TODAY); with a test server, the same against its register.

#include "AdminTest.h"
#include "FieldNames.h"
#include "FlueStore.h"
#include "RegisterDates.h"
#include "RegisterFixture.h"
#include "RegisterName.h"

#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace {

// The day each run of check takes as today, passed in VORBANY_TODAY. The case of a visit ahead of
// today stores the next day, 2026-12-18, and its expected message spells this day out, so a change
// here needs both literals changed too.
const QString Today = u"2026-12-17"_s;

// Customers 1 and 2; customer 3 was deleted and keeps his flue, visit and
// reminder. Customer 1 has a flue with an appliance, a visit (report
// 2026/0001) and its correction (2026/0003), both issued; customer 3's
// visit is 2026/0002. Every table the program keeps beside "Vorbany" is
// there, the issued reports' one as another program makes it.
void makeRegister(RegisterFixture &reg)
{
    reg.createRegister();
    // These dates are month first, in the pattern stored below: customer 3's 03/07/2026 is 7
    // March. The reminder inserted for him further down carries the same text as half of its key.
    reg.addRecords({RegisterField::Id, RegisterField::Name, RegisterField::InspectionDate},
                   {{u"1"_s, u"Novák"_s, u"01/05/2026"_s},
                    {u"2"_s, u"Dvořák"_s, u"02/06/2026"_s},
                    {u"3"_s, u"Smazaný"_s, u"03/07/2026"_s}});
    const auto engine = reg.other();
    engine->Begin(TEngine::TTransaction::Write);
    StoreDatePattern(*engine, u"%m/%d/%Y"_s);
    engine->Commit();
    TFlueRegister flues(*engine);
    // This IČO has to pass the check digit rule, or every case would report it. The first seven
    // digits weighted 8 down to 2 add up to 135, which leaves 3 modulo 11, and 11 - 3 = 8 is the
    // last digit.
    flues.SaveSweep({u"Kominictví Říha"_s, u"Lipová 9, Zlín"_s, u"27074358"_s, {}, {}, {}});
    TFlue first;
    first.customerId = 1;
    first.label = u"Komín 1"_s;
    TAppliance boiler;
    boiler.kind = u"kotel"_s;
    boiler.fuel = TFuel::Gas;
    boiler.powerKw = 20;
    first.appliances = {boiler};
    // The flues go in before the visits because first.id and gone.id are read only afterwards. The
    // order of the two calls also matters: the cases count on flue 1 being customer 1's and flue 2
    // customer 3's.
    flues.AddFlue(first);
    TFlue gone;
    gone.customerId = 3;
    gone.label = u"Komín"_s;
    flues.AddFlue(gone);

    // Stores one visit with a single flue check, so each call leaves one row in "Kontroly". The
    // report number isn't set here; it comes from StoreVisit, which the test relies on to count up
    // within 2026.
    const auto visit = [&](qint64 customer, qint64 flue, const QDate &date, const QString &replaces) {
        TVisit v;
        v.customerId = customer;
        v.date = date;
        v.replaces = replaces;
        TFlueCheck check;
        check.flueId = flue;
        v.checks = {check};
        flues.StoreVisit(v);
    };
    // The order of these three calls fixes the row IDs 1 to 3 and the report numbers 2026/0001 to
    // 2026/0003 that the statements and expected lines name. The correction comes last because it
    // refers to the first visit's number.
    visit(1, first.id, QDate(2026, 3, 10), {});
    visit(3, gone.id, QDate(2026, 4, 1), {});
    visit(1, first.id, QDate(2026, 3, 10), u"2026/0001"_s);

    // Customer 3 is deleted only now, after his flue and visit were stored under his ID, so they
    // stay behind as history. The first part of the flue reminder's "Úkon" is a flue ID, here 1.
    reg.exec({
        u"DELETE FROM \"Vorbany\" WHERE \"ID\" = 3"_s,
        // As remind makes its logs.
        u"CREATE TABLE \"Připomínky\" (\"ID\" INTEGER NOT NULL, \"Datum kontroly:\" TEXT NOT NULL, \"Kdy\" TEXT "
        "NOT NULL, \"Jak\" TEXT NOT NULL, PRIMARY KEY (\"ID\", \"Datum kontroly:\"))"_s,
        u"INSERT INTO \"Připomínky\" VALUES (3, '03/07/2026', '2026-02-20T08:00:00', 'e-mail')"_s,
        u"CREATE TABLE \"Připomínky spalinových cest\" (\"ID\" INTEGER NOT NULL, \"Úkon\" TEXT NOT NULL, \"Kdy\" "
        "TEXT NOT NULL, \"Jak\" TEXT NOT NULL, PRIMARY KEY (\"ID\", \"Úkon\"))"_s,
        u"INSERT INTO \"Připomínky spalinových cest\" VALUES (1, '1|kontrola|2027-03-10', '2026-12-01T08:00:00', "
        "'e-mail')"_s,
    });
}

// Builds the parser's part of the expected message with Qt itself, so the test doesn't depend on
// Qt's wording or on where it puts the error. The offset counts UTF-8 bytes, not characters: the
// broken text used below has 13 characters but 15 bytes.
QString jsonError(const QByteArray &text)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    return error.errorString() + u" at byte "_s + QString::number(error.offset);
}

} // namespace

// A data-driven test: each row supplies SQL that damages a newly made register and the exact lines
// check must then print. A new case needs only a new row, as long as it names rows makeRegister
// creates.
class TestAdminCheck : public QObject
{
    Q_OBJECT

private slots:
    // Gives the test process the same month-first pattern that makeRegister stores in the
    // register.
    void initTestCase() { SetFormatSettings({u"%m/%d/%Y"_s, u"%H:%M:%S"_s, {}, {}}); }

    // The first column holds the statements that do the damage, the second the finding lines in
    // the order they are printed, without the closing summary. An expected line ends in a customer
    // ID only where that customer can still be found, so damage to visit 2 or flue 2, both
    // customer 3's, is expected without one.
    void findsEachBrokenRow_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("problems");

        // The baseline for the other rows: with no statement run there must be no finding, so
        // whatever another row reports comes from its own damage.
        QTest::newRow("sound, a deleted customer's history kept") << QStringList() << QStringList();

        // Dates.
        QTest::newRow("visit date")
            << QStringList{u"UPDATE \"Kontroly\" SET \"Datum\" = '2026-13-45' WHERE \"ID\" = 1"_s}
            << QStringList{u"\"Kontroly\" row ID 1, \"Datum\": '2026-13-45' is not a date "
                           "(YYYY-MM-DD) (customer ID 1)"_s};
        // A NULL is reported as an empty value, ''.
        QTest::newRow("visit without a date")
            << QStringList{u"UPDATE \"Kontroly\" SET \"Datum\" = NULL WHERE \"ID\" = 2"_s}
            << QStringList{u"\"Kontroly\" row ID 2, \"Datum\": '' is not a date (YYYY-MM-DD)"_s};
        QTest::newRow("visit ahead of today")
            << QStringList{u"UPDATE \"Kontroly\" SET \"Datum\" = '2026-12-18' WHERE \"ID\" = 1"_s}
            << QStringList{u"\"Kontroly\" row ID 1, \"Datum\": '2026-12-18' is after today (2026-12-17) "
                           "(customer ID 1)"_s};
        // A real day, but not in the stored form, is a finding as well.
        QTest::newRow("remedy date in the local form")
            << QStringList{u"UPDATE \"Kontroly\" SET \"Termín odstranění\" = '31.3.2026' WHERE \"ID\" = 1"_s}
            << QStringList{u"\"Kontroly\" row ID 1, \"Termín odstranění\": '31.3.2026' is not a date (YYYY-MM-DD) "
                           "(customer ID 1)"_s};
        // The form is right here, but February has no 30th: the day itself must exist.
        QTest::newRow("report issued on no date")
            << QStringList{u"UPDATE \"Vydané zprávy\" SET \"Vydáno\" = '2026-02-30' WHERE \"Číslo zprávy\" = "
                           "'2026/0003'"_s}
            << QStringList{u"\"Vydané zprávy\" report '2026/0003', \"Vydáno\": '2026-02-30' is not a date "
                           "(YYYY-MM-DD) (customer ID 1)"_s};
        // No WHERE is needed, as the table has one row. Its key has two columns, so the line names
        // the row by both, the ID and the inspection date.
        QTest::newRow("reminder sent at no time")
            << QStringList{u"UPDATE \"Připomínky\" SET \"Kdy\" = 'včera'"_s}
            << QStringList{u"\"Připomínky\" row ID 3 '03/07/2026', \"Kdy\": 'včera' is not a date and time "
                           "(YYYY-MM-DDThh:mm:ss)"_s};

        // Keys naming nothing.
        QTest::newRow("appliance of no flue")
            << QStringList{u"UPDATE \"Spotřebiče\" SET \"Spalinová cesta\" = 99"_s}
            << QStringList{u"\"Spotřebiče\" row ID 1, \"Spalinová cesta\": '99' names no row of \"Spalinové "
                           "cesty\""_s};
        // The customer is still named because the visit has a customer column of its own. An
        // appliance has none, so in the case above, losing the flue loses the customer too.
        QTest::newRow("visit of no flue")
            << QStringList{u"UPDATE \"Kontroly\" SET \"Spalinová cesta\" = 99 WHERE \"ID\" = 1"_s}
            << QStringList{u"\"Kontroly\" row ID 1, \"Spalinová cesta\": '99' names no row of \"Spalinové cesty\" "
                           "(customer ID 1)"_s};
        // Both keys name existing rows; only together are they wrong. The ID at the end is the one
        // the visit now holds, 2, not that of the flue's customer.
        QTest::newRow("visit of another customer's flue")
            << QStringList{u"UPDATE \"Kontroly\" SET \"Zákazník\" = 2 WHERE \"ID\" = 1"_s}
            << QStringList{u"\"Kontroly\" row ID 1, \"Zákazník\": '2' is not the customer of flue 1 (customer 1) "
                           "(customer ID 2)"_s};
        QTest::newRow("visit of nobody")
            << QStringList{u"UPDATE \"Kontroly\" SET \"Zákazník\" = NULL WHERE \"ID\" = 2"_s}
            << QStringList{u"\"Kontroly\" row ID 2, \"Zákazník\": '' is not an ID (a whole number above 0)"_s};
        QTest::newRow("correction of no report")
            << QStringList{u"UPDATE \"Kontroly\" SET \"Nahrazuje\" = '2025/0009' WHERE \"ID\" = 3"_s}
            << QStringList{u"\"Kontroly\" row ID 3, \"Nahrazuje\": '2025/0009' names no report (customer ID 1)"_s};
        QTest::newRow("issued report replaced by no report")
            << QStringList{u"UPDATE \"Vydané zprávy\" SET \"Nahrazena\" = '2026/0099' WHERE \"Číslo zprávy\" = "
                           "'2026/0001'"_s}
            << QStringList{u"\"Vydané zprávy\" report '2026/0001', \"Nahrazena\": '2026/0099' names no report "
                           "(customer ID 1)"_s};
        // Only the part before the first bar is looked up as a flue, so the message quotes '99',
        // while the row is still named by its whole key.
        QTest::newRow("flue reminder of no flue")
            << QStringList{u"UPDATE \"Připomínky spalinových cest\" SET \"Úkon\" = '99|kontrola|2027-03-10'"_s}
            << QStringList{u"\"Připomínky spalinových cest\" row ID 1 '99|kontrola|2027-03-10', \"Úkon\": '99' "
                           "names no row of \"Spalinové cesty\" (customer ID 1)"_s};

        // IDs, in a table another program made without a key.
        QTest::newRow("IDs")
            << QStringList{u"DROP TABLE \"Spotřebiče\""_s,
                           u"CREATE TABLE \"Spotřebiče\" (\"ID\" TEXT, \"Spalinová cesta\" INTEGER, \"Palivo\" TEXT)"_s,
                           u"INSERT INTO \"Spotřebiče\" VALUES ('1', 1, 'plynné'), ('1', 1, 'pevné'), ('x', 1, "
                           "'plynné'), ('0', 2, 'plynné')"_s}
            << QStringList{u"\"Spotřebiče\" row ID 0: the ID is not a positive number"_s,
                           u"\"Spotřebiče\" row ID 1: a second row with this ID (customer ID 1)"_s,
                           u"\"Spotřebiče\" row ID 'x': the ID is not a whole number (customer ID 1)"_s};
        // The later of the two visits gets the finding, and the line points back to the row that
        // had the number first.
        QTest::newRow("report number of two visits")
            << QStringList{u"UPDATE \"Kontroly\" SET \"Číslo zprávy\" = '2026/0001' WHERE \"ID\" = 2"_s}
            << QStringList{u"\"Kontroly\" row ID 2, \"Číslo zprávy\": '2026/0001' is also another visit's number "
                           "(\"Kontroly\" row ID 1)"_s};

        // Words outside their lists.
        QTest::newRow("fuel") << QStringList{u"UPDATE \"Spotřebiče\" SET \"Palivo\" = 'uhlí'"_s}
                              << QStringList{u"\"Spotřebiče\" row ID 1, \"Palivo\": 'uhlí' is not one of: pevné, "
                                             "kapalné, plynné (customer ID 1)"_s};
        QTest::newRow("task") << QStringList{u"UPDATE \"Kontroly\" SET \"Úkon\" = 'mytí' WHERE \"ID\" = 2"_s}
                              << QStringList{u"\"Kontroly\" row ID 2, \"Úkon\": 'mytí' is not one of: čištění, "
                                             "kontrola, čištění a kontrola, revize"_s};
        QTest::newRow("verdict") << QStringList{u"UPDATE \"Kontroly\" SET \"Závěr\" = 'dobrý' WHERE \"ID\" = 1"_s}
                                 << QStringList{u"\"Kontroly\" row ID 1, \"Závěr\": 'dobrý' is not one of: vyhovuje, "
                                                "vyhovuje po odstranění nedostatků, nevyhovuje (customer ID 1)"_s};

        // The report counter.
        QTest::newRow("counter behind the visits")
            << QStringList{u"UPDATE \"Čísla zpráv\" SET \"Poslední\" = 2"_s}
            << QStringList{u"\"Čísla zpráv\" year 2026, \"Poslední\": '2' is below 3, the highest number issued in "
                           "2026"_s};
        // The visits reach only 3, which the counter matches, so the 7 can come only from the
        // issued reports: the counter is held against both tables. The values go in by position
        // and must follow the table's column order.
        QTest::newRow("counter behind the issued reports")
            << QStringList{u"INSERT INTO \"Vydané zprávy\" VALUES ('2026/0007', '2026-05-01', '{}', NULL, NULL)"_s}
            << QStringList{u"\"Čísla zpráv\" year 2026, \"Poslední\": '3' is below 7, the highest number issued in "
                           "2026"_s};

        // The rest of what the program reads.
        QTest::newRow("report content")
            << QStringList{u"UPDATE \"Vydané zprávy\" SET \"Obsah\" = '{\"zákazník\": ' WHERE \"Číslo zprávy\" = "
                           "'2026/0001'"_s}
            << QStringList{u"\"Vydané zprávy\" report '2026/0001', \"Obsah\": not JSON: "_s
                           + jsonError("{\"zákazník\": ") + u" (customer ID 1)"_s};
        QTest::newRow("date format setting")
            << QStringList{u"UPDATE \"Nastavení\" SET \"Hodnota\" = 'den' WHERE \"Klíč\" = 'Formát data'"_s}
            << QStringList{u"\"Nastavení\" key 'Formát data', \"Hodnota\": 'den' is not a date format"_s};
        // The weighted sum of the first seven digits is 112, which leaves 2 modulo 11, so the last
        // digit would have to be 9, not 8.
        QTest::newRow("sweep's IČO") << QStringList{u"UPDATE \"Kominík\" SET \"IČO\" = '12345678'"_s}
                                     << QStringList{u"\"Kominík\" row 1, \"IČO\": '12345678' is not an IČO (8 "
                                                    "digits, the last the check digit)"_s};
        QTest::newRow("flag") << QStringList{u"UPDATE \"Spalinové cesty\" SET \"V provozu\" = 5 WHERE \"ID\" = 2"_s}
                              << QStringList{u"\"Spalinové cesty\" row ID 2, \"V provozu\": '5' is not 1 or 0"_s};
    }

    // One line per finding naming the table and the row, the customer's ID
    // at its end when the customer is still there; status 1 when anything
    // was found.
    void findsEachBrokenRow()
    {
        QFETCH(QStringList, statements);
        QFETCH(QStringList, problems);
        // Each data row gets a register of its own, so no damage carries over to the next.
        RegisterFixture reg;
        makeRegister(reg);
        // The rows the statements name.
        QCOMPARE(reg.column(u"SELECT \"ID\" || ' ' || \"Zákazník\" || ' ' || \"Číslo zprávy\" FROM \"Kontroly\" "
                            "ORDER BY \"ID\""_s),
                 (QStringList{u"1 1 2026/0001"_s, u"2 3 2026/0002"_s, u"3 1 2026/0003"_s}));
        // Together with the comparison above, this pins the IDs before anything is damaged. If the
        // fixture's numbering shifts, the test stops here instead of failing later on statements
        // that hit the wrong row or none.
        QCOMPARE(reg.column(u"SELECT \"ID\" || ' ' || \"Zákazník\" FROM \"Spalinové cesty\" ORDER BY \"ID\""_s),
                 (QStringList{u"1 1"_s, u"2 3"_s}));
        reg.exec(statements);

        const Outcome outcome = RunAdmin(reg.dir(), {u"check"_s, reg.dataSource()}, {{u"VORBANY_TODAY"_s, Today}});
        // Findings belong on standard output; standard error must stay empty even when the exit
        // status is 1.
        QCOMPARE(outcome.err, QByteArray());
        // Skipping empty parts drops the piece after the final newline, so the last entry is the
        // summary.
        QStringList lines = QString::fromUtf8(outcome.out).split(u'\n', Qt::SkipEmptyParts);
        // takeLast must not be called on an empty list, so a run that printed nothing has to fail
        // here.
        QVERIFY(!lines.isEmpty());
        const QString summary = lines.takeLast();
        // Compares the whole list, so an extra finding, a missing one or another order fails.
        QCOMPARE(lines, problems);
        QCOMPARE(outcome.exitCode, problems.isEmpty() ? 0 : 1);
        const QString name = DisplayName(reg.dataSource());
        // The 2 counts the customers left in "Vorbany" after the deletion. With findings only the
        // start is compared, so "3 problem" also matches "3 problems" and whatever follows.
        if (problems.isEmpty())
            QCOMPARE(summary, name + u" is sound: 2 records checked."_s);
        else
            QVERIFY2(summary.startsWith(name + u": %1 problem"_s.arg(problems.size())), qPrintable(summary));
    }
};

// The tool runs without a window, so a QCoreApplication is enough. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestAdminCheck)

#include "tst_admin_check.moc"
