// SPDX-License-Identifier: GPL-3.0-or-later
// Reading Access files through TAccessFile, with mdb-export (the reader
// that ships with libmdb) as the reference for what the tables hold.

#include "AccessFile.h"
#include "Errors.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Values = std::vector<std::optional<QByteArray>>;

// A field of mdb-export's CSV: it quotes texts and leaves NULLs empty and
// unquoted.
struct CsvField
{
    QByteArray text;
    // Set once a quote opens the field, so an empty field can still be told apart: "" in the
    // output is a zero-length text, while nothing between two commas is NULL.
    bool quoted = false;
};

QList<QList<CsvField>> ParseCsv(const QByteArray &csv)
{
    QList<QList<CsvField>> records;
    QList<CsvField> record;
    CsvField field;
    bool inQuotes = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (inQuotes) {
            // A quote inside quotes is either the first of a doubled pair, which stands for one
            // quote, or the end of the quoted part. The size check keeps a quote at the very end
            // of the data from being looked up past it.
            if (c != '"')
                field.text += c;
            else if (i + 1 < csv.size() && csv[i + 1] == '"')
                field.text += csv[++i];
            else
                inQuotes = false;
        } else if (c == '"') {
            inQuotes = field.quoted = true;
        } else if (c == ',' || c == '\n') {
            // The exchange hands the finished field over and leaves a fresh one, so neither the
            // text nor the quoted flag leaks into the next field.
            record.append(std::exchange(field, {}));
            if (c == '\n')
                records.append(std::exchange(record, {}));
        } else {
            field.text += c;
        }
    }
    return records;
}

// Runs the reference reader on one table and returns what it prints. A program that cannot be
// started, crashes or exits with an error gives an empty array, which ParseCsv turns into no
// records and the caller reports as no rows.
QByteArray MdbExport(const QString &file, const QString &table)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The output has to be UTF-8 to be compared byte for byte with what TAccessFile gives. The
    // variables are changed in the child's environment alone, so the test process keeps its own.
    env.insert(u"MDBICONV"_s, u"UTF-8"_s);
    // A charset for Jet 3 files set in the developer's shell would change how the accents in
    // nwind.mdb are decoded.
    env.remove(u"MDB_JET3_CHARSET"_s);
    process.setProcessEnvironment(env);
    process.start(u"mdb-export"_s, {file, table});
    // With -1 there is no time limit. The wait also fails when the program never started, so that
    // case needs no check of its own.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Hashes the whole file through the device, or gives an empty array if it cannot be opened or
// read.
QByteArray Sha1(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

} // namespace

class TestAccessFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readsAsMdbExportPrints_data();
    void readsAsMdbExportPrints();
    void columnKinds_data();
    void columnKinds();
    void missingTableOrColumn_data();
    void missingTableOrColumn();
    void textsAreUtf8WhateverMdbIconvSays();
    void failedCallbackLeavesFileReadable();
    void readsInsideCallbackLeaveWalkAlone();
    void neverWritesTheFile();
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();
    void isAccessFile_data();
    void isAccessFile();

private:
    // Only names the path in the temporary folder; initTestCase puts the fixture files there.
    QString copy(const QString &name) const { return m_dir.filePath(name); }
    // A file in the temporary folder made of `bytes`.
    QString makeFile(const QString &name, const QByteArray &bytes) const;

    // Shared by all the tests, so files made by one stay until the object goes. That is why the
    // made files carry names of their own, such as the "is-" prefix in isAccessFile.
    QTemporaryDir m_dir;
};

// A failure or skip here keeps the remaining tests from running, so they may take both copies for
// granted.
void TestAccessFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QDir fixtures(accessFixtureDir());
    for (const QString &name : {u"DateTestDatabase.mdb"_s, u"nwind.mdb"_s}) {
        if (!fixtures.exists(name))
            QSKIP(qPrintable(u"no Access fixtures in "_s + fixtures.path() + u" (set VORBANY_ACCESS_FIXTURES)"_s));
        // Copies are used so that nothing a test does can reach the fixtures themselves.
        QVERIFY(QFile::copy(fixtures.filePath(name), copy(name)));
    }
}

// Returns the full path of the file. A short write counts as a failure, and qFatal ends the run
// because QVERIFY cannot be used in a function that returns a value. The QFile is closed on
// return, so the bytes are written out before the caller opens the path.
QString TestAccessFile::makeFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

void TestAccessFile::readsAsMdbExportPrints_data()
{
    // clang-format off
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    // Known values, in case mdb-export and the reader went wrong alike.
    QTest::addColumn<QByteArray>("someText");
    // Whether the compared columns hold a NULL somewhere. Checking it both ways shows that the
    // NULL branch of the comparison really ran for the three tables that have them.
    QTest::addColumn<bool>("hasNulls");

    // The line break lies inside a quoted field, so this row also depends on ParseCsv not ending
    // the record there.
    QTest::newRow("Jet 4 text, memo and line breaks") << u"DateTestDatabase.mdb"_s << u"DateTest"_s
                                                      << QByteArray("New line\r\nin field") << false;
    QTest::newRow("Jet 3 accents and NULLs") << u"nwind.mdb"_s << u"Customers"_s
                                             << QByteArray("México D.F.") << true;
    QTest::newRow("Jet 3 memo over several pages") << u"nwind.mdb"_s << u"Employees"_s
                                                   << QByteArray("Robert King served in the Peace Corps") << true;
    QTest::newRow("Jet 3 accented table name, autonumber") << u"nwind.mdb"_s << u"Umsätze"_s
                                                           << QByteArray("Bólido Comidas preparadas") << true;
    // clang-format on
}

// Compares names, row count and values with the CSV, whose record 0 holds the column names.
// Columns that are neither text nor integer are read as well, but their values are not compared.
void TestAccessFile::readsAsMdbExportPrints()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QByteArray, someText);
    QFETCH(bool, hasNulls);

    const QList<QList<CsvField>> expected = ParseCsv(MdbExport(copy(file), table));
    // More than one record means the names and at least one row. Without this check, an mdb-export
    // that is not installed would show up as a confusing mismatch further down.
    QVERIFY2(expected.size() > 1, "mdb-export (package mdbtools) printed no rows");

    const TAccessFile access(copy(file));
    QStringList names;
    QList<qsizetype> compared; // text and integer columns: what the register reads
    for (const TColumnInfo &column : access.Columns(table)) {
        // names.size() is the index of the current column, as the name is appended later. value()
        // gives an empty field when the index is out of range, so a surplus column fails the
        // comparison instead of reading past the list.
        QCOMPARE(column.name.toUtf8(), expected[0].value(names.size()).text);
        if (column.isText || column.isInteger)
            compared << names.size();
        names << column.name; // every column is read, so every kind is rendered once
    }
    // The loop cannot notice columns missing at the end; this does.
    QCOMPARE(names.size(), expected[0].size());

    std::vector<Values> rows;
    // The values are copied, so the rows can be compared after the walk has ended.
    access.ReadRows(table, names, [&](const Values &values) { rows.push_back(values); });
    QCOMPARE(qsizetype(rows.size()), expected.size() - 1);

    bool sawText = false, sawNull = false;
    // Starts at 1 to pass over the names, so record 1 of the CSV belongs to rows[0].
    for (qsizetype row = 1; row < expected.size(); ++row) {
        const Values &values = rows[size_t(row - 1)];
        QCOMPARE(qsizetype(values.size()), names.size());
        for (qsizetype c : compared) {
            const CsvField &want = expected[row].value(c);
            const std::optional<QByteArray> &got = values[size_t(c)];
            const QString where = u"row %1, %2"_s.arg(row).arg(names[c]);
            // mdb-export prints NULL and a zero-length text alike; these
            // tables hold no zero-length texts.
            if (want.text.isEmpty() && !want.quoted) {
                QVERIFY2(!got, qPrintable(where + u": a value instead of NULL"_s));
                sawNull = true;
            } else {
                QVERIFY2(got, qPrintable(where + u": NULL instead of a value"_s));
                QCOMPARE(*got, want.text);
                // A part of the value is enough, since the memo in Employees is longer than the
                // text looked for. Once found, it stays found for the rest of the table.
                sawText = sawText || got->contains(someText);
            }
        }
    }
    QVERIFY2(sawText, someText.constData());
    QCOMPARE(sawNull, hasNulls);
}

// Dates, currency, yes/no and OLE objects are neither text nor integer, while an autonumber counts
// as an integer although its kind name differs.
void TestAccessFile::columnKinds_data()
{
    // clang-format off
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("isText");
    QTest::addColumn<bool>("isInteger");
    QTest::addColumn<QString>("kindName");

    const QString dates = u"DateTestDatabase.mdb"_s, nwind = u"nwind.mdb"_s;
    QTest::newRow("Jet 4 text") << dates << u"DateTest"_s << u"ShortTextCol"_s << true << false << u"WideString"_s;
    QTest::newRow("Jet 4 memo") << dates << u"DateTest"_s << u"LongTextCol"_s << true << false << u"WideMemo"_s;
    QTest::newRow("long integer") << dates << u"DateTest"_s << u"IDCol"_s << false << true << u"Integer"_s;
    QTest::newRow("date") << dates << u"DateTest"_s << u"DateCol"_s << false << false << u"DateTime"_s;
    QTest::newRow("Jet 3 text") << nwind << u"Customers"_s << u"City"_s << true << false << u"WideString"_s;
    QTest::newRow("autonumber") << nwind << u"Orders"_s << u"OrderID"_s << false << true << u"AutoInc"_s;
    QTest::newRow("integer") << nwind << u"Products"_s << u"UnitsInStock"_s << false << true << u"SmallInt"_s;
    QTest::newRow("currency") << nwind << u"Orders"_s << u"Freight"_s << false << false << u"BCD"_s;
    QTest::newRow("yes/no") << nwind << u"Products"_s << u"Discontinued"_s << false << false << u"Boolean"_s;
    QTest::newRow("OLE object") << nwind << u"Employees"_s << u"Photo"_s << false << false << u"Blob"_s;
    // Table names are found whatever their case; missingTableOrColumn shows that column names are
    // not.
    QTest::newRow("table name in other case") << nwind << u"CUSTOMERS"_s << u"Phone"_s << true << false << u"WideString"_s;
    // clang-format on
}

void TestAccessFile::columnKinds()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(bool, isText);
    QFETCH(bool, isInteger);
    QFETCH(QString, kindName);

    // The reader is a temporary and is gone after this line, so the column list has to stand on
    // its own.
    const QList<TColumnInfo> columns = TAccessFile(copy(file)).Columns(table);
    const auto found = std::find_if(columns.cbegin(), columns.cend(), [&](const auto &c) { return c.name == column; });
    // Has to come before found is used, since end() must not be dereferenced.
    QVERIFY2(found != columns.cend(), qPrintable(column));
    QCOMPARE(found->isText, isText);
    QCOMPARE(found->isInteger, isInteger);
    QCOMPARE(found->kindName, kindName);
}

void TestAccessFile::missingTableOrColumn_data()
{
    // clang-format off
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns"); // empty: ask for the columns
    QTest::addColumn<QString>("message");

    QTest::newRow("Jet 4 without Vorbany") << u"DateTestDatabase.mdb"_s << u"Vorbany"_s << QStringList() << u"no such table: Vorbany"_s;
    QTest::newRow("Jet 3 without Vorbany") << u"nwind.mdb"_s << u"Vorbany"_s << QStringList() << u"no such table: Vorbany"_s;
    QTest::newRow("rows of a missing table") << u"nwind.mdb"_s << u"Vorbany"_s << QStringList{u"ID"_s} << u"no such table: Vorbany"_s;
    // The table exists inside the file, yet asking for it must give the same message as a table
    // that does not.
    QTest::newRow("system tables are not tables") << u"nwind.mdb"_s << u"MSysObjects"_s << QStringList() << u"no such table: MSysObjects"_s;
    // City does exist, so this row shows that one missing column is enough to refuse the whole
    // request.
    QTest::newRow("missing column") << u"nwind.mdb"_s << u"Customers"_s << QStringList{u"City"_s, u"Příjmení a jméno:"_s}
                                    << u"no such column: Příjmení a jméno:"_s;
    QTest::newRow("column names are exact") << u"nwind.mdb"_s << u"Customers"_s << QStringList{u"city"_s}
                                            << u"no such column: city"_s;
    // clang-format on
}

// An empty column list goes to Columns, any other to ReadRows, and both must fail with exactly the
// message given.
void TestAccessFile::missingTableOrColumn()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QString, message);

    const TAccessFile access(copy(file));
    // Shows that the refusal came before the first row was handed out, so a caller never has to
    // undo a partial read.
    bool called = false;
    const QString error = errorOf<EOleException>([&] {
        if (columns.isEmpty())
            access.Columns(table);
        else
            access.ReadRows(table, columns, [&](const Values &) { called = true; });
    });
    QCOMPARE(error, message);
    QVERIFY(!called);
}

// MDBICONV is read from the environment of the whole process. Under ISO-8859-1 the é in México
// would arrive as the single byte E9, which is not valid UTF-8, and the city would not be found.
void TestAccessFile::textsAreUtf8WhateverMdbIconvSays()
{
    const QByteArray saved = qgetenv("MDBICONV");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so restoring
    // it properly needs this second question.
    const bool wasSet = qEnvironmentVariableIsSet("MDBICONV");
    qputenv("MDBICONV", "ISO-8859-1");
    QStringList cities;
    // The error is caught and kept instead of leaving the function, so the variable is restored
    // before any check can end the test.
    const QString error = errorOf<EOleException>([&] {
        TAccessFile(copy(u"nwind.mdb"_s)).ReadRows(u"Customers"_s, {u"City"_s}, [&](const Values &values) {
            cities << QString::fromUtf8(values[0].value_or(QByteArray()));
        });
    });
    if (wasSet)
        qputenv("MDBICONV", saved);
    else
        qunsetenv("MDBICONV");

    QCOMPARE(error, QString());
    QVERIFY(cities.contains(u"México D.F."_s));
    QCOMPARE(qgetenv("MDBICONV"), saved); // put back for whoever reads it next
}

// An exception from the callback must reach the caller unchanged and leave the same TAccessFile
// usable for another full walk.
void TestAccessFile::failedCallbackLeavesFileReadable()
{
    const TAccessFile access(copy(u"nwind.mdb"_s));
    const QStringList columns{u"CustomerID"_s, u"City"_s};
    QList<QByteArray> firstPass;
    try {
        access.ReadRows(u"Customers"_s, columns, [&](const Values &values) {
            firstPass << values[0].value_or(QByteArray());
            // Stops in the middle of the table, with rows still to come, and with a type that is
            // not the reader's own EOleException.
            if (firstPass.size() == 3)
                throw std::runtime_error("stop");
        });
        // Reached only if ReadRows returned normally, having swallowed the exception.
        QFAIL("the callback's exception did not come through");
    } catch (const std::runtime_error &) {
    }

    QList<QByteArray> ids;
    access.ReadRows(u"Customers"_s, columns, [&](const Values &values) { ids << values[0].value_or(QByteArray()); });
    // The second walk has to start again at the first row: one that went on from the third would
    // give fewer than 91, and the comparison below would find other ids at the front.
    QCOMPARE(ids.size(), 91);
    QCOMPARE(ids.mid(0, 3), firstPass);
}

void TestAccessFile::readsInsideCallbackLeaveWalkAlone()
{
    const TAccessFile access(copy(u"nwind.mdb"_s));
    const QStringList columns{u"OrderID"_s, u"ShipName"_s, u"ShipCity"_s};
    std::vector<Values> plain, nested;
    // A walk with nothing in between serves as the reference for the nested one.
    access.ReadRows(u"Orders"_s, columns, [&](const Values &values) { plain.push_back(values); });
    access.ReadRows(u"Orders"_s, columns, [&](const Values &values) {
        nested.push_back(values);
        // Reads another table through the same object for every row of the outer walk, so any
        // position or buffer the two shared would disturb the rows that follow.
        access.ReadRows(u"Shippers"_s, {u"CompanyName"_s}, [](const Values &) {});
    });
    // The sizes are compared first because a failure then prints both counts, which the plain
    // check below does not.
    QCOMPARE(nested.size(), plain.size());
    QVERIFY(nested == plain);
}

void TestAccessFile::neverWritesTheFile()
{
    const QString path = copy(u"nwind.mdb"_s);
    const QByteArray before = Sha1(path);
    // Catches a write that puts the same bytes back, which the checksum alone would miss.
    const QDateTime modified = QFileInfo(path).lastModified();
    {
        // The block ends the reader's life before the second checksum, so a write made while
        // closing the file would be noticed as well.
        const TAccessFile access(path);
        for (const QString &table : {u"Customers"_s, u"Employees"_s, u"Orders"_s}) {
            QStringList names;
            for (const TColumnInfo &column : access.Columns(table))
                names << column.name;
            access.ReadRows(table, names, [](const Values &) {});
        }
    }
    QCOMPARE(Sha1(path), before);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

void TestAccessFile::refusesWhatItCannotRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("missing") << u"missing"_s << u"cannot open"_s;
    QTest::newRow("directory") << u"directory"_s << u"cannot open"_s;
    QTest::newRow("empty") << u"empty"_s << u"is not an Access database"_s;
    QTest::newRow("text") << u"text"_s << u"is not an Access database"_s;
    QTest::newRow("SQLite register") << u"sqlite"_s << u"is not an Access database"_s;
    // The start of a real file is recognised as Access, so the complaint changes from the wrong
    // format to a damaged file.
    QTest::newRow("header alone") << u"header"_s << u"damaged"_s;
    QTest::newRow("two whole pages") << u"two pages"_s << u"damaged"_s;
    QTest::newRow("cut inside a page") << u"cut"_s << u"damaged"_s;
}

// Opening alone must fail; no table is asked for. The files are built from the Jet 4 fixture or
// from bytes given here.
void TestAccessFile::refusesWhatItCannotRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, messagePart);

    QFile jet4(copy(u"DateTestDatabase.mdb"_s));
    QVERIFY(jet4.open(QIODevice::ReadOnly));
    QString path = m_dir.filePath(kind + u".mdb"_s);
    // "missing" has no branch, so its path names nothing. The cut files are taken from a file with
    // pages of 4096 bytes: 0x18 is 24 bytes of the first page, 2 * 4096 ends exactly on a page
    // border, and 5 * 4096 + 100 = 20580 ends 100 bytes into the sixth page.
    if (kind == u"directory"_s)
        QVERIFY(QDir(m_dir.path()).mkpath(kind + u".mdb"_s));
    else if (kind == u"empty"_s)
        path = makeFile(kind + u".mdb"_s, {});
    else if (kind == u"text"_s)
        path = makeFile(kind + u".mdb"_s, "Příjmení a jméno:,Adresa:\r\n");
    else if (kind == u"sqlite"_s)
        path = makeFile(kind + u".mdb"_s, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
    else if (kind == u"header"_s)
        path = makeFile(kind + u".mdb"_s, jet4.read(0x18));
    else if (kind == u"two pages"_s)
        path = makeFile(kind + u".mdb"_s, jet4.read(2 * 4096));
    else if (kind == u"cut"_s)
        path = makeFile(kind + u".mdb"_s, jet4.read(5 * 4096 + 100));

    const QString error = errorOf<EOleException>([&] { TAccessFile access(path); });
    // Besides the expected part, the message has to name the file and stay on one line.
    QVERIFY2(error.contains(messagePart) && error.contains(path) && !error.contains(u'\n'), qPrintable(error));
}

void TestAccessFile::isAccessFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("expected");

    QTest::newRow("Jet 3") << u"nwind.mdb"_s << true;
    QTest::newRow("Jet 4") << u"DateTestDatabase.mdb"_s << true;
    // These same 24 bytes are refused as damaged when opened: IsAccessFile answers for the header,
    // not for whether the tables can be read.
    QTest::newRow("Jet 4 header alone") << u"header"_s << true;
    QTest::newRow("short") << u"short"_s << false;
    QTest::newRow("empty") << u"empty"_s << false;
    QTest::newRow("SQLite register") << u"sqlite"_s << false;
    QTest::newRow("Access 2007 and later") << u"ace"_s << false;
    QTest::newRow("missing") << u"missing"_s << false;
    QTest::newRow("directory") << u"directory"_s << false;
}

void TestAccessFile::isAccessFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, expected);

    QFile jet4(copy(u"DateTestDatabase.mdb"_s));
    QVERIFY(jet4.open(QIODevice::ReadOnly));
    const QByteArray header = jet4.read(4096);
    // For "missing" this path stays as it is and names no file.
    QString path = m_dir.filePath(u"is-"_s + kind);
    if (kind.endsWith(u".mdb"_s)) {
        path = copy(kind);
    } else if (kind == u"header"_s) {
        path = makeFile(u"is-header"_s, header.left(0x18));
    } else if (kind == u"short"_s) {
        // 0x14 is 20 bytes, four fewer than the header that is accepted, so the file ends just
        // before the byte at offset 0x14.
        path = makeFile(u"is-short"_s, header.left(0x14));
    } else if (kind == u"empty"_s) {
        path = makeFile(u"is-empty"_s, {});
    } else if (kind == u"sqlite"_s) {
        path = makeFile(u"is-sqlite"_s, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
    } else if (kind == u"ace"_s) {
        QByteArray ace = header;
        // The new text is 15 bytes long like the one it replaces, so everything after it keeps its
        // offset.
        ace.replace(4, 15, "Standard ACE DB");
        ace[0x14] = 2;
        path = makeFile(u"is-ace"_s, ace);
    } else if (kind == u"directory"_s) {
        QVERIFY(QDir(m_dir.path()).mkpath(u"is-directory"_s));
    }
    // A missing file and a directory must give false here, where opening them as a TAccessFile
    // throws.
    QCOMPARE(IsAccessFile(path), expected);
}

// Makes a main with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAccessFile)
#include "tst_access.moc"
