// SPDX-License-Identifier: GPL-3.0-or-later
// The tool on registers whose dates are written otherwise than the
// session's locale writes them, and import's check of a CSV file's dates.

#include "AdminTest.h"
#include "FieldNames.h"
#include "FieldSql.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Checks how vorbany-admin treats inspection dates written in another format than the locale's.
// The tests work in temporary folders: they build a register or a CSV file, run the tool under a
// chosen locale where that matters, compare its output and exit status, and then open the
// resulting database directly. KeptPattern reads the date pattern a register carries, and that
// value ties the tests together: import may set it, restore replaces or clears it, and commands
// that just read leave it alone. The _data methods supply the rows for the test method of the same
// name.
const QString Inspected = RegisterField::InspectionDate.toString();
const QString Name = RegisterField::Name.toString();

// Both samples are the same day, 31 December 2026, first in the register's format and then in the
// locale's. The C locale is expected to give the same text as en_US, with a four-digit year.
const QByteArray CzechNote = "vorbany-admin: note: Vorbany.mdb writes its dates as 31.12.2026, not as this system's "
                             "12/31/2026; they are read as the register writes them\n";

// Three customers due on 15 December 2026, one not, in Czech dates.
bool MakeCzechRegister(const QString &dir)
{
    // With today set to 2026-12-15, 1.12.2025 is past 12 months, 2.1.2026 past 11 and 10.2.2026
    // past 10; the names are those numbers in Czech. No day here is above 12, so the numbers alone
    // do not tell day from month.
    return MakeRegisterWith(dir, u"Vorbany.mdb"_s,
                            {{{Name, u"Dvanáct"_s}, {Inspected, u"1.12.2025"_s}},
                             {{Name, u"Jedenáct"_s}, {Inspected, u"2.1.2026"_s}},
                             {{Name, u"Deset"_s}, {Inspected, u"10.2.2026"_s}},
                             {{Name, u"Nedávno"_s}, {Inspected, u"1.11.2026"_s}}});
}

// Returns the date pattern stored in the register, or an invalid QVariant when the settings table
// is absent. The table is looked up in sqlite_master first because SQLite refuses a query that
// names a table that does not exist.
QVariant KeptPattern(const QString &file)
{
    Reader reader(file);
    if (!reader.Value(u"SELECT count(*) FROM sqlite_master WHERE name = 'Nastavení'"_s).toInt())
        return {};
    return reader.Value(u"SELECT \"Hodnota\" FROM \"Nastavení\" WHERE \"Klíč\" = 'Formát data'"_s);
}

} // namespace

class TestAdminDates : public QObject
{
    Q_OBJECT

private slots:
    void czechRegister_data();
    void czechRegister();
    void importChecksDates_data();
    void importChecksDates();
    void restoreBringsFormat();
};

void TestAdminDates::czechRegister_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("note");

    QTest::newRow("en_US") << u"en_US.UTF-8"_s << CzechNote;
    QTest::newRow("C") << u"C.UTF-8"_s << CzechNote;
    // No note here, because the locale and the register agree.
    QTest::newRow("Czech") << u"cs_CZ.UTF-8"_s << QByteArray();
}

// due lists the same customers, export writes the dates as stored and
// import brings them back in the same format, check finds them sound,
// whatever the locale; each says once when the formats differ.
void TestAdminDates::czechRegister()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, note);
    QTemporaryDir dir;
    QVERIFY(MakeCzechRegister(dir.path()));
    const QMap<QString, QString> env{{u"LC_ALL"_s, locale}, {u"VORBANY_TODAY"_s, u"2026-12-15"_s}};

    const Outcome due = RunAdmin(dir.path(), {u"due"_s, u"Vorbany.mdb"_s}, env);
    QCOMPARE(due.err, note);
    QCOMPARE(due.exitCode, 0);
    // The two empty columns are phone and email, which these records lack. Nedávno, inspected on
    // 1.11.2026, is about six weeks old and so not listed.
    QCOMPARE(due.out, QByteArray("12\tDvanáct\t\t\n11\tJedenáct\t\t\n10\tDeset\t\t\n"));

    const Outcome exported = RunAdmin(dir.path(), {u"export"_s, u"Vorbany.mdb"_s, u"out.csv"_s}, env);
    QCOMPARE(exported.err, note);
    QCOMPARE(exported.exitCode, 0);
    const QByteArray csv = ReadAll(dir.filePath(u"out.csv"_s));
    // The stored text 1.12.2025 must come out unchanged, not rewritten as 12/01/2025 under en_US.
    QVERIFY2(csv.contains(",Dvanáct,") && csv.contains(",1.12.2025,"), csv.constData());

    const Outcome imported = RunAdmin(dir.path(), {u"import"_s, u"out.csv"_s, u"again.mdb"_s}, env);
    // Import goes by the dates in the CSV and prints no note, even under en_US.
    QCOMPARE(imported.err, QByteArray());
    QCOMPARE(imported.exitCode, 0);
    // In strftime terms %-d and %-m are day and month without a leading zero, as in 1.12.2025.
    QCOMPARE(KeptPattern(dir.filePath(u"again.mdb"_s)), QVariant(u"%-d.%-m.%Y"_s));

    const Outcome checked = RunAdmin(dir.path(), {u"check"_s, u"Vorbany.mdb"_s}, env);
    QCOMPARE(checked.err, note);
    QCOMPARE(checked.out, QByteArray("Vorbany.mdb is sound: 4 records checked.\n"));
    // Reading alone keeps nothing in the register.
    QVERIFY(KeptPattern(dir.filePath(u"Vorbany.mdb"_s)).isNull());
}

void TestAdminDates::importChecksDates_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("dates"); // one customer each, from line 2 on
    QTest::addColumn<bool>("keepDates");
    QTest::addColumn<QByteArray>("refusal"); // empty: imported
    QTest::addColumn<QVariant>("pattern");   // kept in the new register; null: nothing kept

    // The default-constructed none is an invalid QVariant, the value KeptPattern gives for a
    // register without a settings table.
    const QVariant czech(u"%-d.%-m.%Y"_s), us(u"%m/%d/%Y"_s), none;
    const QByteArray advice = "; correct it, or import with --keep-dates to store the dates as they are";
    // clang-format off
    QTest::newRow("Czech dates, en_US") << u"en_US.UTF-8"_s << QStringList{u"15.3.2026"_s, u""_s, u"1.2.2026"_s}
                                        << false << QByteArray() << czech;
    // Taken alone, 12/01/2025 could be read either way; 03/15/2026 cannot, as there is no month
    // 15.
    QTest::newRow("US dates, Czech") << u"cs_CZ.UTF-8"_s << QStringList{u"03/15/2026"_s, u"12/01/2025"_s} << false
                                     << QByteArray() << us;
    // Blank dates show no format, so no pattern is kept, not even the locale's.
    QTest::newRow("no dates, en_US") << u"en_US.UTF-8"_s << QStringList{u""_s, u""_s} << false << QByteArray()
                                     << none;
    QTest::newRow("two formats") << u"en_US.UTF-8"_s << QStringList{u"15.3.2026"_s, u""_s, u"03/15/2026"_s} << false
                                 << "in.csv line 4: the \"Datum kontroly:\" '03/15/2026' is not a date like "
                                    "31.12.2026, as the file's first dates are" + advice
                                 << none;
    // No date comes before brzy, so the message leaves out the words about the file's first dates.
    QTest::newRow("no date first") << u"cs_CZ.UTF-8"_s << QStringList{u"brzy"_s, u"1.2.2026"_s} << false
                                   << "in.csv line 2: the \"Datum kontroly:\" 'brzy' is not a date like 31.12.2026"
                                          + advice
                                   << none;
    // The shape fits, but February has no 31st: a date must exist, not just look right.
    QTest::newRow("no such day") << u"en_US.UTF-8"_s << QStringList{u"1.2.2026"_s, u"31.2.2026"_s} << false
                                 << "in.csv line 3: the \"Datum kontroly:\" '31.2.2026' is not a date like "
                                    "31.12.2026, as the file's first dates are" + advice
                                 << none;
    // With --keep-dates the mixed file goes in as it is, and the pattern kept is that of its first
    // date.
    QTest::newRow("two formats kept") << u"en_US.UTF-8"_s << QStringList{u"15.3.2026"_s, u"03/15/2026"_s} << true
                                      << QByteArray() << czech;
    // With no readable date to go by, the pattern kept is the month-first one that en_US uses.
    QTest::newRow("no date kept") << u"en_US.UTF-8"_s << QStringList{u"brzy"_s} << true << QByteArray() << us;
    // clang-format on
}

void TestAdminDates::importChecksDates()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, dates);
    QFETCH(bool, keepDates);
    QFETCH(QByteArray, refusal);
    QFETCH(QVariant, pattern);
    QTemporaryDir dir;

    QByteArray csv = "ID,Příjmení a jméno:,Datum kontroly:\r\n";
    for (qsizetype i = 0; i < dates.size(); ++i)
        csv += QByteArray::number(i + 1) + ",Zákazník " + QByteArray::number(i + 1) + ',' + dates[i].toUtf8() + "\r\n";
    QVERIFY(WriteAll(dir.filePath(u"in.csv"_s), csv));

    QStringList args{u"import"_s, u"in.csv"_s, u"new.mdb"_s};
    // The option goes in after the command word, at index 1, ahead of the two file names.
    if (keepDates)
        args.insert(1, u"--keep-dates"_s);
    const Outcome outcome = RunAdmin(dir.path(), args, {{u"LC_ALL"_s, locale}});
    if (!refusal.isEmpty()) {
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.err, "vorbany-admin: " + refusal + '\n');
        // A refused import must leave no new.mdb behind, not even an empty one.
        QCOMPARE(Entries(dir.path()), QStringList{u"in.csv"_s});
        return;
    }
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(KeptPattern(dir.filePath(u"new.mdb"_s)), pattern);
    Reader reader(dir.filePath(u"new.mdb"_s));
    QStringList stored;
    // The IDs in the CSV rise in the order of dates, so sorting by ID makes the two lists
    // comparable. A NULL date reads as an empty string and equals a blank one here.
    for (const QVariantList &row : reader.Rows(Sql(u"SELECT {InspectionDate} FROM Vorbany ORDER BY ID")))
        stored << row.value(0).toString();
    QCOMPARE(stored, dates);
}

// The restored dates come with the format the backup kept, or with none.
void TestAdminDates::restoreBringsFormat()
{
    QTemporaryDir dir;
    const QMap<QString, QString> czech{{u"LC_ALL"_s, u"cs_CZ.UTF-8"_s}};
    QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"3"_s, u"demo.mdb"_s}, czech).exitCode, 0);
    QCOMPARE(KeptPattern(dir.filePath(u"demo.mdb"_s)), QVariant(u"%-d.%-m.%Y"_s));
    QCOMPARE(RunAdmin(dir.path(), {u"backup"_s, u"demo.mdb"_s, u"backup.mdb"_s}, czech).exitCode, 0);
    // Made without the Czech locale, so this register starts with a different pattern, which the
    // restore has to replace.
    QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"2"_s, u"Vorbany.mdb"_s}).exitCode, 0);
    QCOMPARE(KeptPattern(dir.filePath(u"Vorbany.mdb"_s)), QVariant(u"%m/%d/%y"_s));

    // The restore runs without the Czech locale too, so the Czech pattern can come from the backup
    // alone.
    QCOMPARE(RunAdmin(dir.path(), {u"restore"_s, u"backup.mdb"_s, u"Vorbany.mdb"_s}).exitCode, 0);
    QCOMPARE(KeptPattern(dir.filePath(u"Vorbany.mdb"_s)), QVariant(u"%-d.%-m.%Y"_s));

    // Built like the Czech register above, none.mdb keeps no pattern. Restoring it must also
    // remove the Czech pattern left by the restore before, which would not describe 03/15/2026.
    QVERIFY(MakeRegisterWith(dir.path(), u"none.mdb"_s, {{{Name, u"Novák"_s}, {Inspected, u"03/15/2026"_s}}}));
    QCOMPARE(RunAdmin(dir.path(), {u"restore"_s, u"none.mdb"_s, u"Vorbany.mdb"_s}).exitCode, 0);
    QVERIFY(KeptPattern(dir.filePath(u"Vorbany.mdb"_s)).isNull());
}

// QCoreApplication is enough here, so the test runs without a display. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestAdminDates)
#include "tst_admin_dates.moc"
