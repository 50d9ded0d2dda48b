// SPDX-License-Identifier: GPL-3.0-or-later
// The format a register's dates are written in: kept in the register,
// found from its dates, or the session's, and used whatever the session's
// locale.
#include "FieldSql.h"
#include "RegisterDates.h"
#include "RegisterFixture.h"

#include <QtTest>

// Checks which date pattern a register is read and written in, and when that pattern is stored in
// the register itself. Each test sets the session's format settings, builds a register through
// RegisterFixture and opens it; the table then reports the pattern and its origin in DateFormat().
// Whether anything was stored is asked through a second engine from reg.other(), so the table
// under test does not vouch for itself. The session's settings are shared by the whole process, so
// they have to be set before the open and put back after each case. TFormatSettings is made a
// metatype because whole sessions travel through QtTest data columns.
Q_DECLARE_METATYPE(TFormatSettings)

using namespace Qt::StringLiterals;

namespace {

// glibc's en_US and C locales.
const TFormatSettings UsSettings{u"%m/%d/%Y"_s, u"%r"_s, u"AM"_s, u"PM"_s};
const TFormatSettings CSettings{u"%m/%d/%y"_s, u"%H:%M:%S"_s, u"AM"_s, u"PM"_s};
// The dash drops the leading zero, so 1 February 2026 is written 1.2.2026 and not 01.02.2026.
const QString Czech = u"%-d.%-m.%Y"_s;

const QString SettingsTable = RegisterSettings::Table.toString();

// Asks for the settings table itself, not for a row in it: a register that has kept nothing must
// not even have gained the table.
bool HasSettings(const RegisterFixture &reg)
{
    return reg.other()->TableExists(SettingsTable);
}

// Reads the row by its literal key instead of through FindRegisterDateFormat(), so a changed key,
// which would orphan the formats already kept in registers, fails here.
QString KeptPattern(const RegisterFixture &reg)
{
    return reg
        .scalar(u"SELECT %1 FROM %2 WHERE %3 = 'Formát data'"_s.arg(QuoteIdentifier(RegisterSettings::Value),
                                                                    QuoteIdentifier(RegisterSettings::Table),
                                                                    QuoteIdentifier(RegisterSettings::Key)))
        .toString();
}

// Has to run before reg.open() to matter to the table, which settles its format when it opens.
void KeepPattern(const RegisterFixture &reg, const QString &pattern)
{
    const auto engine = reg.other();
    StoreDatePattern(*engine, pattern);
}

// Returns the stored text of the record with the highest ID, not a parsed date, so leading zeros
// and the order of day and month show in the comparison.
QString LastInspection(const RegisterFixture &reg)
{
    return reg
        .scalar(u"SELECT %1 FROM \"Vorbany\" ORDER BY \"ID\" DESC LIMIT 1"_s.arg(
            QuoteIdentifier(RegisterField::InspectionDate)))
        .toString();
}

} // namespace

class TestRegisterDates : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this after every data row as well as after every test function, so a US or C
    // session set by one row does not leak into the next.
    void cleanup() { SetFormatSettings(czechSettings()); }

    void formatFound_data();
    void formatFound();
    void firstDateKeepsFormat_data();
    void firstDateKeepsFormat();
    void refusedRecordKeepsNoFormat();
    void readOnlyRegisterWritesNothing();
    void enginesAloneFindTheSame();
};

void TestRegisterDates::formatFound_data()
{
    QTest::addColumn<TFormatSettings>("session");
    QTest::addColumn<QStringList>("inspected"); // a null text stores no value
    QTest::addColumn<QStringList>("issued");
    QTest::addColumn<QString>("kept"); // what the register keeps; empty: nothing
    QTest::addColumn<QString>("pattern");
    // The enum travels as an int, which needs no metatype of its own; the tests cast the origin to
    // int to compare it.
    QTest::addColumn<int>("origin");

    const int learned = TRegisterDateFormat::Learned, session = TRegisterDateFormat::Session,
              stored = TRegisterDateFormat::Stored;
    const QStringList none;
    // clang-format off
    QTest::newRow("Czech dates, en_US") << UsSettings << QStringList{u"15.3.2026"_s, u"1.12.2025"_s} << none
                                        << QString() << Czech << learned;
    QTest::newRow("Czech dates, C") << CSettings << QStringList{u"15.3.2026"_s} << none << QString() << Czech
                                    << learned;
    QTest::newRow("Czech dates, Czech") << czechSettings() << QStringList{u"15.3.2026"_s} << none << QString()
                                        << Czech << learned;
    // 15 cannot be a month, so 03/15/2026 reads with the month first or not at all, and the Czech
    // session does not get its way.
    QTest::newRow("US dates, Czech") << czechSettings() << QStringList{u"03/15/2026"_s} << none << QString()
                                     << u"%m/%d/%Y"_s << learned;
    QTest::newRow("ISO dates, Czech") << czechSettings() << QStringList{u"2026-03-15"_s} << none << QString()
                                      << u"%Y-%m-%d"_s << learned;
    // The time of day does not keep the text from being read, and the pattern found covers the
    // date alone.
    QTest::newRow("with a time of day") << UsSettings << QStringList{u"15.3.2026 14:05:09"_s} << none << QString()
                                        << Czech << learned;
    // One bad text must not end the search: no value, an empty text, a word and 31 February are
    // passed over, and 1.2.2026 decides.
    QTest::newRow("empty and unreadable texts first")
        << UsSettings << QStringList{QString(), u""_s, u"brzy"_s, u"31.2.2026"_s, u"1.2.2026"_s} << none
        << QString() << Czech << learned;
    // 03/04/2026 is 3 April or March 4. Nothing in the text settles it, so the session's day-first
    // pattern is taken, yet the origin is Learned because a date was read with it.
    QTest::newRow("the session's first where both read")
        << TFormatSettings{u"%d/%m/%Y"_s, u"%H:%M:%S"_s, {}, {}} << QStringList{u"03/04/2026"_s} << none << QString()
        << u"%d/%m/%Y"_s << learned;
    QTest::newRow("issue dates when no inspection date reads")
        << UsSettings << QStringList{u"brzy"_s} << QStringList{u"1.2.2026"_s} << QString() << Czech << learned;
    QTest::newRow("empty register") << UsSettings << none << none << QString() << u"%m/%d/%Y"_s << session;
    // Texts that are not dates count like an empty register: the session's pattern is used, and
    // the origin says Session.
    QTest::newRow("no date reads") << UsSettings << QStringList{u"brzy"_s, QString()} << none << QString()
                                   << u"%m/%d/%Y"_s << session;
    // The kept pattern wins even though the one date in the register cannot be read in it.
    QTest::newRow("kept format before the dates") << UsSettings << QStringList{u"03/15/2026"_s} << none << Czech
                                                  << Czech << stored;
    // A pattern of hours and minutes has no day, month or year, so it is passed over and the dates
    // are asked as if nothing were kept.
    QTest::newRow("kept format that writes no date")
        << UsSettings << QStringList{u"15.3.2026"_s} << none << u"%H:%M"_s << Czech << learned;
    // clang-format on
}

void TestRegisterDates::formatFound()
{
    QFETCH(TFormatSettings, session);
    QFETCH(QStringList, inspected);
    QFETCH(QStringList, issued);
    QFETCH(QString, kept);
    QFETCH(QString, pattern);
    QFETCH(int, origin);

    SetFormatSettings(session);
    RegisterFixture reg;
    reg.createRegister();
    QList<QStringList> records;
    // The two lists may differ in length: value(i) past the end gives a null text, which is stored
    // as no value.
    for (qsizetype i = 0; i < std::max(inspected.size(), issued.size()); ++i)
        records << QStringList{u"Zákazník %1"_s.arg(i), inspected.value(i), issued.value(i)};
    reg.addRecords({RegisterField::Name, RegisterField::InspectionDate, RegisterField::IssueDate}, records);
    if (!kept.isEmpty())
        KeepPattern(reg, kept);

    reg.open();
    QCOMPARE(reg.table->DateFormat().pattern, pattern);
    QCOMPARE(int(reg.table->DateFormat().origin), origin);
    // The date pattern found replaces the session's in the table's own settings, as the next
    // comparison shows it does not do with the times.
    QCOMPARE(reg.table->DateSettings().ShortDateFormat, pattern);
    // The session's times stay.
    QCOMPARE(reg.table->DateSettings().LongTimeFormat, session.LongTimeFormat);
}

void TestRegisterDates::firstDateKeepsFormat_data()
{
    QTest::addColumn<TFormatSettings>("session");
    QTest::addColumn<QString>("existing"); // one customer's inspection; null: an empty register
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("Czech register, en_US") << UsSettings << u"1.2.2026"_s << u"15.12.2026"_s << Czech;
    QTest::newRow("Czech register, C") << CSettings << u"1.2.2026"_s << u"15.12.2026"_s << Czech;
    QTest::newRow("Czech register, Czech") << czechSettings() << u"1.2.2026"_s << u"15.12.2026"_s << Czech;
    // With no date to learn from, the session's pattern is used for the first date and is then the
    // one kept.
    QTest::newRow("empty register, en_US") << UsSettings << QString() << u"12/15/2026"_s << u"%m/%d/%Y"_s;
    QTest::newRow("empty register, Czech") << czechSettings() << QString() << u"15.12.2026"_s << Czech;
}

// Opening writes nothing; the first date stored brings the format along,
// and the existing dates read in it, whatever the session.
void TestRegisterDates::firstDateKeepsFormat()
{
    QFETCH(TFormatSettings, session);
    QFETCH(QString, existing);
    QFETCH(QString, written);
    QFETCH(QString, pattern);

    SetFormatSettings(session);
    RegisterFixture reg;
    reg.createRegister();
    if (!existing.isNull())
        reg.addRecords({RegisterField::Name, RegisterField::InspectionDate}, {{u"Novák Jan"_s, existing}});
    reg.open();
    // The format is already known here, yet a mere open must leave the register as it was.
    QVERIFY(!HasSettings(reg));

    // This field serves both appends below; after the register is opened again it is looked up
    // anew.
    TField *date = reg.table->FieldByName(RegisterField::InspectionDate);
    if (!existing.isNull())
        QCOMPARE(date->AsDateTime(), (TDateTime{QDate(2026, 2, 1)}));
    reg.table->Append();
    reg.table->FieldByName(RegisterField::Name)->SetAsString(u"Černý Petr"_s);
    reg.table->Post();
    QVERIFY2(!HasSettings(reg), "a record without a date keeps no format");

    reg.table->Append();
    // The 15th cannot pass for a month, so a swapped day and month would show in the stored text.
    date->SetAsDateTime({QDate(2026, 12, 15)});
    reg.table->Post();
    QCOMPARE(LastInspection(reg), written);
    QCOMPARE(KeptPattern(reg), pattern);
    // The open table turns from Learned or Session to Stored at the Post, without being opened
    // again.
    QCOMPARE(int(reg.table->DateFormat().origin), int(TRegisterDateFormat::Stored));
    QCOMPARE(date->AsDateTime(), (TDateTime{QDate(2026, 12, 15)}));

    // Under any other locale the register keeps its format.
    SetFormatSettings(session.ShortDateFormat == Czech ? UsSettings : czechSettings());
    reg.open();
    QCOMPARE(reg.table->DateFormat().pattern, pattern);
    // Had the new session's pattern been used, this same date would be stored as a different text.
    reg.table->Append();
    reg.table->FieldByName(RegisterField::InspectionDate)->SetAsDateTime({QDate(2026, 12, 15)});
    reg.table->Post();
    QCOMPARE(LastInspection(reg), written);
}

// A record the engine refuses takes the format with it.
void TestRegisterDates::refusedRecordKeepsNoFormat()
{
    SetFormatSettings(UsSettings);
    RegisterFixture reg;
    QString sql = reg.registerTableSql();
    // Takes off the closing parenthesis of the table's definition, so that the constraint can be
    // added inside it and the parenthesis put back.
    sql.chop(1);
    reg.exec({sql + Sql(u", CONSTRAINT name_required CHECK (length({Name}) > 0))")});
    reg.addRecords({RegisterField::Name, RegisterField::InspectionDate}, {{u"Novák Jan"_s, u"1.2.2026"_s}});
    reg.open();

    reg.table->Append();
    // The empty text has length 0 and fails the CHECK. No value would pass, since a CHECK whose
    // result is NULL does not refuse the row.
    reg.table->FieldByName(RegisterField::Name)->SetAsString(u""_s);
    reg.table->FieldByName(RegisterField::InspectionDate)->SetAsDateTime({QDate(2026, 12, 15)});
    QVERIFY(!errorOf([&] { reg.table->Post(); }).isEmpty());
    // The settings table would have come with this record, so after the refusal neither may be
    // there.
    QVERIFY(!HasSettings(reg));
    // The table must not believe the format stored either, or the corrected record would go in
    // without it.
    QCOMPARE(int(reg.table->DateFormat().origin), int(TRegisterDateFormat::Learned));

    // Corrected, it goes in with the format.
    reg.table->FieldByName(RegisterField::Name)->SetAsString(u"Černý Petr"_s);
    // The refused record is still being inserted and still holds its date, so correcting the name
    // is enough and no second Append() is needed.
    reg.table->Post();
    QCOMPARE(LastInspection(reg), u"15.12.2026"_s);
    QCOMPARE(KeptPattern(reg), Czech);
}

void TestRegisterDates::readOnlyRegisterWritesNothing()
{
    SetFormatSettings(UsSettings);
    RegisterFixture reg;
    reg.createRegister();
    reg.addRecords({RegisterField::Name, RegisterField::InspectionDate}, {{u"Novák Jan"_s, u"15.3.2026"_s}});
    reg.open();
    // The table goes before its connection closes, and the mode is changed while the connection is
    // closed, so that the next open is a read-only one.
    reg.table.reset();
    reg.connection->Close();
    reg.connection->Mode = cmRead;
    TADOTable table;
    table.setObjectName(u"ADOTable1"_s);
    table.SetConnection(reg.connection.get());
    table.Open();

    // The pattern is still learned from 15.3.2026 though it cannot be kept.
    QCOMPARE(table.DateFormat().pattern, Czech);
    QCOMPARE(table.FieldByName(RegisterField::InspectionDate)->AsDateTime(), (TDateTime{QDate(2026, 3, 15)}));
    checkRefusesChanges(table);
    QVERIFY(!HasSettings(reg));
}

// What the tools find through the engine alone is what the table finds.
void TestRegisterDates::enginesAloneFindTheSame()
{
    SetFormatSettings(UsSettings);
    RegisterFixture reg;
    reg.createRegister();
    // Neither customer has an inspection date that reads, and the first issue text is a word, so
    // 2.3.2026 alone decides.
    reg.addRecords({RegisterField::Name, RegisterField::InspectionDate, RegisterField::IssueDate},
                   {{u"A"_s, u""_s, u"neznámo"_s}, {u"B"_s, QString(), u"2.3.2026"_s}});
    {
        const auto engine = reg.other();
        const TRegisterDateFormat found = FindRegisterDateFormat(*engine);
        QCOMPARE(found.pattern, Czech);
        QCOMPARE(int(found.origin), int(TRegisterDateFormat::Learned));
        // A pattern unlike the dates, so the next line can tell the kept one from the learned one.
        StoreDatePattern(*engine, u"%Y-%m-%d"_s);
        QCOMPARE(FindRegisterDateFormat(*engine).pattern, u"%Y-%m-%d"_s);
        // Kept again, it replaces what was kept.
        StoreDatePattern(*engine, Czech);
        // With the kept pattern gone, the search falls back to the dates, and the origin is
        // Learned again.
        ForgetDatePattern(*engine);
        QCOMPARE(int(FindRegisterDateFormat(*engine).origin), int(TRegisterDateFormat::Learned));
    }
    reg.open();
    QCOMPARE(reg.table->DateFormat().pattern, Czech);
}

QTEST_GUILESS_MAIN(TestRegisterDates)
#include "tst_registerdates.moc"
