// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin import into a register that exists: --append adds a file's
// customers to one in use, all or none, and its --preview shows what it
// would do; a plain import fills a register that holds no customer yet.

#include "AdminTest.h"
#include "FieldNames.h"

#include <QDate>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

const QString Name = RegisterField::Name.toString();
const QString Inspected = RegisterField::InspectionDate.toString();

// A register in use: IDs 3 and 10, dates in the Czech format, which it
// learns from them under any locale.
bool MakeRegisterInUse(const QString &dir)
{
    return MakeRegisterWith(dir, u"Vorbany.mdb"_s,
                            {{{u"ID"_s, 3}, {Name, u"Stará Anna"_s}, {Inspected, u"15.3.2026"_s}},
                             {{u"ID"_s, 10}, {Name, u"Starý Petr"_s}, {Inspected, u"1.2.2026"_s}}});
}

// ID|name|inspection date of every record, in ID order; NULL as ∅.
QStringList Records(const QString &file)
{
    Reader reader(file);
    QStringList records;
    for (const QVariantList &row : reader.Rows(u"SELECT ID, %1, %2 FROM Vorbany ORDER BY ID"_s.arg(
             QuoteIdentifier(RegisterField::Name), QuoteIdentifier(RegisterField::InspectionDate)))) {
        QStringList fields;
        for (const QVariant &value : row)
            fields << (value.isNull() ? u"∅"_s : value.toString());
        records << fields.join(u'|');
    }
    return records;
}

// Everything another program could see of the register: its records, the
// next ID it would give and the date format it keeps.
QStringList State(const QString &file)
{
    QStringList state = Records(file);
    Reader reader(file);
    state << u"seq "_s + reader.Value(u"SELECT seq FROM sqlite_sequence WHERE name = 'Vorbany'"_s).toString();
    if (reader.Value(u"SELECT count(*) FROM sqlite_master WHERE name = 'Nastavení'"_s).toInt())
        state << u"format "_s + reader.Value(u"SELECT group_concat(\"Hodnota\") FROM \"Nastavení\""_s).toString();
    return state;
}

QString LastDayExample()
{
    return u"31.12.%1"_s.arg(QDate::currentDate().year());
}

} // namespace

class TestAdminAppend : public QObject
{
    Q_OBJECT

private slots:
    void appendNumbersAfterLargest();
    void appendIsAllOrNothing_data();
    void appendIsAllOrNothing();
    void appendKeepsDatesWhenAsked();
    void previewShowsWhatWouldBeAdded();
    void importFillsEmptyRegister_data();
    void importFillsEmptyRegister();
};

// The file's own IDs would collide with the register's: every customer is
// numbered after the largest, in the file's order.
void TestAdminAppend::appendNumbersAfterLargest()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterInUse(dir.path()));
    QVERIFY(WriteAll(dir.filePath(u"novi.csv"_s),
                     "ID;Příjmení a jméno:;Datum kontroly:\r\n"
                     "3;Nový Jan;2.2.2026\r\n"
                     ";Nová Eva;\r\n"
                     "1;Černý Ota;10.10.2025\r\n"));

    const Outcome outcome = RunAdmin(dir.path(), {u"import"_s, u"--append"_s, u"novi.csv"_s, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray("Added 3 customers to Vorbany.mdb.\n"));
    QCOMPARE(Records(dir.filePath(u"Vorbany.mdb"_s)),
             (QStringList{u"3|Stará Anna|15.3.2026"_s, u"10|Starý Petr|1.2.2026"_s, u"11|Nový Jan|2.2.2026"_s,
                          u"12|Nová Eva|∅"_s, u"13|Černý Ota|10.10.2025"_s}));
}

void TestAdminAppend::appendIsAllOrNothing_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");

    const QByteArray header = "Příjmení a jméno:,Datum kontroly:\r\n";
    QTest::newRow("the register refuses a record midway")
        << header + "Nový Jan,2.2.2026\r\nOdmítnutý,\r\nNová Eva,\r\n"
        << u"in.csv line 3: the register Vorbany.mdb refused it: nebere se; nothing was added"_s;
    QTest::newRow("a date the register would not read")
        << header + "Nový Jan,2.2.2026\r\nNová Eva,02/03/2026\r\n"
        << u"in.csv line 3: the \"Datum kontroly:\" '02/03/2026' is not a date like "_s + LastDayExample()
            + u", as the register writes its dates"_s;
    QTest::newRow("the file breaks off after good records") << header + "Nový Jan,2.2.2026\r\nNová Eva,\"1.1.2026\r\n"
                                                            << u"in.csv line 3: a quoted field is not closed"_s;
    QTest::newRow("a column that is no field")
        << QByteArray("Telefon\r\n777\r\n") << u"in.csv line 1: the column \"Telefon\" is not a field"_s;
}

// A failure at any record leaves the register as it was: no record, no ID
// used up, no date format kept.
void TestAdminAppend::appendIsAllOrNothing()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(MakeRegisterInUse(dir.path()));
    {
        Reader writer(dir.filePath(u"Vorbany.mdb"_s), false);
        writer.Rows(u"CREATE TRIGGER refuse BEFORE INSERT ON Vorbany WHEN NEW.%1 = 'Odmítnutý' "
                    "BEGIN SELECT RAISE(ABORT, 'nebere se'); END"_s.arg(QuoteIdentifier(RegisterField::Name)));
    }
    QVERIFY(WriteAll(dir.filePath(u"in.csv"_s), csv));
    const QStringList before = State(dir.filePath(u"Vorbany.mdb"_s));
    const QStringList entries = Entries(dir.path());

    const Outcome outcome = RunAdmin(dir.path(), {u"import"_s, u"--append"_s, u"in.csv"_s, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err) && QString::fromUtf8(outcome.err).contains(message), outcome.err.constData());
    QCOMPARE(outcome.out, QByteArray());
    QCOMPARE(State(dir.filePath(u"Vorbany.mdb"_s)), before);
    QCOMPARE(Entries(dir.path()), entries);
}

void TestAdminAppend::appendKeepsDatesWhenAsked()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterInUse(dir.path()));
    QVERIFY(WriteAll(dir.filePath(u"in.csv"_s), "Příjmení a jméno:,Datum kontroly:\r\nNový Jan,brzy\r\n"));

    const Outcome outcome
        = RunAdmin(dir.path(), {u"import"_s, u"--append"_s, u"--keep-dates"_s, u"in.csv"_s, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.out, QByteArray("Added 1 customer to Vorbany.mdb.\n"));
    QCOMPARE(Records(dir.filePath(u"Vorbany.mdb"_s)).last(), u"11|Nový Jan|brzy"_s);
}

// The window's source: what would be added, as CSV, every date the
// register would not read with its line, and nothing written.
void TestAdminAppend::previewShowsWhatWouldBeAdded()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterInUse(dir.path()));
    // A spreadsheet's: semicolons, columns in another order than the
    // register's, a note over two lines, texts protected from formulas.
    QVERIFY(WriteAll(dir.filePath(u"in.csv"_s),
                     "\xEF\xBB\xBF"
                     "Datum kontroly:;Příjmení a jméno:;Poznámka:\r\n"
                     "1.2.2026;Nový Jan;\"dva\nřádky\"\r\n"
                     "02/03/2026;'=Nová Eva;\r\n"
                     ";Bez data;\"\"\r\n"
                     "31.2.2026;Čtvrtý;\r\n"));
    const QByteArray register_ = ReadAll(dir.filePath(u"Vorbany.mdb"_s));

    const Outcome outcome
        = RunAdmin(dir.path(), {u"import"_s, u"--append"_s, u"--preview"_s, u"3"_s, u"in.csv"_s, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(QString::fromUtf8(outcome.out),
             u"customers,4\r\n"
             "dates,"_s
                 + LastDayExample()
                 + u"\r\n"
                   "fields,Příjmení a jméno:,Datum kontroly:,Poznámka:\r\n"
                   "row,Nový Jan,1.2.2026,\"dva\nřádky\"\r\n"
                   "row,=Nová Eva,02/03/2026,\r\n"
                   "row,Bez data,,\"\"\r\n"
                   "date,line,4,02/03/2026\r\n"
                   "date,line,6,31.2.2026\r\n"_s);
    QCOMPARE(ReadAll(dir.filePath(u"Vorbany.mdb"_s)), register_);
}

void TestAdminAppend::importFillsEmptyRegister_data()
{
    QTest::addColumn<int>("customers");   // in the register before
    QTest::addColumn<QString>("refusal"); // empty: imported

    QTest::newRow("empty, as the launcher makes it") << 0 << QString();
    QTest::newRow("holding a customer") << 1
                                        << u"Vorbany.mdb already holds 1 customer; not overwriting it (import "
                                           "--append adds the customers to them under new IDs)"_s;
}

// A newcomer's first import goes into the empty register the program made
// at its first start, with the file's IDs, as into a new file.
void TestAdminAppend::importFillsEmptyRegister()
{
    QFETCH(int, customers);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    QList<QVariantMap> records;
    for (int i = 0; i < customers; ++i)
        records << QVariantMap{{Name, u"Stávající %1"_s.arg(i + 1)}};
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, records));
    QVERIFY(WriteAll(dir.filePath(u"in.csv"_s),
                     "ID,Příjmení a jméno:,Datum kontroly:\r\n"
                     "5,Nový Jan,15.3.2026\r\n"
                     "9,Nová Eva,\r\n"));
    const QStringList before = State(dir.filePath(u"Vorbany.mdb"_s));

    const Outcome outcome = RunAdmin(dir.path(), {u"import"_s, u"in.csv"_s, u"Vorbany.mdb"_s});
    if (!refusal.isEmpty()) {
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(QString::fromUtf8(outcome.err), u"vorbany-admin: "_s + refusal + u'\n');
        QCOMPARE(State(dir.filePath(u"Vorbany.mdb"_s)), before);
        return;
    }
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray("Imported 2 customers into Vorbany.mdb.\n"));
    QCOMPARE(State(dir.filePath(u"Vorbany.mdb"_s)),
             (QStringList{u"5|Nový Jan|15.3.2026"_s, u"9|Nová Eva|∅"_s, u"seq 9"_s, u"format %-d.%-m.%Y"_s}));
}

QTEST_GUILESS_MAIN(TestAdminAppend)
#include "tst_admin_append.moc"
