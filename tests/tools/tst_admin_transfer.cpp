// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin import and export: data in and out of a register without
// losing an ID, a text, a NULL or the order.

#include "AdminTest.h"
#include "FieldDefs.h"
#include "FieldSql.h"
#include "SqliteEngine.h"
#include "TestSupport.h"

#include <QHash>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// The fields after the three that the CSV cases fill, in register order.
QByteArrayList OtherFields()
{
    QByteArrayList names;
    for (const TFieldDef &def : RegisterFields) {
        const QString name = def.FieldName.toString();
        // Leaves out the four names that Header() writes itself, so with the register's 13 fields
        // nine remain. The two lists must agree, or a column would appear twice in the header or
        // not at all.
        if (name != u"ID"_s && name != u"Příjmení a jméno:"_s && name != u"Poznámka:"_s && name != u"Adresa:"_s)
            names << name.toUtf8();
    }
    return names;
}

// A header naming every field, these four first.
QByteArray Header()
{
    // Poznámka: stands before Adresa: here, unlike in the register, so cases built on this header
    // also show that import places values by column name and not by position.
    return "ID,Příjmení a jméno:,Poznámka:,Adresa:," + OtherFields().join(',');
}

// A record under Header(): raw CSV for the four fields, the rest NULL.
QByteArray Line(const QByteArray &id, const QByteArray &name, const QByteArray &note = {},
                const QByteArray &address = {})
{
    // Three commas part the four given fields and one more follows for each of the other nine,
    // which makes 12 separators and 13 fields, as in Header(). Nothing is quoted here: the caller
    // passes each field as it should stand in the file, and an unquoted empty one means NULL.
    return id + ',' + name + ',' + note + ',' + address + QByteArray(OtherFields().size(), ',');
}

QByteArray Lines(const QByteArrayList &lines, const QByteArray &end = "\r\n")
{
    // The last line gets its ending too, and an empty entry becomes a blank line. A case about a
    // file without a final line break has to put its bytes together by hand.
    return lines.join(end) + end;
}

// Each row's values joined by '|', NULL as ∅.
QStringList Joined(const QList<QVariantList> &rows)
{
    QStringList joined;
    for (const QVariantList &row : rows) {
        QStringList fields;
        // The sign for NULL keeps it apart from the empty text: a record with ID 2, empty name,
        // NULL note and empty address reads "2||∅|". Types are lost here; Typed() keeps them.
        for (const QVariant &value : row)
            fields << (value.isNull() ? u"∅"_s : value.toString());
        joined << fields.join(u'|');
    }
    return joined;
}

// One record as "ID|name|note|address".
QStringList Summary(Reader &reader)
{
    // Without ORDER BY, SQLite promises no order, and the expected lists are compared entry by
    // entry.
    return Joined(reader.Rows(Sql(u"SELECT ID, {Name}, {Note}, {Address} FROM Vorbany ORDER BY rowid")));
}

// Every value with its type, NULL apart from the empty text.
QStringList Typed(const QList<QVariantList> &rows)
{
    QStringList out;
    for (const QVariantList &row : rows) {
        QStringList fields;
        // The type name goes in front of the value, so a number and a text with the same digits
        // differ, and an import that turned the text "007" into a number would be noticed.
        for (const QVariant &value : row)
            fields << (value.isNull() ? u"NULL"_s : QString::fromLatin1(value.typeName()) + u':' + value.toString());
        out << fields.join(u" | "_s);
    }
    return out;
}

QVariant Sequence(Reader &reader)
{
    // For a table with AUTOINCREMENT, SQLite keeps the largest ID given so far here, and the next
    // insert takes one more: after 1001 comes 1002.
    return reader.Value(u"SELECT seq FROM sqlite_sequence WHERE name = 'Vorbany'"_s);
}

// The Czech letters of the spreadsheet cases in Windows-1250, byte by byte
// from the code page's table, so the test needs no codec of its own.
QByteArray Windows1250(const QString &text)
{
    static const QHash<QChar, char> letters{
        {u'á', '\xE1'}, {u'č', '\xE8'}, {u'é', '\xE9'}, {u'ě', '\xEC'}, {u'í', '\xED'}, {u'ó', '\xF3'},
        {u'ř', '\xF8'}, {u'š', '\x9A'}, {u'ť', '\x9D'}, {u'ú', '\xFA'}, {u'ů', '\xF9'}, {u'ý', '\xFD'},
        {u'ž', '\x9E'}, {u'Č', '\xC8'}, {u'Š', '\x8A'}, {u'Ž', '\x8E'}, {u'Ř', '\xD8'}};
    QByteArray bytes;
    for (QChar c : text) {
        // Below 0x80 both encodings use the same byte. A letter that the table lacks becomes '?',
        // so a new letter in the spreadsheet texts needs an entry above, or the register read back
        // will not match.
        if (c.unicode() < 0x80)
            bytes += char(c.unicode());
        else
            bytes += letters.value(c, '?');
    }
    return bytes;
}

// Two customers as a spreadsheet keeps them: four of the fields, in another
// order than the register's, a comma and a semicolon in a name, a quote and
// a line break (LF, as a cell has it) in a note, Czech dates.
QString SheetText(QChar separator, const QString &end)
{
    // The bar only marks where a separator goes, so no text in these lines may contain one. The
    // name with both a comma and a semicolon is in quotes, which keeps it a single field whichever
    // of them separates.
    const QStringList lines{
        u"Poznámka:|Příjmení a jméno:|Datum kontroly:|Adresa:"_s,
        u"\"řekl \"\"ahoj\"\"\nkomín u kotle\"|\"Dvořák, Jan; st.\"|15.3.2026|Zlín 5"_s,
        u"|Šťastná Žofie|1.2.2026|Čapkova 12"_s,
    };
    // Only the ends between records follow `end`; the LF inside the quoted note stays LF, even in
    // a file with CR LF line ends.
    return lines.join(end).replace(u'|', separator) + end;
}

// The sheet has no ID column, so the IDs 1 and 2 are those that import gives. The dates are
// expected as they were typed, the empty note of the second customer as NULL, and the final 0 says
// that no other field got a value.
const QStringList SheetRegister{
    u"1|Dvořák, Jan; st.|Zlín 5|15.3.2026|řekl \"ahoj\"\nkomín u kotle|0"_s,
    u"2|Šťastná Žofie|Čapkova 12|1.2.2026|∅|0"_s,
};

// ID|name|address|inspection|note|how many other fields have a value.
QStringList SheetSummary(Reader &reader)
{
    // In SQLite each IS NOT NULL yields 0 or 1, so the sum of these terms counts the filled
    // fields. A value that landed in a wrong column raises the count above 0.
    QStringList others;
    for (const TFieldDef &def : RegisterFields) {
        const QString name = def.FieldName.toString();
        if (name != u"ID"_s && name != RegisterField::Name && name != RegisterField::Address
            && name != RegisterField::InspectionDate && name != RegisterField::Note)
            others << u"("_s + QuoteIdentifier(name) + u" IS NOT NULL)"_s;
    }
    // The sum is put in after Sql() has run, so the names already quoted do not pass through it.
    const QString sql = Sql(u"SELECT ID, {Name}, {Address}, {InspectionDate}, {Note}, %1 FROM Vorbany ORDER BY rowid")
                            .arg(others.join(u" + "_s));
    return Joined(reader.Rows(sql));
}

// A register file holding one record, ID 7, whose note is `note` byte for
// byte, stored as another program may store it.
bool MakeRegisterWithNote(const QString &dir, const QString &file, const QByteArray &note)
{
    // The record is made the ordinary way first, and its note is set afterwards, since a QString
    // cannot carry bytes that are not UTF-8.
    if (!MakeRegisterWith(dir, file, {{{u"ID"_s, 7}, {u"Příjmení a jméno:"_s, u"Novák"_s}}}))
        return false;
    const auto engine = TSqliteEngine::CreateFile(QDir(dir).filePath(file));
    const auto update = engine->Prepare(Sql(u"UPDATE Vorbany SET {Note} = ? WHERE ID = 7"));
    // Binds a view of the raw bytes with their length, so a NUL inside does not end the text. The
    // view points into `note`, which has to live until Run() is done.
    update->Bind(1, std::optional<QByteArrayView>(note));
    update->Run();
    return true;
}

// The note of each record of a register file, as stored.
QByteArrayList StoredNotes(const QString &path)
{
    QByteArrayList notes;
    const auto engine = TSqliteEngine::CreateFile(path);
    const auto select = engine->Prepare(Sql(u"SELECT {Note} FROM Vorbany ORDER BY ID"));
    // Takes the bytes without a detour through QString, which would replace what is not UTF-8 and
    // hide the very change being looked for. Each note is copied before the next Step(), as
    // SQLite's own text lasts only until then.
    while (select->Step())
        notes << select->Text(0).toByteArray();
    return notes;
}

} // namespace

// Runs the real tool as a process and judges it by exit code, output and the files it leaves. The
// class has no members: each test works in a temporary directory of its own, so any of them can
// run alone or in another order. A slot ending in _data fills the table from which Qt Test runs
// the slot of the same name once for each row.
class TestAdminTransfer : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsRegister_data();
    void roundTripKeepsRegister();
    void exportWritesRfc4180();
    void importReadsCsv_data();
    void importReadsCsv();
    void importsSpreadsheetFiles_data();
    void importsSpreadsheetFiles();
    void excelExportImportsBack();
    void importRefusesBadSource_data();
    void importRefusesBadSource();
    void exportRefusesUnreadableRegister_data();
    void exportRefusesUnreadableRegister();
    void neverOverwrites_data();
    void neverOverwrites();
    void oddTextsTravelAsStored_data();
    void oddTextsTravelAsStored();
};

void TestAdminTransfer::roundTripKeepsRegister_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("demo register") << u"demo"_s;
    QTest::newRow("awkward texts and ID gaps") << u"awkward"_s;
}

// Goes from register to CSV to a second register to a second CSV, then compares both pairs. Equal
// CSV files alone would not do: a value that export dropped would be missing from both, and only
// the comparison of the tables shows it.
void TestAdminTransfer::roundTripKeepsRegister()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;

    if (kind == u"demo"_s) {
        QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"300"_s, u"first.mdb"_s}).exitCode, 0);
    } else {
        // Gives VIP: an explicit NULL beside an Email: that is the empty text, so one record holds
        // both kinds of nothing.
        const QVariant null;
        // clang-format off
        QVERIFY(MakeRegisterWith(dir.path(), u"first.mdb"_s, {
            {{u"ID"_s, 5}, {u"Příjmení a jméno:"_s, u"Novák, Jan"_s}, {u"Poznámka:"_s, u"první řádek\r\ndruhý řádek"_s},
             {u"Email:"_s, u""_s}, {u"Adresa:"_s, u"  mezery okolo  "_s}, {u"VIP:"_s, null}},
            {{u"ID"_s, 17}, {u"Příjmení a jméno:"_s, u"Řekl \"ahoj\""_s}, {u"Poznámka:"_s, u"jen LF\nzde"_s},
             {u"Kontakt:"_s, u"007"_s}, {u"Adresa:"_s, u"tab\there"_s}},
            {{u"ID"_s, 1000}, {u"Příjmení a jméno:"_s, u""_s}, {u"Poznámka:"_s, u"samotné CR\rzde"_s},
             {u"Datum kontroly:"_s, u"12/14/2026"_s}, {u"Email:"_s, u"😀 žluťoučký kůň"_s},
             {u"Adresa:"_s, QString(400, u'á')}},
            {{u"ID"_s, 1001}},
        }));
        // clang-format on
    }

    // The order matters, as each command reads the file that the one before it wrote.
    const QStringList steps[] = {
        {u"export"_s, u"first.mdb"_s, u"first.csv"_s},
        {u"import"_s, u"first.csv"_s, u"second.mdb"_s},
        {u"export"_s, u"second.mdb"_s, u"second.csv"_s},
    };
    for (const QStringList &step : steps) {
        const Outcome outcome = RunAdmin(dir.path(), step);
        // A warning also counts as a failure. The IDs rise in the file, so import has no reason to
        // mention their order.
        QVERIFY2(outcome.exitCode == 0 && outcome.err.isEmpty(), outcome.err.constData());
    }

    const QByteArray firstCsv = ReadAll(dir.filePath(u"first.csv"_s));
    // Two empty results would compare equal too, so the first is checked for content.
    QVERIFY(!firstCsv.isEmpty());
    QCOMPARE(ReadAll(dir.filePath(u"second.csv"_s)), firstCsv);

    QStringList first, second;
    QVariant firstSequence, secondSequence;
    {
        // Each reader has its own block, so one register is closed before the next is opened.
        Reader reader(dir.filePath(u"first.mdb"_s));
        first = Typed(reader.Register());
        firstSequence = Sequence(reader);
    }
    {
        Reader reader(dir.filePath(u"second.mdb"_s));
        second = Typed(reader.Register());
        secondSequence = Sequence(reader);
    }
    QVERIFY(!first.isEmpty());
    QCOMPARE(second, first);
    // The next customer added gets the same number in both.
    QCOMPARE(secondSequence, firstSequence);
}

// Pins the exact bytes of an export. A field is quoted when it holds a comma, a quote or a line
// break; a space or a Czech letter alone does not cause it. NULL is written as nothing and the
// empty text as two quotes, which is how import can tell them apart.
void TestAdminTransfer::exportWritesRfc4180()
{
    QTemporaryDir dir;
    // clang-format off
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {
        {{u"ID"_s, 3}, {u"Příjmení a jméno:"_s, u"Novák, Jan"_s}, {u"Poznámka:"_s, u"a \"b\"\r\nc"_s}, {u"Email:"_s, u""_s}},
        {{u"ID"_s, 9}, {u"Příjmení a jméno:"_s, u"Černá Eva"_s}, {u"VIP:"_s, u"ano"_s}},
    }));
    // clang-format on

    const Outcome outcome = RunAdmin(dir.path(), {u"export"_s, u"Vorbany.mdb"_s, u"out.csv"_s});
    // Compared before the exit code, so that a failure prints the tool's own message and not just
    // a number.
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray("Exported 2 customers to out.csv.\n"));

    QByteArrayList names;
    for (const TFieldDef &def : RegisterFields)
        names << def.FieldName.toString().toUtf8();
    // clang-format off
    //           ID  name            Adresa Kontakt Komínů Datum Poznámka           Číslo Email Kontr. VIP    Vyhov. Vystavení
    const QByteArrayList first{"3", "\"Novák, Jan\"", "", "", "", "", "\"a \"\"b\"\"\r\nc\"", "", "\"\"", "", "", "", ""};
    const QByteArrayList second{"9", "Černá Eva", "", "", "", "", "", "", "", "", "ano", "", ""};
    // clang-format on
    QCOMPARE(ReadAll(dir.filePath(u"out.csv"_s)), Lines({names.join(','), first.join(','), second.join(',')}));
}

// Each row pairs the bytes of a CSV file with the records they must become. The length of the
// expected list also gives the count in the success message, so it has to be complete.
void TestAdminTransfer::importReadsCsv_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("expected"); // ID|name|note|address, NULL as ∅
    // True where import must say on stderr that it reordered the records; in the other rows stderr
    // has to be empty.
    QTest::addColumn<bool>("outOfOrder");

    QTest::newRow("quotes, commas and line breaks in fields")
        << Lines({Header(), Line("1", "\"Novák, Jan\"", "\"řekl \"\"ahoj\"\"\r\nnový řádek\"", "Zlín")})
        << QStringList{u"1|Novák, Jan|řekl \"ahoj\"\r\nnový řádek|Zlín"_s} << false;
    // The record reads 2,"",,"" at its start: the name and the address are quoted and become empty
    // texts, the bare note becomes NULL.
    QTest::newRow("empty field is NULL, quoted empty field is empty text")
        << Lines({Header(), Line("2", "\"\"", "", "\"\"")}) << QStringList{u"2||∅|"_s} << false;
    QTest::newRow("spaces kept") << Lines({Header(), Line("1", " Novák ", "\" \"")})
                                 << QStringList{u"1| Novák | |∅"_s} << false;
    QTest::newRow("LF line ends, LF inside quotes kept")
        << Lines({Header(), Line("1", "Novák", "\"a\nb\""), Line("2", "Černý")}, "\n")
        << QStringList{u"1|Novák|a\nb|∅"_s, u"2|Černý|∅|∅"_s} << false;
    QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + Lines({Header(), Line("1", "Novák")})
                                     << QStringList{u"1|Novák|∅|∅"_s} << false;
    QTest::newRow("no line break at the end") << Header() + "\r\n" + Line("1", "Novák")
                                              << QStringList{u"1|Novák|∅|∅"_s} << false;
    QTest::newRow("blank lines skipped") << Lines({Header(), "", Line("1", "Novák"), "", ""})
                                         << QStringList{u"1|Novák|∅|∅"_s} << false;
    // IDs 4, 10 and 11 rise as numbers but not as texts, where 10 would come before 4. Comparing
    // them as texts would wrongly report this file as out of order.
    QTest::newRow("file order kept") << Lines({Header(), Line("4", "D"), Line("10", "B"), Line("11", "A")})
                                     << QStringList{u"4|D|∅|∅"_s, u"10|B|∅|∅"_s, u"11|A|∅|∅"_s} << false;
    // The record without an ID gets 8, the number after 7, and the three are then stored as 3, 7,
    // 8. This is still a success, with a note on stderr.
    QTest::newRow("records out of ID order come in ID order")
        << Lines({Header(), Line("7", "A"), Line("", "B"), Line("3", "C")})
        << QStringList{u"3|C|∅|∅"_s, u"7|A|∅|∅"_s, u"8|B|∅|∅"_s} << true;

    QByteArray withoutId = Header();
    // Takes away "ID," from the header; mid(1) does the same for the comma before each record's
    // name. Numbering then starts at 1.
    withoutId.remove(0, 3);
    QTest::newRow("ID column left out")
        << Lines({withoutId, Line("", "Novák").mid(1), Line("", "Černý").mid(1)})
        << QStringList{u"1|Novák|∅|∅"_s, u"2|Černý|∅|∅"_s} << false;

    QByteArrayList reversed = Header().split(',');
    // Splitting at commas works because no field name contains one.
    std::reverse(reversed.begin(), reversed.end());
    // The values start out as empty, unquoted fields, so everything not set below arrives as NULL.
    QByteArrayList values(reversed.size());
    values[reversed.indexOf("ID")] = "5";
    values[reversed.indexOf("Příjmení a jméno:")] = "Novák";
    QTest::newRow("columns in any order")
        << Lines({reversed.join(','), values.join(',')}) << QStringList{u"5|Novák|∅|∅"_s} << false;
    // The header loses one name and the record one comma, so both have 12 fields. Which comma goes
    // does not matter, since everything after the name is empty.
    QTest::newRow("a field left out has no value")
        << Lines({QByteArray(Header()).replace("Adresa:,", ""), Line("1", "Novák").chopped(1)})
        << QStringList{u"1|Novák|∅|∅"_s} << false;

    QByteArray quotedHeader = Header();
    quotedHeader.replace("Příjmení a jméno:", "\"Příjmení a jméno:\"");
    QTest::newRow("field names in quotes") << Lines({quotedHeader, Line("1", "Novák")})
                                           << QStringList{u"1|Novák|∅|∅"_s} << false;
    // A file without records is no error: the outcome is an empty register and the message counts
    // 0 customers.
    QTest::newRow("header alone") << Lines({Header()}) << QStringList() << false;

    // Only the form export --excel writes has formula-like texts protected.
    const QByteArray protectedSheet = "ID;Příjmení a jméno:;Poznámka:;Adresa:\r\n1;'=1+1;''-5;'ahoj\r\n2;'@x;'\t;''\r\n";
    // One apostrophe goes when what follows the apostrophes is a formula sign: '=1+1 becomes =1+1,
    // and ''-5 becomes '-5. 'ahoj and '' have no such sign and stay. This needs the semicolons and
    // the byte order mark together; the next two rows each lack one of them and keep every
    // apostrophe.
    QTest::newRow("semicolons and BOM: one apostrophe taken before a formula")
        << "\xEF\xBB\xBF" + protectedSheet << QStringList{u"1|=1+1|'-5|'ahoj"_s, u"2|@x|\t|''"_s} << false;
    QTest::newRow("semicolons without BOM: texts as they are")
        << protectedSheet << QStringList{u"1|'=1+1|''-5|'ahoj"_s, u"2|'@x|'\t|''"_s} << false;
    // The texts contain no comma, so the replacement changes separators only.
    QTest::newRow("commas and BOM: texts as they are")
        << "\xEF\xBB\xBF" + QByteArray(protectedSheet).replace(';', ',')
        << QStringList{u"1|'=1+1|''-5|'ahoj"_s, u"2|'@x|'\t|''"_s} << false;
    // clang-format on
}

// Covers the files that import accepts, so the exit code is 0 in every row, even where a warning
// is expected. The register is read back on its own, not through the tool's export.
void TestAdminTransfer::importReadsCsv()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, expected);
    QFETCH(bool, outOfOrder);
    QTemporaryDir dir;
    QVERIFY(WriteAll(dir.filePath(u"in.csv"_s), csv));

    const Outcome outcome = RunAdmin(dir.path(), {u"import"_s, u"in.csv"_s, u"new.mdb"_s});
    QCOMPARE(outcome.exitCode, 0);
    // The singular is used for exactly one customer; none gives "0 customers".
    const QString customers = expected.size() == 1 ? u"1 customer"_s : u"%1 customers"_s.arg(expected.size());
    QCOMPARE(QString::fromUtf8(outcome.out), u"Imported "_s + customers + u" into new.mdb.\n"_s);
    if (outOfOrder)
        QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains("out of ID order"), outcome.err.constData());
    else
        QCOMPARE(outcome.err, QByteArray());

    Reader reader(dir.filePath(u"new.mdb"_s));
    QCOMPARE(Summary(reader), expected);
}

// All rows describe the same two customers and must give the same register, so they differ only in
// separator, encoding, line ends and padding. The test therefore needs no column for the expected
// result.
void TestAdminTransfer::importsSpreadsheetFiles_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("csv");

    const QByteArray bom = "\xEF\xBB\xBF";
    QTest::newRow("commas, UTF-8, LF") << SheetText(u',', u"\n"_s).toUtf8();
    QTest::newRow("commas, UTF-8 with BOM, CR LF") << bom + SheetText(u',', u"\r\n"_s).toUtf8();
    QTest::newRow("semicolons, UTF-8, LF") << SheetText(u';', u"\n"_s).toUtf8();
    QTest::newRow("semicolons, UTF-8 with BOM, CR LF") << bom + SheetText(u';', u"\r\n"_s).toUtf8();
    // Nothing in the file names its encoding. Its Czech letters are single bytes that do not form
    // valid UTF-8, which leaves Windows-1250.
    QTest::newRow("semicolons, Windows-1250, CR LF") << Windows1250(SheetText(u';', u"\r\n"_s));
    QTest::newRow("tabs, Windows-1250, CR LF") << Windows1250(SheetText(u'\t', u"\r\n"_s));
    QTest::newRow("tabs, UTF-8 with BOM, LF") << bom + SheetText(u'\t', u"\n"_s).toUtf8();
    // As a Czech spreadsheet saves "CSV (separated by semicolons)", written
    // out byte by byte.
    QTest::newRow("semicolons, Windows-1250, CR LF, bytes as saved")
        << QByteArray("Pozn\xE1mka:;P\xF8\xEDjmen\xED a jm\xE9no:;Datum kontroly:;Adresa:\r\n"
                      "\"\xF8" "ekl \"\"ahoj\"\"\nkom\xEDn u kotle\";\"Dvo\xF8\xE1k, Jan; st.\";15.3.2026;Zl\xEDn 5\r\n"
                      ";\x8A\x9D" "astn\xE1 \x8E" "ofie;1.2.2026;\xC8" "apkova 12\r\n");
    // Spreadsheets add empty columns and rows around what was used.
    QTest::newRow("empty columns and rows a spreadsheet left")
        << Windows1250(u"Poznámka:;Příjmení a jméno:;Datum kontroly:;Adresa:;;\r\n"
                       "\"řekl \"\"ahoj\"\"\nkomín u kotle\";\"Dvořák, Jan; st.\";15.3.2026;Zlín 5;;\r\n"
                       ";;;;;\r\n"
                       ";Šťastná Žofie;1.2.2026;Čapkova 12;;\r\n"
                       ";;;;;\r\n"_s);
    // clang-format on
}

void TestAdminTransfer::importsSpreadsheetFiles()
{
    QFETCH(QByteArray, csv);
    QTemporaryDir dir;
    QVERIFY(WriteAll(dir.filePath(u"zakaznici.csv"_s), csv));

    const Outcome outcome = RunAdmin(dir.path(), {u"import"_s, u"zakaznici.csv"_s, u"Vorbany.mdb"_s});
    // Recognising the separator and the encoding must go without a remark on stderr.
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.out, QByteArray("Imported 2 customers into Vorbany.mdb.\n"));
    QCOMPARE(outcome.exitCode, 0);
    Reader reader(dir.filePath(u"Vorbany.mdb"_s));
    QCOMPARE(SheetSummary(reader), SheetRegister);
}

// Exports with --excel, checks the protected cells byte by byte, imports the sheet again and
// expects the first register back with types and all. A plain export at the end shows that the
// protection lived in the sheet only.
void TestAdminTransfer::excelExportImportsBack()
{
    QTemporaryDir dir;
    // 301 characters, above the 255 that the import's message names. It is put into a date field,
    // so it also brings about the refusal further down.
    const QString longText = QString(300, u'ž') + u'.';
    // Texts a spreadsheet would run as formulas, texts that look like the
    // protection already, and every kind of awkward text.
    // clang-format off
    QVERIFY(MakeRegisterWith(dir.path(), u"first.mdb"_s, {
        {{u"ID"_s, 4}, {u"Příjmení a jméno:"_s, u"=HYPERLINK(\"http://x\")"_s}, {u"Adresa:"_s, u"+420 777 123 456"_s},
         {u"Kontakt:"_s, u"-5"_s}, {u"Email:"_s, u"@jan"_s}, {u"Poznámka:"_s, u"\tx"_s}, {u"Číslo zprávy:"_s, u"\rx"_s},
         {u"VIP:"_s, u"'ahoj"_s}, {u"Kontrolovaných"_s, u"'=x"_s}, {u"Vyhovující:"_s, u"''-y"_s},
         {u"Komínů celkem:"_s, u"a;b\"c"_s}, {u"Datum kontroly:"_s, longText}, {u"Datum vystavení:"_s, u""_s}},
        {{u"ID"_s, 9}, {u"Příjmení a jméno:"_s, u"Černá, Eva"_s}, {u"Poznámka:"_s, u"dva\r\nřádky"_s}, {u"Email:"_s, u"'"_s}},
    }));
    // clang-format on

    const Outcome exported = RunAdmin(dir.path(), {u"export"_s, u"--excel"_s, u"first.mdb"_s, u"sheet.csv"_s});
    QCOMPARE(exported.err, QByteArray());
    QCOMPARE(exported.exitCode, 0);
    const QByteArray sheet = ReadAll(dir.filePath(u"sheet.csv"_s));
    QVERIFY(sheet.startsWith("\xEF\xBB\xBF"
                             "ID;Příjmení a jméno:;Adresa:;"));
    // 13 columns need 12 separators. The count stops at the first LF, which ends the header, as no
    // field name contains a line break.
    QCOMPARE(sheet.left(sheet.indexOf('\n')).count(';'), RegisterFields.size() - 1);
    // Every LF must follow a CR. That includes the one inside the second customer's note, which
    // was stored as CR LF; the lone CR in another field has no LF and does not count.
    QCOMPARE(sheet.count('\n'), sheet.count("\r\n"));
    // One apostrophe is added before =, +, -, @, a tab or a CR, and also where such a sign already
    // follows apostrophes: '=x becomes ''=x, and ''-y becomes '''-y. 'ahoj stays as it is. The
    // semicolons at both ends of each pattern make sure that whole cells match, not parts of them.
    for (const char *cell : {";\"'=HYPERLINK(\"\"http://x\"\")\";'+420 777 123 456;'-5;", ";'\tx;", ";\"'\rx\";",
                             ";'@jan;", ";'ahoj;", ";''=x;", ";'''-y;", ";\"a;b\"\"c\";"})
        QVERIFY2(sheet.contains(cell), cell);

    // The long text stands where a date goes: kept as it is only when asked.
    const Outcome refused = RunAdmin(dir.path(), {u"import"_s, u"sheet.csv"_s, u"second.mdb"_s});
    // The refused import must leave no second.mdb behind, because the next command uses the same
    // name and import does not replace a file.
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(IsOneErrorLine(refused.err) && refused.err.contains("sheet.csv line 2: the \"Datum kontroly:\""),
             refused.err.constData());
    const Outcome imported = RunAdmin(dir.path(), {u"import"_s, u"--keep-dates"_s, u"sheet.csv"_s, u"second.mdb"_s});
    QCOMPARE(imported.err, QByteArray());
    // The long text is reported on stdout as part of the success, while stderr stays empty.
    QCOMPARE(imported.out,
             QByteArray("Imported 2 customers into second.mdb; 1 text is longer than 255 characters, kept whole.\n"));
    QStringList first, second;
    {
        Reader reader(dir.filePath(u"first.mdb"_s));
        first = Typed(reader.Register());
    }
    {
        Reader reader(dir.filePath(u"second.mdb"_s));
        second = Typed(reader.Register());
    }
    QCOMPARE(second, first);
    // Equal lists would also result if the long text had been cut before it reached the first
    // register, so its full length is looked for as well.
    QVERIFY(first.join(u'\n').contains(longText));

    // The plain export stays as it was: no protection, no BOM.
    QCOMPARE(RunAdmin(dir.path(), {u"export"_s, u"second.mdb"_s, u"plain.csv"_s}).exitCode, 0);
    // This comes from the imported register, so an apostrophe that import had failed to take away
    // would show up here.
    const QByteArray plain = ReadAll(dir.filePath(u"plain.csv"_s));
    QVERIFY(plain.startsWith("ID,Příjmení a jméno:,"));
    QVERIFY(plain.contains(",\"=HYPERLINK(\"\"http://x\"\")\",+420 777 123 456,-5,"));
}

// `source` says what to place under the name in.csv: the bytes in `csv`, a register, a file from
// the Access fixtures, or nothing. `message` need only be contained in the error line, so some
// rows give just its beginning.
void TestAdminTransfer::importRefusesBadSource_data()
{
    // clang-format off
    QTest::addColumn<QString>("source"); // a CSV file, or another kind of file
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");

    const QString csv = u"in.csv"_s;
    QTest::newRow("quoted field not closed") << csv << Lines({Header(), Line("1", "Novák"), "2,\"Černý"})
                                             << u"in.csv line 3: a quoted field is not closed"_s;
    QTest::newRow("quote in an unquoted field") << csv << Lines({Header(), Line("1", "Nov\"ák")})
                                                << u"in.csv line 2: a quote inside an unquoted field"_s;
    QTest::newRow("text after a closing quote") << csv << Lines({Header(), Line("1", "\"Novák\" Jan")})
                                                << u"in.csv line 2: text after the closing quote"_s;
    QTest::newRow("too few fields, after a record over two lines")
        << csv << Lines({Header(), Line("1", "\"Novák\r\nJan\""), "2,Černý"})
        << u"in.csv line 4: 2 fields where the first line has 13"_s;
    QTest::newRow("too many fields") << csv << Lines({Header(), Line("1", "Novák") + ",navíc"})
                                     << u"in.csv line 2: 14 fields where the first line has 13"_s;
    QTest::newRow("a column that is not a field")
        << csv << Lines({Header().replace("Adresa:", "Telefon"), Line("1", "Novák")})
        << u"in.csv line 1: the column \"Telefon\" is not a field of the register; its fields are \"ID\", \"Příjmení a jméno:\", \"Adresa:\","_s;
    // The record gets one more comma so that its 14 fields match the header, leaving the repeated
    // name as the only thing to refuse.
    QTest::newRow("column twice") << csv << Lines({Header() + ",VIP:", Line("1", "Novák") + ","})
                                  << u"in.csv line 1: the column \"VIP:\" appears twice"_s;
    QTest::newRow("ID twice") << csv << Lines({Header(), Line("1", "Novák"), Line("1", "Černý")})
                              << u"in.csv line 3: a second record with ID 1"_s;
    QTest::newRow("ID not a whole number") << csv << Lines({Header(), Line("1a", "Novák")})
                                           << u"in.csv line 2: the ID '1a' is not a whole number"_s;
    QTest::newRow("ID with a fraction") << csv << Lines({Header(), Line("2.0", "Novák")})
                                        << u"in.csv line 2: the ID '2.0' is not a whole number"_s;
    // The Czech names in the header are UTF-8 already, so the file cannot be taken for
    // Windows-1250, although the byte E1 would be a letter there.
    QTest::newRow("not UTF-8") << csv << Lines({Header(), Line("1", "Nov\xe1k")})
                               << u"in.csv line 2: the text is not UTF-8"_s;
    QTest::newRow("UTF-8 lines, then a Windows-1250 line")
        << csv << Lines({"Adresa:", "P\xC5\x99\xC3\xAD" "bram", "Zl\xC3\xADn", "P\xF8\xED" "bram"})
        << u"in.csv line 4: the text is not UTF-8, though line 2 before it is"_s;
    QTest::newRow("a Windows-1250 line, then a UTF-8 line")
        << csv << Lines({"Adresa:", "Zlin", "P\xF8\xED" "bram", "P\xC5\x99\xC3\xAD" "bram"})
        << u"in.csv line 4: the text is UTF-8, though line 3 before it is not"_s;
    // Each line rules out one encoding. C3 must be followed by a continuation byte in UTF-8, which
    // 28 is not, while Windows-1250 accepts both; 81 has no character in Windows-1250.
    QTest::newRow("neither UTF-8 nor Windows-1250")
        << csv << Lines({"Adresa:", "Zl\xC3\x28n", "\x81"})
        << u"in.csv is neither UTF-8 (line 2 is not) nor Windows-1250 (line 3 is not)"_s;
    // The mark settles the encoding, so there is no second attempt with Windows-1250, which the
    // byte ED alone would allow.
    QTest::newRow("byte order mark, then not UTF-8")
        << csv << "\xEF\xBB\xBF" + Lines({"Adresa:", "Zl\xEDn"})
        << u"in.csv begins with the UTF-8 byte order mark, but line 2 is not UTF-8"_s;
    // The length is given because the text contains NUL bytes, at the first of which a plain
    // literal would end: two bytes of mark and three characters of two bytes make 8.
    QTest::newRow("UTF-16") << csv << QByteArray("\xFF\xFE" "A\0d\0r\0", 8) << u"in.csv is UTF-16 text"_s;
    // Columns without a name are accepted as long as they are empty, as a spreadsheet may leave
    // them. A value in one would be lost without a word, so it is refused.
    QTest::newRow("a value under no column name") << csv << Lines({"Adresa:;;Email:", "Zlín;x;"})
                                                 << u"in.csv line 2: a value in column 2, which the first line does not name"_s;
    QTest::newRow("no field named") << csv << Lines({";;", "a;b;c"}) << u"in.csv line 1: the first line names no field"_s;
    QTest::newRow("too many fields, semicolons")
        << csv << Lines({"Adresa:;Email:", "Zlín;a@b.cz", "Brno;c@d.cz;navíc"})
        << u"in.csv line 3: 3 fields where the first line has 2"_s;
    QTest::newRow("carriage return alone") << csv << Header() + "\r\n" + Line("1", "Novák") + "\r" + Line("2", "Černý")
                                           << u"in.csv line 2: a carriage return without a line feed"_s;
    QTest::newRow("empty file") << csv << QByteArray() << u"in.csv is empty"_s;
    QTest::newRow("missing file") << u"missing"_s << QByteArray() << u"cannot open in.csv"_s;
    QTest::newRow("a register already") << u"register"_s << QByteArray() << u"in.csv is a register already"_s;
    QTest::newRow("Jet 3 file without a Vorbany table") << u"nwind.mdb"_s << QByteArray()
                                                        << u"in.csv has no \"Vorbany\" table"_s;
    QTest::newRow("Jet 4 file without a Vorbany table") << u"DateTestDatabase.mdb"_s << QByteArray()
                                                        << u"in.csv has no \"Vorbany\" table"_s;
    QTest::newRow("Access Vorbany table without the fields")
        << u"renamed"_s << QByteArray() << u"in.csv: the \"Vorbany\" table has no field \"Příjmení a jméno:\""_s;
    // clang-format on
}

// Whatever the source is, a refusal looks the same: exit code 1, one error line, nothing on stdout
// and the directory as it was.
void TestAdminTransfer::importRefusesBadSource()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The source is in.csv whatever it holds: import goes by the contents.
    const QString in = dir.filePath(u"in.csv"_s);

    if (source == u"in.csv"_s) {
        QVERIFY(WriteAll(in, csv));
    } else if (source == u"register"_s) {
        QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"2"_s, u"in.csv"_s}).exitCode, 0);
    } else if (source != u"missing"_s) {
        const QString fixtures = accessFixtureDir();
        const QString name = source == u"renamed"_s ? u"nwind.mdb"_s : source;
        // The fixtures are not needed to run the other rows, so only the rows that use them are
        // skipped.
        if (!QFile::exists(QDir(fixtures).filePath(name)))
            QSKIP(qPrintable(u"no Access fixtures in "_s + fixtures + u" (set VORBANY_ACCESS_FIXTURES)"_s));
        QByteArray bytes = ReadAll(QDir(fixtures).filePath(name));
        // The catalogue keeps the name in the file's code page, where
        // "Umsätze" takes as many bytes as "Vorbany": that table, renamed, is
        // a Vorbany table with none of the register's fields.
        if (source == u"renamed"_s) {
            // Exactly one match is required: with none the file would fail for lack of a table and
            // not of a field, and with several the replacement would touch more than the one name.
            QCOMPARE(bytes.count("Ums\xe4tze"), 1);
            bytes.replace("Ums\xe4tze", "Vorbany");
        }
        QVERIFY(WriteAll(in, bytes));
    }
    // Taken after the source is in place, so that the later comparison shows both a new register
    // and a leftover temporary file.
    const QStringList before = Entries(dir.path());

    const Outcome outcome = RunAdmin(dir.path(), {u"import"_s, u"in.csv"_s, u"new.mdb"_s});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err) && QString::fromUtf8(outcome.err).contains(message), outcome.err.constData());
    QCOMPARE(outcome.out, QByteArray());
    QCOMPARE(Entries(dir.path()), before);
}

void TestAdminTransfer::exportRefusesUnreadableRegister_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing register") << u"missing"_s << u"cannot read the register Vorbany.mdb: "_s;
    QTest::newRow("field missing from the table")
        << u"no address"_s << u"cannot read the register Vorbany.mdb: ADOTable1: Field 'Adresa:' not found"_s;
}

// For a missing register nothing is prepared, so the directory is empty before and must be empty
// after: the failed export may neither leave a CSV nor create the register it was asked to read.
void TestAdminTransfer::exportRefusesUnreadableRegister()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    if (kind == u"no address"_s) {
        Reader writer(dir.filePath(u"Vorbany.mdb"_s), false);
        QString sql = CreateRegisterTableSql();
        // Cuts one column out of the usual CREATE TABLE statement. The pattern has to match its
        // text exactly; otherwise the table would be complete, the export would succeed and the
        // test would fail at the exit code.
        sql.replace(Sql(u", {Address} TEXT"), QString());
        writer.Rows(sql);
    }
    const QStringList before = Entries(dir.path());

    const Outcome outcome = RunAdmin(dir.path(), {u"export"_s, u"Vorbany.mdb"_s, u"out.csv"_s});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err) && QString::fromUtf8(outcome.err).contains(message), outcome.err.constData());
    QCOMPARE(Entries(dir.path()), before);
}

void TestAdminTransfer::neverOverwrites_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("target");

    QTest::newRow("import") << QStringList{u"import"_s, u"in.csv"_s, u"taken"_s} << u"taken"_s;
    QTest::newRow("export") << QStringList{u"export"_s, u"Vorbany.mdb"_s, u"taken"_s} << u"taken"_s;
}

// Both commands get a valid source, so the existing target is the only reason left to refuse.
void TestAdminTransfer::neverOverwrites()
{
    QFETCH(QStringList, args);
    QFETCH(QString, target);
    QTemporaryDir dir;
    QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"3"_s, u"Vorbany.mdb"_s}).exitCode, 0);
    QVERIFY(WriteAll(dir.filePath(u"in.csv"_s), Lines({Header(), Line("1", "Novák")})));
    QVERIFY(WriteAll(dir.filePath(target), "someone's file\n"));

    const Outcome outcome = RunAdmin(dir.path(), args);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains("already exists"), outcome.err.constData());
    // The message alone would not prove it: the file must still hold its old bytes.
    QCOMPARE(ReadAll(dir.filePath(target)), QByteArray("someone's file\n"));
}

void TestAdminTransfer::oddTextsTravelAsStored_data()
{
    QTest::addColumn<QByteArray>("note");
    // False where the bytes are not valid UTF-8. Both forms of export must then refuse and leave
    // no file.
    QTest::addColumn<bool>("exported"); // else refused, naming the record

    // The explicit length carries the text past the NUL, where a constructor going by the
    // terminator would stop.
    QTest::newRow("NUL inside") << QByteArray("před\0po", 9) << true;
    // These three bytes are also the UTF-8 byte order mark. At the start of a field they are part
    // of the text and must come back.
    QTest::newRow("U+FEFF at the start") << QByteArray("\xEF\xBB\xBFkomín") << true;
    QTest::newRow("U+FEFF alone") << QByteArray("\xEF\xBB\xBF") << true;
    QTest::newRow("U+FEFF inside") << QByteArray("ko\xEF\xBB\xBFmín") << true;
    QTest::newRow("not UTF-8") << QByteArray("kom\xEDn") << false;
    // C3 opens a sequence of two bytes, and the second is missing.
    QTest::newRow("not UTF-8, cut short") << QByteArray("kom\xC3") << false;
}

// Texts another program stored that a QString would alter: export writes
// the stored bytes or nothing, and import gives the same bytes back; only
// the byte order mark of the file itself is taken away, never a field's.
void TestAdminTransfer::oddTextsTravelAsStored()
{
    QFETCH(QByteArray, note);
    QFETCH(bool, exported);
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWithNote(dir.path(), u"first.mdb"_s, note));
    // Makes sure that the odd bytes really are in the register, or the rest would test something
    // else.
    QCOMPARE(StoredNotes(dir.filePath(u"first.mdb"_s)), QByteArrayList{note});

    // Both forms run in the same directory, so each has its own file names; the tool would refuse
    // a name already taken.
    for (const bool excel : {false, true}) {
        const QString csv = excel ? u"sheet.csv"_s : u"plain.csv"_s;
        const QString second = excel ? u"from-sheet.mdb"_s : u"from-plain.mdb"_s;
        QStringList args{u"export"_s, u"first.mdb"_s, csv};
        if (excel)
            args.insert(1, u"--excel"_s);
        // Taken anew on each pass, because a successful first pass adds files of its own.
        const QStringList before = Entries(dir.path());
        const Outcome outcome = RunAdmin(dir.path(), args);
        if (!exported) {
            QCOMPARE(outcome.exitCode, 1);
            // The message has to lead to the value: which record, which field and what is wrong
            // with it.
            QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains("ID 7")
                         && outcome.err.contains("\"Poznámka:\"") && outcome.err.contains("not UTF-8"),
                     outcome.err.constData());
            QCOMPARE(Entries(dir.path()), before);
            continue;
        }
        QVERIFY2(outcome.exitCode == 0 && outcome.err.isEmpty(), outcome.err.constData());
        const QByteArray written = ReadAll(dir.filePath(csv));
        const char separator = excel ? ';' : ',';
        // Looks for the record's start byte by byte. Five separators stand between the name and
        // the note, because the address and the three fields after it are NULL. The note follows
        // without quotes, NUL and U+FEFF included.
        QVERIFY2(written.contains(QByteArray("\r\n7") + separator + "Novák" + separator + separator + separator
                                  + separator + separator + note + separator),
                 written.constData());
        // Only the form for spreadsheets begins with the mark, so the plain file shows whether
        // import leaves a field's own U+FEFF alone when there is no mark to remove.
        QCOMPARE(written.startsWith("\xEF\xBB\xBF"), excel);

        const Outcome imported = RunAdmin(dir.path(), {u"import"_s, csv, second});
        QVERIFY2(imported.exitCode == 0 && imported.err.isEmpty(), imported.err.constData());
        QCOMPARE(StoredNotes(dir.filePath(second)), QByteArrayList{note});
    }
}

// Runs the slots under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestAdminTransfer)
#include "tst_admin_transfer.moc"
