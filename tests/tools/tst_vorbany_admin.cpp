// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built vorbany-admin as a user would and looks at what it leaves.

#include "AdminTest.h"
#include "DateText.h"
#include "Errors.h"
#include "FieldDefs.h"

#include <QTemporaryDir>

#include <clocale>

using namespace Qt::StringLiterals;

namespace {

// Whole months from `date` to `today`: 10 means the inspection is between ten
// and eleven months old.
int MonthsOld(const TDateTime &date, const TDateTime &today)
{
    // Steps up from zero until one more month would pass today. From 15 January to 20 March the
    // tries are 15 February (fits), 15 March (fits) and 15 April (too late), so the result is 2.
    // Each try counts from the date itself, so a day cut short by a short month is not carried
    // into the next try. A date later than today gives 0.
    int months = 0;
    while (IncMonth(date, months + 1) <= today)
        ++months;
    return months;
}

} // namespace

// Qt Test runs the private slots in the order declared, and runs a slot once for each row its
// _data partner adds. initTestCase fills the members below and the demo tests read them. Tests
// that check what the tool leaves in a folder take a QTemporaryDir of their own, so their files
// cannot mix.
class TestVorbanyAdmin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this by its name before the other slots, and a failure in it keeps them from
    // running. The demo tests may therefore rely on m_demo being set.
    void initTestCase();

    void createMakesRegisterTable_data();
    void createMakesRegisterTable();
    void demoIsRepeatable();
    void demoInspectionsFillEveryOverdueBand();
    void demoCustomersAreWellFormed();
    void refusesExistingFile_data();
    void refusesExistingFile();
    void failureLeavesNothingBehind_data();
    void failureLeavesNothingBehind();
    void usageErrors_data();
    void usageErrors();
    void usageErrorNamesTheMistake_data();
    void usageErrorNamesTheMistake();
    void help_data();
    void help();

private:
    // Holds the shared registers and is deleted with them when the test object goes.
    QTemporaryDir m_dir;
    QString m_demo; // a 200-customer register shared by the read-only tests
    // The day m_demo was made on. Ages are counted from it and not from the current date, so a run
    // that passes midnight later on still gets the same bands.
    TDateTime m_demoDay;
};

void TestVorbanyAdmin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // setlocale returns null when the system lacks the locale, and the message then names the one
    // to install. It comes before the format settings are taken from the locale, which the date
    // parsing further down relies on.
    QVERIFY2(std::setlocale(LC_ALL, AdminLocale), AdminLocale);
    SetFormatSettings(TFormatSettings::FromLocale());

    // A demo made across midnight would mix two days; make it again then.
    for (int attempt = 0; attempt < 2 && m_demo.isEmpty(); ++attempt) {
        // A name for each attempt, demo0.mdb and then demo1.mdb, because create refuses a file
        // that already exists.
        const QString name = u"demo%1.mdb"_s.arg(attempt);
        const TDateTime before = Date();
        const Outcome outcome = RunAdmin(m_dir.path(), {u"create"_s, u"--demo"_s, u"200"_s, name});
        QCOMPARE(outcome.exitCode, 0);
        // The register counts only if the day is the same before and after the run. Otherwise
        // m_demo stays empty, which sends the loop round once more; a second miss ends in the
        // check below it.
        if (Date() == before) {
            m_demo = m_dir.filePath(name);
            m_demoDay = before;
        }
    }
    QVERIFY(!m_demo.isEmpty());
}

void TestVorbanyAdmin::createMakesRegisterTable_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");
    // How many records the new register must hold; 0 for the rows without --demo.
    QTest::addColumn<int>("customers");

    QTest::newRow("empty") << QStringList{u"create"_s, u"Vorbany.mdb"_s} << u"Vorbany.mdb"_s << 0;
    QTest::newRow("demo before file") << QStringList{u"create"_s, u"--demo"_s, u"7"_s, u"Vorbany.mdb"_s}
                                      << u"Vorbany.mdb"_s << 7;
    QTest::newRow("demo after file") << QStringList{u"create"_s, u"Vorbany.mdb"_s, u"--demo"_s, u"1"_s}
                                     << u"Vorbany.mdb"_s << 1;
    // Letters outside ASCII and a space must survive the way through the arguments, onto the disk
    // and into the message.
    QTest::newRow("czech name with space") << QStringList{u"create"_s, u"Komíny 2026.mdb"_s}
                                           << u"Komíny 2026.mdb"_s << 0;
    QTest::newRow("demo joined to its value") << QStringList{u"create"_s, u"--demo=3"_s, u"Vorbany.mdb"_s}
                                              << u"Vorbany.mdb"_s << 3;
    // The bare -- ends the options, so a name that begins with a dash is taken as a file and not
    // as an unknown option.
    QTest::newRow("name with a dash after --") << QStringList{u"create"_s, u"--"_s, u"-2026.mdb"_s}
                                               << u"-2026.mdb"_s << 0;
    // clang-format on
}

void TestVorbanyAdmin::createMakesRegisterTable()
{
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    QFETCH(int, customers);
    QTemporaryDir dir;

    const Outcome outcome = RunAdmin(dir.path(), args);
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    // Exactly one line, which repeats the file name as it was given.
    QVERIFY2(outcome.out.startsWith("Created " + file.toUtf8()) && outcome.out.count('\n') == 1,
             outcome.out.constData());

    Reader reader(dir.filePath(file));
    const QList<QVariantList> columns
        = reader.Rows(u"PRAGMA table_info("_s + QuoteIdentifier(RegisterTableName) + u')');
    // Compared before the loop, which would otherwise index RegisterFields past its end if the
    // table had more columns.
    QCOMPARE(columns.size(), qsizetype(RegisterFields.size()));
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // The first field is the key, an INTEGER; the others are TEXT and take no part in the key.
        const bool isId = i == 0;
        const QVariantList &column = columns[i]; // cid, name, type, notnull, dflt_value, pk
        QCOMPARE(column[1].toString(), RegisterFields[i].FieldName.toString());
        QCOMPARE(column[2].toString(), isId ? u"INTEGER"_s : u"TEXT"_s);
        QCOMPARE(column[5].toInt(), isId ? 1 : 0);
    }
    // AUTOINCREMENT: numbers of deleted customers are never handed out again.
    QVERIFY(reader.Value(u"SELECT sql FROM sqlite_master WHERE name = 'Vorbany'"_s)
                .toString()
                .contains(u"AUTOINCREMENT"_s));

    const QVariantList ids = reader.Rows(u"SELECT count(*), min(ID), max(ID) FROM Vorbany"_s).value(0);
    QCOMPARE(ids.value(0).toInt(), customers);
    // min and max are NULL in an empty table, so they are compared only when customers are
    // expected. As IDs are unique, a count of 7 with a lowest of 1 and a highest of 7 means 1 to 7
    // without a gap.
    if (customers > 0) {
        QCOMPARE(ids.value(1).toInt(), 1);
        QCOMPARE(ids.value(2).toInt(), customers);
    }
}

void TestVorbanyAdmin::demoIsRepeatable()
{
    const Outcome outcome = RunAdmin(m_dir.path(), {u"create"_s, u"--demo"_s, u"200"_s, u"again.mdb"_s});
    QCOMPARE(outcome.exitCode, 0);
    // Demo dates depend on the day of the run, so registers made on different days may rightly
    // differ.
    if (Date() != m_demoDay)
        QSKIP("the day changed since the first demo was made");

    const QByteArray first = ReadAll(m_demo);
    // Two empty results would be equal too, so the comparison means something only once the first
    // is known to have content.
    QVERIFY(!first.isEmpty());
    QVERIFY2(ReadAll(m_dir.filePath(u"again.mdb"_s)) == first, "the same demo differs between runs");
}

void TestVorbanyAdmin::demoInspectionsFillEveryOverdueBand()
{
    Reader reader(m_demo);
    const QList<QVariantList> rows
        = reader.Rows(u"SELECT "_s + QuoteIdentifier(u"Datum kontroly:") + u" FROM Vorbany"_s);
    QCOMPARE(rows.size(), 200);

    // The oldest inspection allowed. Dates must lie from this day, included, up to the demo day,
    // left out.
    const TDateTime earliest = IncMonth(m_demoDay, -14);
    QMap<int, int> bands; // 10, 11 and 12 for twelve months or more
    for (const QVariantList &row : rows) {
        const QString text = row[0].toString();
        TDateTime date;
        // An exception must not leave a test slot, so text that is not a date becomes an ordinary
        // failure with the parser's message.
        try {
            date = StrToDateTime(text);
        } catch (const Exception &e) {
            QFAIL(qPrintable(e.Message()));
        }
        QVERIFY2(date < m_demoDay && date >= earliest, qPrintable(text));
        // Ages of 12, 13 and 14 months share key 12. Younger inspections are counted under their
        // own age, which the check below does not ask about. A key seen first starts at 0.
        ++bands[std::min(MonthsOld(date, m_demoDay), 12)];
    }
    for (int band : {10, 11, 12})
        QVERIFY2(bands.value(band) > 0, qPrintable(u"no inspection %1 months old"_s.arg(band)));
}

void TestVorbanyAdmin::demoCustomersAreWellFormed()
{
    Reader reader(m_demo);
    const QList<QVariantList> rows = reader.Rows(
        u"SELECT "_s
        + QStringList{QuoteIdentifier(u"Příjmení a jméno:"), QuoteIdentifier(u"Adresa:"),
                      QuoteIdentifier(u"Komínů celkem:"), QuoteIdentifier(u"Kontrolovaných"),
                      QuoteIdentifier(u"Vyhovující:"), QuoteIdentifier(u"Datum vystavení:"),
                      QuoteIdentifier(u"Číslo zprávy:"), QuoteIdentifier(u"VIP:"), QuoteIdentifier(u"Poznámka:")}
              .join(u", "_s)
        + u" FROM Vorbany"_s);
    QCOMPARE(rows.size(), 200);

    // Gathered over the whole register, since one such customer is enough.
    bool accented = false, twoLineNote = false;
    for (const QVariantList &row : rows) {
        // The first seven columns must be filled. VIP and the note, at 7 and 8, may be empty.
        for (int i = 0; i < 7; ++i)
            QVERIFY2(!row[i].toString().isEmpty(), qPrintable(u"empty column %1"_s.arg(i)));
        const QString name = row[0].toString();
        // The replacement character stands where bytes could not be decoded, so finding it means
        // the name was damaged on its way.
        QVERIFY2(!name.contains(QChar::ReplacementCharacter), qPrintable(name));
        accented = accented || name.contains(u'á') || name.contains(u'ř') || name.contains(u'ě');

        // The counts are text, but the overview adds them up.
        bool ok1, ok2, ok3;
        // toInt gives 0 for text that is no number, so the flags are checked before the values are
        // used.
        const int total = row[2].toString().toInt(&ok1);
        const int inspected = row[3].toString().toInt(&ok2);
        const int suitable = row[4].toString().toInt(&ok3);
        QVERIFY(ok1 && ok2 && ok3);
        // Total 4, inspected 3, suitable 2 passes; total 2, inspected 3 fails. Inspected needs no
        // lower bound of its own, as it may not be less than suitable, which is at least 0.
        QVERIFY2(total >= 1 && total <= 4 && inspected <= total && suitable >= 0 && suitable <= inspected,
                 qPrintable(u"%1 / %2 / %3"_s.arg(total).arg(inspected).arg(suitable)));

        QVERIFY2(row[7].isNull() || row[7].toString() == u"ano"_s, qPrintable(row[7].toString()));
        twoLineNote = twoLineNote || row[8].toString().contains(u"\r\n"_s);
    }
    QVERIFY(accented);
    QVERIFY(twoLineNote);
}

void TestVorbanyAdmin::refusesExistingFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("register") << u"register"_s;
    QTest::newRow("other file") << u"other file"_s;
    QTest::newRow("empty file") << u"empty file"_s;
    QTest::newRow("directory") << u"directory"_s;
    // QFile::exists follows links and says no for this one, so a plain existence test would miss
    // that the name is taken.
    QTest::newRow("dangling symlink") << u"dangling symlink"_s;
}

void TestVorbanyAdmin::refusesExistingFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Vorbany.mdb"_s);
    const QString target = dir.filePath(u"elsewhere.mdb"_s);

    if (kind == u"register"_s) {
        // Three customers here against five in the refused run, so a register replaced by mistake
        // would not compare equal.
        QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"3"_s, path}).exitCode, 0);
    } else if (kind == u"directory"_s) {
        QVERIFY(QDir(dir.path()).mkdir(u"Vorbany.mdb"_s));
    } else if (kind == u"dangling symlink"_s) {
        QVERIFY(QFile::link(target, path));
    } else {
        // Serves both plain file kinds: opening creates the file, and it stays empty unless the
        // kind asks for content.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"other file"_s)
            file.write("not a register\n");
    }
    const QByteArray before = ReadAll(path);

    const Outcome outcome = RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"5"_s, path});
    // 1 is for work that could not be done; mistakes in the arguments give 2.
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains("already exists"), outcome.err.constData());
    QCOMPARE(ReadAll(path), before);
    QVERIFY(!QFile::exists(target)); // not written through the link either
}

void TestVorbanyAdmin::failureLeavesNothingBehind_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("limit"); // file size in blocks of 512 bytes, 0 for none
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing directory") << u"missing/Vorbany.mdb"_s << 0 << u"No such file or directory"_s;
    // The file is made, and then the engine cannot write all of the table.
    QTest::newRow("file size limit reached") << u"Vorbany.mdb"_s << 40 << u"cannot make the register"_s;
}

void TestVorbanyAdmin::failureLeavesNothingBehind()
{
    QFETCH(QString, file);
    QFETCH(int, limit);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Hidden entries are listed as well, so a temporary or journal file left beside the register
    // would show up.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const QStringList args{u"create"_s, u"--demo"_s, u"5000"_s, file};
    const Outcome outcome = limit > 0 ? RunAdminLimited(dir.path(), args, limit) : RunAdmin(dir.path(), args);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains(file.toUtf8())
                 && outcome.err.contains(reason.toUtf8()),
             outcome.err.constData());
    QCOMPARE(outcome.out, QByteArray());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

void TestVorbanyAdmin::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    const QString file = u"Vorbany.mdb"_s;

    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{u"frobnicate"_s, file};
    QTest::newRow("create without file") << QStringList{u"create"_s};
    QTest::newRow("demo without count") << QStringList{u"create"_s, file, u"--demo"_s};
    QTest::newRow("demo count zero") << QStringList{u"create"_s, u"--demo"_s, u"0"_s, file};
    QTest::newRow("demo count negative") << QStringList{u"create"_s, u"--demo"_s, u"-5"_s, file};
    QTest::newRow("demo count with letters") << QStringList{u"create"_s, u"--demo"_s, u"12x"_s, file};
    QTest::newRow("demo count fraction") << QStringList{u"create"_s, u"--demo"_s, u"1.5"_s, file};
    // Twenty digits, more than a 64-bit integer holds, so the conversion must report overflow and
    // not wrap round to some usable count.
    QTest::newRow("demo count too big") << QStringList{u"create"_s, u"--demo"_s, u"99999999999999999999"_s, file};
    // Both counts are valid alone, so it is the repetition that must be refused.
    QTest::newRow("demo given twice") << QStringList{u"create"_s, u"--demo"_s, u"2"_s, u"--demo"_s, u"3"_s, file};
    QTest::newRow("extra argument") << QStringList{u"create"_s, file, u"other.mdb"_s};
    QTest::newRow("unknown option") << QStringList{u"create"_s, u"--force"_s, file};
    // The files named in these rows do not exist in the test's fresh folder. Exit code 2 and not 1
    // therefore shows that the arguments are judged before a file is opened.
    QTest::newRow("import without new register") << QStringList{u"import"_s, u"old.csv"_s};
    QTest::newRow("import with extra argument") << QStringList{u"import"_s, u"old.csv"_s, file, u"more.mdb"_s};
    QTest::newRow("import with option") << QStringList{u"import"_s, u"--force"_s, u"old.csv"_s, file};
    QTest::newRow("export without output") << QStringList{u"export"_s, file};
    QTest::newRow("due without file") << QStringList{u"due"_s};
    QTest::newRow("due with unknown format") << QStringList{u"due"_s, file, u"--format"_s, u"xml"_s};
    QTest::newRow("due with format missing") << QStringList{u"due"_s, file, u"--format"_s};
}

void TestVorbanyAdmin::usageErrors()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;

    const Outcome outcome = RunAdmin(dir.path(), args);
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains("--help"), outcome.err.constData());
    QCOMPARE(outcome.out, QByteArray());
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// The parser's own messages never reach the user: each mistake is named in
// the tool's words, whatever the command.
void TestVorbanyAdmin::usageErrorNamesTheMistake_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    const QString file = u"Vorbany.mdb"_s;

    QTest::newRow("value missing at the end") << QStringList{u"export"_s, file, u"--visits"_s}
                                              << QByteArray("--visits needs the name of the CSV file to make");
    QTest::newRow("value missing, generic")
        << QStringList{u"sweep"_s, file, u"--licence"_s} << QByteArray("--licence needs a value");
    QTest::newRow("value given to a flag")
        << QStringList{u"backup"_s, u"--daily=yes"_s, file} << QByteArray("unknown option '--daily=yes'");
    QTest::newRow("option of another command")
        << QStringList{u"check"_s, u"--pdf=a.pdf"_s, file} << QByteArray("unknown option '--pdf=a.pdf'");
    // The argument is quoted whole in the message, not taken apart into single-letter options.
    QTest::newRow("single dash") << QStringList{u"due"_s, u"-flues"_s, file} << QByteArray("unknown option '-flues'");
    QTest::newRow("operand missing") << QStringList{u"import"_s, u"--append"_s, u"a.csv"_s}
                                     << QByteArray("import --append needs the SOURCE file and the REGISTER to add to");
    QTest::newRow("empty operand") << QStringList{u"restore"_s, QString(), file} << QByteArray("an empty file name");
}

void TestVorbanyAdmin::usageErrorNamesTheMistake()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;

    const Outcome outcome = RunAdmin(dir.path(), args);
    QCOMPARE(outcome.exitCode, 2);
    // The expected text may stand anywhere in the line, so the wording around it is free to
    // change.
    QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains(message), outcome.err.constData());
}

void TestVorbanyAdmin::help_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("--help") << QStringList{u"--help"_s};
    QTest::newRow("-h") << QStringList{u"-h"_s};
    QTest::newRow("after a command") << QStringList{u"create"_s, u"--help"_s};
    // Neither file exists, so the help must win before the import looks for them.
    QTest::newRow("after operands") << QStringList{u"import"_s, u"a.csv"_s, u"b.mdb"_s, u"-h"_s};
}

void TestVorbanyAdmin::help()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;

    const Outcome outcome = RunAdmin(dir.path(), args);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.err, QByteArray());
    // The same four synopses are expected whichever command stood before the option.
    for (const char *synopsis :
         {"create --demo N FILE", "import SOURCE NEW", "export FILE OUT", "due FILE [--format text|csv]"})
        QVERIFY2(outcome.out.contains(synopsis), synopsis);
    QVERIFY(outcome.out.contains("Vorbany.mdb"));
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// Starts a QCoreApplication, so the test needs no display. The moc file is included after it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestVorbanyAdmin)
#include "tst_vorbany_admin.moc"
