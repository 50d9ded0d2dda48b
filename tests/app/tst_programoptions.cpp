// SPDX-License-Identifier: GPL-3.0-or-later
#include "Connection.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "Program.h"
#include "ProgramOptions.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace Qt::StringLiterals;

using Action = ProgramOptions::Action;
// Test tables store their cells as typed values found by metatype, so the enum is declared here
// for addColumn<Action> and QFETCH(Action, ...) below. The macro has to stand outside the class
// and before those uses.
Q_DECLARE_METATYPE(ProgramOptions::Action)

class TestProgramOptions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row that the slot of the same name plus _data has built.
    // The pairing goes by name alone, so both have to be renamed together.
    void parse_data();
    void parse();
    void judgeBeforeQt_data();
    void judgeBeforeQt();
    void qtSeesNothingAfterDashes_data();
    void qtSeesNothingAfterDashes();
    void dataSourceReachesTheConnection_data();
    void dataSourceReachesTheConnection();
    // Borrows the other test's rows, so a name added there is tried both inside a connection
    // string and as a plain value. The column has to stay "name", since both tests fetch it.
    void registerReachesTheConnection_data() { dataSourceReachesTheConnection_data(); }
    void registerReachesTheConnection();
    void userRegisterFollowsXdg();
    void firstStartMakesAnEmptyRegister();
    void neverOverwrites_data();
    void neverOverwrites();
    void qtTranslations_data();
    void qtTranslations();
};

// The arguments come without the program's name, which parse() puts in front. The expected output
// is only a fragment of the text. For Print and Fail rows the register columns are mere fillers,
// because parse() compares them for Run alone.
void TestProgramOptions::parse_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("registerName");
    QTest::addColumn<bool>("userRegister");
    QTest::addColumn<QString>("output");

    const Action run = Action::Run, print = Action::Print, fail = Action::Fail;
    // QString() as the expected output matches any text, since every string contains the empty
    // one. Run rows therefore check the action and the two register fields, not the output.
    QTest::newRow("nothing: the register in the current directory") << QStringList{} << run << QString() << false << QString();
    QTest::newRow("a register") << QStringList{u"../Zákazníci 2025.mdb"_s} << run << u"../Zákazníci 2025.mdb"_s << false << QString();
    // Not a path the program knows: the connection decides what it means.
    QTest::newRow("a server's address") << QStringList{u"postgresql://kominik@server/vorbany"_s} << run
                                        << u"postgresql://kominik@server/vorbany"_s << false << QString();
    // The "--" is dropped and the word after it is taken as a name, dash and all.
    QTest::newRow("a name that looks like an option, after --") << QStringList{u"--"_s, u"-x.mdb"_s} << run << u"-x.mdb"_s << false << QString();
    // Alone, the option sets the flag and leaves the name empty. Together with a name, in the
    // launcher rows further down, the flag is expected to be false: a named register wins.
    QTest::newRow("the launcher") << QStringList{u"--user-register"_s} << run << QString() << true << QString();
    QTest::newRow("--help") << QStringList{u"--help"_s} << print << QString() << false << u"--user-register"_s;
    QTest::newRow("-h beside a register") << QStringList{u"x.mdb"_s, u"-h"_s} << print << QString() << false << u"[REGISTER]"_s;
    // The neighbouring literals join into one, so VORBANY_VERSION has to be a string literal
    // macro. The space before and the line end after it make sure the version is a whole word
    // closing its line.
    QTest::newRow("--version") << QStringList{u"--version"_s} << print << QString() << false << u" " VORBANY_VERSION "\n"_s;
    QTest::newRow("-v") << QStringList{u"-v"_s} << print << QString() << false << u" " VORBANY_VERSION "\n"_s;
    QTest::newRow("unknown option") << QStringList{u"--register=x"_s} << fail << QString() << false << u"--help"_s;
    // The message has to list both names in the order given, joined by a comma and a space.
    QTest::newRow("two registers") << QStringList{u"a.mdb"_s, u"b.mdb"_s} << fail << QString() << false << u"a.mdb, b.mdb"_s;
    // The launcher with the file a file manager opens in it.
    QTest::newRow("launcher and a register") << QStringList{u"--user-register"_s, u"--"_s, u"/home/eva/a.mdb"_s} << run
                                             << u"/home/eva/a.mdb"_s << false << QString();
    // An empty argument is an error, unlike no argument at all, which the first row accepts.
    QTest::newRow("empty name") << QStringList{QString()} << fail << QString() << false << u"empty"_s;
    // After "--" a name is a register, however much it looks like Qt's.
    QTest::newRow("Qt's option as a name after --") << QStringList{u"--user-register"_s, u"--"_s, u"-reverse"_s} << run
                                                    << u"-reverse"_s << false << QString();
    QTest::newRow("Qt's option with a value after --") << QStringList{u"--"_s, u"-style=fusion"_s} << run
                                                       << u"-style=fusion"_s << false << QString();
    // By this stage a leftover single-dash option belongs to nobody and fails. The same argument
    // gives Run in judgeBeforeQt_data(), where Qt has not yet had its turn.
    QTest::newRow("a single-dash option of no one") << QStringList{u"-bogus"_s} << fail << QString() << false << u"--help"_s;
    // clang-format on
}

void TestProgramOptions::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, registerName);
    QFETCH(bool, userRegister);
    QFETCH(QString, output);

    // The parser expects the list shaped like argv, with the program's name first.
    const ProgramOptions options = ParseProgramOptions(QStringList{u"vorbany"_s} + arguments);
    QCOMPARE(options.action, action);
    QVERIFY2(options.output.contains(output), qPrintable(options.output));
    // The register fields count only when the program goes on to run.
    if (action == Action::Run) {
        QCOMPARE(options.registerName, registerName);
        QCOMPARE(options.userRegister, userRegister);
    }
}

// Run here means that nothing can be told yet, not that the arguments are right. Where
// wrongWhateverQtTakes is true, the action is still Run and no message is expected: the error is
// certain, but its wording has to wait for Qt.
void TestProgramOptions::judgeBeforeQt_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("wrongWhateverQtTakes");
    QTest::addColumn<QString>("output");

    const Action run = Action::Run, print = Action::Print, fail = Action::Fail;
    QTest::newRow("Qt's options beside a register")
        << QStringList{u"-style"_s, u"fusion"_s, u"-reverse"_s, u"-platform"_s, u"xcb"_s, u"-stylesheet=a.qss"_s, u"a.mdb"_s}
        << run << false << QString();
    QTest::newRow("a register") << QStringList{u"a.mdb"_s} << run << false << QString();
    // Help is answered at once, although the words around it are still unsorted.
    QTest::newRow("-h beside Qt's options") << QStringList{u"-style"_s, u"fusion"_s, u"-h"_s} << print << false << u"[REGISTER]"_s;
    QTest::newRow("-version beside Qt's options") << QStringList{u"-reverse"_s, u"-version"_s} << print << false << u" " VORBANY_VERSION "\n"_s;
    // Qt's options have one dash; Qt knows no --bogus.
    QTest::newRow("unknown option with two dashes beside Qt's")
        << QStringList{u"-reverse"_s, u"--bogus"_s} << fail << false << u"Unknown option 'bogus'.\n"_s;
    // Whether "x" is a value or a name does not matter here: our own option takes no value, so
    // this fails either way.
    QTest::newRow("our option with a value") << QStringList{u"-style"_s, u"x"_s, u"--user-register=a"_s} << fail << false
                                             << u"Unexpected value after '--user-register'."_s;
    // With no Qt option present nothing can claim a word, so both names count as registers and the
    // message can be given straight away.
    QTest::newRow("two registers, no Qt option") << QStringList{u"a"_s, u"b"_s} << fail << false << u"not a, b\n"_s;
    QTest::newRow("an empty name, no Qt option") << QStringList{u"--user-register"_s, QString()} << fail << false << u"empty"_s;
    // Wrong however many words Qt takes, but which those are only Qt knows.
    QTest::newRow("Qt's options and two registers") << QStringList{u"-style"_s, u"fusion"_s, u"a"_s, u"b"_s} << run << true << QString();
    // One option can claim one name at most: 3 - 1 leaves two registers, still one too many. With
    // only two names, as in a row below, 2 - 1 leaves one, which may be right.
    QTest::newRow("Qt's option without a value, three names") << QStringList{u"-reverse"_s, u"a"_s, u"b"_s, u"c"_s} << run << true << QString();
    QTest::newRow("Qt's options and an empty name") << QStringList{u"-style"_s, u"fusion"_s, QString()} << run << true << QString();
    // Nothing after "--" can be an option's value, so "-a" and "b" both remain names.
    QTest::newRow("two names after --") << QStringList{u"-reverse"_s, u"--"_s, u"-a"_s, u"b"_s} << run << true << QString();
    // The name may be the option's value: Qt decides.
    QTest::newRow("Qt's option and two names") << QStringList{u"-reverse"_s, u"a"_s, u"b"_s} << run << false << QString();
    QTest::newRow("a value with =, then one name") << QStringList{u"-style=fusion"_s, u"a"_s} << run << false << QString();
    // The first -style may claim "fusion", which leaves the second "-style" as the single
    // register. Being after "--", that one is a name and not an option.
    QTest::newRow("a name taken by a Qt option before --") << QStringList{u"-style"_s, u"fusion"_s, u"--"_s, u"-style"_s}
                                                           << run << false << QString();
    // One dash: Qt's, or no one's once Qt has taken its own.
    QTest::newRow("a single-dash option of no one") << QStringList{u"-bogus"_s} << run << false << QString();
    // clang-format on
}

// What is told before Qt has taken its own options, so with no display.
void TestProgramOptions::judgeBeforeQt()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(bool, wrongWhateverQtTakes);
    QFETCH(QString, output);

    const ProgramOptions options = JudgeBeforeQt(QStringList{u"vorbany"_s} + arguments);
    QCOMPARE(options.action, action);
    // Compared for every row, whatever the action.
    QCOMPARE(options.wrongWhateverQtTakes, wrongWhateverQtTakes);
    QVERIFY2(options.output.contains(output), qPrintable(options.output));
}

// The expected count includes the program's name: "-reverse a.mdb" gives 1 + 2 = 3.
void TestProgramOptions::qtSeesNothingAfterDashes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("seen");
    QTest::newRow("no --") << QStringList{u"-reverse"_s, u"a.mdb"_s} << 3;
    QTest::newRow("the launcher with a name like Qt's option")
        << QStringList{u"--user-register"_s, u"--"_s, u"-reverse"_s} << 2;
    // The name, "-style" and "fusion" make 3. Neither the "--" nor what follows it is counted.
    QTest::newRow("Qt's options before --") << QStringList{u"-style"_s, u"fusion"_s, u"--"_s, u"-style=fusion"_s} << 3;
    // Even where a Qt option would take it for its value.
    QTest::newRow("-- after a Qt option") << QStringList{u"-title"_s, u"--"_s, u"a.mdb"_s} << 2;
}

// Qt's application object sees the program's name and what comes before the
// "--" that ends the options, never a register named after it.
void TestProgramOptions::qtSeesNothingAfterDashes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, seen);
    QCOMPARE(QtArgumentCount(QStringList{u"vorbany"_s} + arguments), seen);
}

void TestProgramOptions::dataSourceReachesTheConnection_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"/home/eva/Vorbany.mdb"_s;
    // Left unquoted in a connection string, the semicolon would end the data source at "a" and the
    // rest would set Mode.
    QTest::newRow("separator") << u"a;Mode=Read.mdb"_s;
    // Both kinds of quote in one name, so wrapping it in either kind is not enough without
    // escaping.
    QTest::newRow("quotes") << u"\"x\" 'y'.mdb"_s;
    QTest::newRow("spaces at the ends") << u" x.mdb "_s;
    QTest::newRow("server") << u"postgresql://user@host:5432/db?sslmode=require"_s;
}

// Whatever the name, the connection reads back exactly it, and every other
// setting stays as it was.
void TestProgramOptions::dataSourceReachesTheConnection()
{
    QFETCH(QString, name);
    TADOConnection connection;
    connection.ConnectionString = TADOConnection::ConnectionStringFor(name);
    QCOMPARE(connection.DataSource(), name);
    // A fresh connection supplies the expected settings, so the test need not repeat the defaults
    // and follows them when they change.
    TADOConnection standard;
    for (const QString &key : {u"Provider"_s, u"Mode"_s, u"Jet OLEDB:SFP"_s, u"User ID"_s})
        QCOMPARE(connection.ConnectionStringValue(key), standard.ConnectionStringValue(key));
}

// Named as a value, the register is opened as named and shown in the
// connection string; a connection string assigned afterwards names it
// instead.
void TestProgramOptions::registerReachesTheConnection()
{
    QFETCH(QString, name);
    TADOConnection connection;
    connection.SetRegister({name});
    QCOMPARE(connection.DataSource(), name);
    QCOMPARE(connection.ConnectionStringValue(u"Data Source"_s), name);
    // The later assignment has to win over SetRegister, so the value set before must not linger.
    connection.ConnectionString = TADOConnection::ConnectionStringFor(u"other.mdb"_s);
    QCOMPARE(connection.DataSource(), u"other.mdb"_s);
}

void TestProgramOptions::userRegisterFollowsXdg()
{
    QTemporaryDir home;
    // The environment belongs to the whole process, so the old values are kept to be put back for
    // the tests that follow.
    const QByteArray oldHome = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_DATA_HOME");
    const QString byDefault = UserRegisterPath();
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(u"data"_s)));
    const QString byXdg = UserRegisterPath();
    // The XDG base directory rules ignore a relative one.
    qputenv("XDG_DATA_HOME", "relative/data");
    const QString byRelative = UserRegisterPath();
    // Restored before the comparisons, because a failing QCOMPARE leaves the function at once and
    // the later tests would run with the temporary home.
    qputenv("HOME", oldHome);
    // A null array means the variable was not set, so it is removed again instead of being left
    // set to nothing.
    oldData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldData);

    QCOMPARE(byDefault, home.filePath(u".local/share/vorbany/Vorbany.mdb"_s));
    QCOMPARE(byXdg, home.filePath(u"data/vorbany/Vorbany.mdb"_s));
    QCOMPARE(byRelative, byDefault);
}

void TestProgramOptions::firstStartMakesAnEmptyRegister()
{
    QTemporaryDir dir;
    // Neither "data" nor "vorbany" exists yet, so the call has to make the folders as well.
    const QString path = dir.filePath(u"data/vorbany/Vorbany.mdb"_s);
    QVERIFY(MakeRegisterIfMissing(path));
    // The second call finds the register of the first and reports that it made nothing.
    QVERIFY(!MakeRegisterIfMissing(path));
    // Nothing beside it: no temporary file, no journal.
    QCOMPARE(QDir(dir.filePath(u"data/vorbany"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"Vorbany.mdb"_s});
    // The customers are nobody else's business.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // The folders are checked along with the file, since each of them is newly made by the call.
    for (const QString &made : {dir.filePath(u"data"_s), dir.filePath(u"data/vorbany"_s), path})
        QCOMPARE(QFile::permissions(made) & others, QFile::Permissions());

    TADOConnection connection;
    connection.ConnectionString = TADOConnection::ConnectionStringFor(path);
    connection.Open();
    QVERIFY(!connection.ReadOnly());
    // A plain SQLite connection looks at the contents without relying on TADOConnection. Its own
    // name, "check", keeps it from becoming the default connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
    {
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(u"SELECT count(*) FROM Vorbany"_s) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(q.exec(u"SELECT sql FROM sqlite_master WHERE name = 'Vorbany'"_s) && q.next());
        // SQLite keeps the text of the statement that created a table, so this shows that the
        // register was made with exactly this definition.
        QCOMPARE(q.value(0).toString(), CreateRegisterTableSql());
        db.close();
    }
    // The query has ended with the block above and the handle is let go here. Qt wants both gone
    // before removeDatabase(), or it warns that the connection is still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"check"_s);
}

void TestProgramOptions::neverOverwrites_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file that is no register") << u"file"_s;
    QTest::newRow("an empty file") << u"empty"_s;
    QTest::newRow("a dangling link") << u"link"_s;
    QTest::newRow("a folder") << u"folder"_s;
}

// Whatever stands under the name is the user's: the connection reports
// what is wrong with it, nothing replaces it.
void TestProgramOptions::neverOverwrites()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Vorbany.mdb"_s);
    if (kind == u"file"_s || kind == u"empty"_s) {
        // Opening for writing is enough to create the empty file. The object closes it at the end
        // of this block, so the contents are on disk before MakeRegisterIfMissing() looks.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"file"_s)
            file.write("customers, kept elsewhere\n");
    } else if (kind == u"link"_s) {
        // The target is never created. QFile::exists() follows links and would call this path
        // missing, which is why a dangling link is a case of its own.
        QVERIFY(QFile::link(dir.filePath(u"gone.mdb"_s), path));
    } else {
        QVERIFY(QDir(dir.path()).mkdir(u"Vorbany.mdb"_s));
    }
    QVERIFY(!MakeRegisterIfMissing(path));
    QFile after(path);
    if (kind == u"file"_s || kind == u"empty"_s) {
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), kind == u"file"_s ? QByteArray("customers, kept elsewhere\n") : QByteArray());
    }
    // Creating the register through the link would make its target appear here.
    QVERIFY(!QFile::exists(dir.filePath(u"gone.mdb"_s)));
    // QDir lists a dangling link only with the System flag. The one entry is what the test put
    // there itself, so no temporary file stayed behind either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System).size(),
             1);
}

// The flag czech is both the expected return value and the choice of the expected button text.
// German is expected to load nothing and stay with the English text.
void TestProgramOptions::qtTranslations_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("czech");
    QTest::newRow("cs_CZ") << u"cs_CZ"_s << true;
    QTest::newRow("cs") << u"cs"_s << true;
    QTest::newRow("de_DE") << u"de_DE"_s << false;
    QTest::newRow("en_US") << u"en_US"_s << false;
    QTest::newRow("C") << u"C"_s << false;
}

void TestProgramOptions::qtTranslations()
{
    QFETCH(QString, locale);
    QFETCH(bool, czech);
    // Without Qt's own file the Czech rows could not pass, so each row is skipped rather than
    // failed.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u"/qtbase_cs.qm"_s))
        QSKIP("Qt's Czech translations are not installed (Debian package qt6-translations-l10n)");

    QCOMPARE(LoadQtTranslations(QLocale(locale)), czech);
    // The standard buttons of the confirmation and error boxes.
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // Deleting a translator also uninstalls it. This comes before the comparison, so that a
    // failing row cannot leave Czech texts to the next one. It finds only translators that are
    // children of the application object.
    qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator *>());
    QCOMPARE(cancel, czech ? u"Zrušit"_s : u"Cancel"_s);
}

// Makes a QCoreApplication without a GUI, so the tests run with no display, while qtTranslations()
// still has the application object it needs.
QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_programoptions.moc"
