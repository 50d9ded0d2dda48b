// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin on a register on a PostgreSQL server: made, moved there and
// read back exactly as from a file.

#include "AdminTest.h"
#include "Connection.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "FieldSql.h"
#include "PgEngine.h"
#include "SmtpServer.h"
#include "SqliteEngine.h"
#include "Table.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

QString Server()
{
    return qEnvironmentVariable("VORBANY_TEST_SERVER");
}

// A schema of its own on the test server, named by the URI's search_path,
// so that each case starts with a database holding no register.
class ServerDatabase
{
public:
    ServerDatabase()
    {
        static int serial = 0;
        m_schema = u"a%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++serial);
        TPgEngine(Server(), false).Execute(u"CREATE SCHEMA "_s + m_schema);
        uri = Server() + (Server().contains(u'?') ? u'&' : u'?') + u"options=-csearch_path%3D"_s + m_schema;
    }
    ~ServerDatabase()
    {
        try {
            TPgEngine(Server(), false).Execute(u"DROP SCHEMA "_s + m_schema + u" CASCADE"_s);
        } catch (const Exception &) {
        }
    }
    bool hasRegister() const { return TPgEngine(uri, true).TableExists(u"Vorbany"_s); }
    // A column's values in ID order, as the server hands them over.
    QByteArrayList column(const QString &name) const
    {
        TPgEngine engine(uri, true);
        const auto select
            = engine.Prepare(u"SELECT "_s + QuoteIdentifier(name) + u" FROM \"Vorbany\" ORDER BY \"ID\""_s);
        QByteArrayList values;
        while (select->Step())
            values << select->Text(0).toByteArray();
        return values;
    }
    QStringList texts(const QString &name) const
    {
        QStringList texts;
        for (const QByteArray &value : column(name))
            texts << QString::fromUtf8(value);
        return texts;
    }
    QStringList ids() const { return texts(u"ID"_s); }
    QStringList names() const { return texts(RegisterField::Name.toString()); }
    QByteArrayList notes() const { return column(RegisterField::Note.toString()); }

    QString uri;

private:
    QString m_schema;
};

const QByteArray CsvHeader = "ID,Příjmení a jméno:,Adresa:,Kontakt:,Komínů celkem:,Datum kontroly:,Poznámka:,"
                             "Číslo zprávy:,Email:,Kontrolovaných,VIP:,Vyhovující:,Datum vystavení:\r\n";

// A CSV file of `count` customers named `prefix` and their number.
QByteArray Customers(const QByteArray &prefix, int count)
{
    QByteArray csv = CsvHeader;
    for (int i = 1; i <= count; ++i)
        csv += QByteArray::number(i) + ',' + prefix + QByteArray::number(i) + ",Zlín,,,,,,,,,,\r\n";
    return csv;
}

} // namespace

class TestAdminServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (Server().isEmpty())
            QSKIP("no test server (VORBANY_TEST_SERVER)");
    }

    // A register moved to the server exports and lists its due customers
    // byte for byte as the file did.
    void movedRegisterReadsTheSame_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("register file") << u"demo.mdb"_s;
        QTest::newRow("CSV") << u"demo.csv"_s;
    }
    void movedRegisterReadsTheSame()
    {
        QFETCH(QString, source);
        QTemporaryDir dir;
        const QMap<QString, QString> today{{u"VORBANY_TODAY"_s, u"2026-12-15"_s}};
        QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"500"_s, u"demo.mdb"_s}, today).exitCode, 0);
        // Texts a demo lacks: no value, the empty text, quotes and lines.
        {
            Reader writer(dir.filePath(u"demo.mdb"_s), false);
            writer.Rows(Sql(u"UPDATE Vorbany SET {Note} = '' WHERE ID = 2"));
            writer.Rows(Sql(u"UPDATE Vorbany SET {Note} = 'řádek \"1\"' || char(13, 10) || 'řádek 2' WHERE ID = 3"));
            writer.Rows(u"DELETE FROM Vorbany WHERE ID = 4"_s);
        }
        QCOMPARE(RunAdmin(dir.path(), {u"export"_s, u"demo.mdb"_s, u"demo.csv"_s}).exitCode, 0);
        const Outcome dueFile = RunAdmin(dir.path(), {u"due"_s, u"demo.mdb"_s, u"--format"_s, u"csv"_s}, today);

        ServerDatabase db;
        const Outcome import = RunAdmin(dir.path(), {u"import"_s, source, db.uri});
        QVERIFY2(import.exitCode == 0, import.err.constData());
        QCOMPARE(import.out, "Imported 499 customers into " + db.uri.toUtf8() + ".\n");
        QCOMPARE(RunAdmin(dir.path(), {u"export"_s, db.uri, u"back.csv"_s}).exitCode, 0);
        QCOMPARE(ReadAll(dir.filePath(u"back.csv"_s)), ReadAll(dir.filePath(u"demo.csv"_s)));
        const Outcome dueServer = RunAdmin(dir.path(), {u"due"_s, db.uri, u"--format"_s, u"csv"_s}, today);
        QCOMPARE(dueServer.exitCode, dueFile.exitCode);
        QCOMPARE(dueServer.out, dueFile.out);
        QVERIFY(dueServer.out.count('\n') > 10);
    }

    void importLeavesNothingOnError()
    {
        QTemporaryDir dir;
        // The third record fails after two went in.
        QVERIFY(WriteAll(dir.filePath(u"bad.csv"_s),
                         "ID,Příjmení a jméno:,Adresa:,Kontakt:,Komínů celkem:,Datum kontroly:,"
                         "Poznámka:,Číslo zprávy:,Email:,Kontrolovaných,VIP:,Vyhovující:,"
                         "Datum vystavení:\r\n1,A,,,,,,,,,,,\r\n2,B,,,,,,,,,,,\r\n1,C,,,,,,,,,,,\r\n"));
        ServerDatabase db;
        const Outcome outcome = RunAdmin(dir.path(), {u"import"_s, u"bad.csv"_s, db.uri});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(IsOneErrorLine(outcome.err));
        QVERIFY2(outcome.err.contains("a second record with ID 1"), outcome.err.constData());
        QVERIFY(!db.hasRegister());
    }

    void neverOverwrites()
    {
        QTemporaryDir dir;
        ServerDatabase db;
        QCOMPARE(RunAdmin(dir.path(), {u"create"_s, u"--demo"_s, u"3"_s, db.uri}).exitCode, 0);
        QVERIFY(WriteAll(dir.filePath(u"one.csv"_s),
                         "Příjmení a jméno:,Adresa:,Kontakt:,Komínů celkem:,Datum kontroly:,"
                         "Poznámka:,Číslo zprávy:,Email:,Kontrolovaných,VIP:,Vyhovující:,"
                         "Datum vystavení:\r\nA,,,,,,,,,,,\r\n"));
        for (const QStringList &args :
             {QStringList{u"create"_s, db.uri}, QStringList{u"import"_s, u"one.csv"_s, db.uri}}) {
            const Outcome outcome = RunAdmin(dir.path(), args);
            QCOMPARE(outcome.exitCode, 1);
            QCOMPARE(outcome.err,
                     "vorbany-admin: " + db.uri.toUtf8() + " already holds a register; not overwriting it\n");
        }
        QCOMPARE(db.ids(), QStringList({u"1"_s, u"2"_s, u"3"_s}));
    }

    // Added to a register on the server: numbered by the server after the
    // largest, all or none; a text the server cannot take, met midway, leaves
    // it as it was.
    void appendNumbersAfterLargest()
    {
        QTemporaryDir dir;
        ServerDatabase db;
        QVERIFY(WriteAll(dir.filePath(u"ids.csv"_s), CsvHeader + "5,A,,,,,,,,,,,\r\n9,B,,,,,,,,,,,\r\n"));
        QCOMPARE(RunAdmin(dir.path(), {u"import"_s, u"ids.csv"_s, db.uri}).exitCode, 0);
        const QByteArray nul("Příjmení a jméno:\r\nC\r\nD\0E\r\n", sizeof("Příjmení a jméno:\r\nC\r\nD\0E\r\n") - 1);
        QVERIFY(WriteAll(dir.filePath(u"bad.csv"_s), nul));
        const Outcome refused = RunAdmin(dir.path(), {u"import"_s, u"--append"_s, u"bad.csv"_s, db.uri});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("bad.csv line 3: the field \"Příjmení a jméno:\" holds the character NUL"),
                 refused.err.constData());
        QCOMPARE(db.ids(), QStringList({u"5"_s, u"9"_s}));

        QVERIFY(WriteAll(dir.filePath(u"new.csv"_s), Customers("N", 2)));
        const Outcome added = RunAdmin(dir.path(), {u"import"_s, u"--append"_s, u"new.csv"_s, db.uri});
        QVERIFY2(added.exitCode == 0, added.err.constData());
        // The server's numbers are not given back by a rollback: after the
        // largest and in order, not necessarily the next ones.
        const QStringList ids = db.ids();
        QCOMPARE(ids.size(), 4);
        QVERIFY2(ids[2].toInt() > 9 && ids[3].toInt() > ids[2].toInt(), qPrintable(ids.join(u',')));
        QCOMPARE(db.names(), QStringList({u"A"_s, u"B"_s, u"N1"_s, u"N2"_s}));
    }

    // Records brought with their IDs: the server numbers the next one after
    // the largest, as the file does.
    void newRecordsContinueAfterImportedIds()
    {
        QTemporaryDir dir;
        QVERIFY(WriteAll(dir.filePath(u"ids.csv"_s),
                         "ID,Příjmení a jméno:,Adresa:,Kontakt:,Komínů celkem:,Datum kontroly:,"
                         "Poznámka:,Číslo zprávy:,Email:,Kontrolovaných,VIP:,Vyhovující:,"
                         "Datum vystavení:\r\n5,A,,,,,,,,,,,\r\n9,B,,,,,,,,,,,\r\n7,C,,,,,,,,,,,\r\n"));
        ServerDatabase db;
        QCOMPARE(RunAdmin(dir.path(), {u"import"_s, u"ids.csv"_s, db.uri}).exitCode, 0);
        TADOConnection connection;
        connection.ConnectionString = TADOConnection::ConnectionStringFor(db.uri);
        TADOTable table;
        table.SetConnection(&connection);
        table.Open();
        table.Append();
        table.FieldByName(RegisterField::Name)->SetAsString(u"D"_s);
        table.Post();
        QCOMPARE(table.FieldByName(u"ID"_s)->AsString(), u"10"_s);
        QCOMPARE(db.ids(), QStringList({u"5"_s, u"7"_s, u"9"_s, u"10"_s}));
    }

    // The reminders are kept beside the register on the server too: a
    // second run sends nothing new.
    void remindsOnce()
    {
        QTemporaryDir dir;
        ServerDatabase db;
        QVERIFY(
            MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s,
                             {{{u"Příjmení a jméno:"_s, u"Novák Jan"_s},
                               {u"Email:"_s, u"jan@example.cz"_s},
                               {u"Datum kontroly:"_s, u"03/15/2026"_s}},
                              {{u"Příjmení a jméno:"_s, u"Černý Petr"_s}, {u"Datum kontroly:"_s, u"12/01/2026"_s}}}));
        QCOMPARE(RunAdmin(dir.path(), {u"import"_s, u"Vorbany.mdb"_s, db.uri}).exitCode, 0);
        SmtpServer mail;
        QVERIFY(mail.Listening());
        const QStringList args{u"remind"_s, db.uri, u"--smtp"_s, mail.Url(), u"--from"_s, u"kominik@example.cz"_s};
        const QMap<QString, QString> today{{u"VORBANY_TODAY"_s, u"2027-03-15"_s}};

        Outcome outcome = RunAdmin(dir.path(), args, today);
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray("sent\tNovák Jan\tjan@example.cz\n"));
        outcome = RunAdmin(dir.path(), args, today);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray());
        QCOMPARE(mail.Recipients(), QStringList{u"jan@example.cz"_s});

        TPgEngine engine(db.uri, true);
        const auto select = engine.Prepare(u"SELECT \"ID\", \"Datum kontroly:\", \"Jak\" FROM \"Připomínky\""_s);
        QVERIFY(select->Step());
        QCOMPARE(select->Int64(0), 1);
        QCOMPARE(select->Value(1), u"03/15/2026"_s);
        QCOMPARE(select->Value(2), u"e-mail"_s);
        QVERIFY(!select->Step());
        // The register's own table is as it was.
        QCOMPARE(db.ids(), QStringList({u"1"_s, u"2"_s}));
    }

    // Texts a register file may hold and a server cannot: import refuses
    // them naming the record and the field, and leaves the server as it
    // was; what the server can hold comes back byte for byte.
    void oddTextsOnTheServer_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("note");
        QTest::addColumn<QString>("refusal"); // empty: imported

        for (const QString &source : {u"register file"_s, u"CSV"_s}) {
            const QString where = source == u"CSV"_s ? u"in.csv line 3: "_s : u"in.mdb record 2: "_s;
            QTest::addRow("%s, NUL inside", qPrintable(source))
                << source << QByteArray("před\0po", 9)
                << where + u"the field \"Poznámka:\" of ID 7 holds the character NUL"_s;
            QTest::addRow("%s, U+FEFF at the start", qPrintable(source))
                << source << QByteArray("\xEF\xBB\xBFkomín") << QString();
            QTest::addRow("%s, U+FEFF inside", qPrintable(source))
                << source << QByteArray("ko\xEF\xBB\xBFmín") << QString();
        }
        // A CSV file is UTF-8 or Windows-1250 throughout, so only a register
        // file brings bytes that are neither.
        QTest::newRow("register file, not UTF-8")
            << u"register file"_s << QByteArray("kom\xEDn")
            << u"in.mdb record 2: the field \"Poznámka:\" of ID 7 holds bytes that are not UTF-8"_s;
    }
    void oddTextsOnTheServer()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, note);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QVERIFY(MakeRegisterWith(dir.path(), u"in.mdb"_s,
                                 {{{u"ID"_s, 3}, {u"Příjmení a jméno:"_s, u"První"_s}},
                                  {{u"ID"_s, 7}, {u"Příjmení a jméno:"_s, u"Novák"_s}}}));
        {
            const auto engine = TSqliteEngine::CreateFile(dir.filePath(u"in.mdb"_s));
            const auto update = engine->Prepare(Sql(u"UPDATE Vorbany SET {Note} = ? WHERE ID = 7"));
            update->Bind(1, std::optional<QByteArrayView>(note));
            update->Run();
        }
        if (source == u"CSV"_s) {
            // The record as export writes it, without the check that export
            // makes of what it writes.
            QVERIFY(WriteAll(dir.filePath(u"in.csv"_s),
                             CsvHeader + "3,První,,,,,,,,,,,\r\n7,Novák,,,,," + note + ",,,,,,\r\n"));
        }
        const QString in = source == u"CSV"_s ? u"in.csv"_s : u"in.mdb"_s;

        ServerDatabase db;
        const Outcome outcome = RunAdmin(dir.path(), {u"import"_s, in, db.uri});
        if (!refusal.isEmpty()) {
            QCOMPARE(outcome.exitCode, 1);
            QVERIFY2(IsOneErrorLine(outcome.err) && QString::fromUtf8(outcome.err).contains(refusal),
                     outcome.err.constData());
            QCOMPARE(outcome.out, QByteArray());
            QVERIFY(!db.hasRegister());
            return;
        }
        QVERIFY2(outcome.exitCode == 0 && outcome.err.isEmpty(), outcome.err.constData());
        QCOMPARE(db.notes(), QByteArrayList({QByteArray(), note}));
        // Out again byte for byte, as the file gives it.
        QCOMPARE(RunAdmin(dir.path(), {u"export"_s, u"in.mdb"_s, u"file.csv"_s}).exitCode, 0);
        QCOMPARE(RunAdmin(dir.path(), {u"export"_s, db.uri, u"server.csv"_s}).exitCode, 0);
        const QByteArray exported = ReadAll(dir.filePath(u"server.csv"_s));
        QVERIFY(exported.contains("\r\n7,Novák,,,,," + note + ','));
        QCOMPARE(exported, ReadAll(dir.filePath(u"file.csv"_s)));
    }

    // The scheme of a URI is read in any case, as libpq reads the rest: a
    // URI in capitals is the server's register, not a file of that name.
    void uriSchemeInAnyCase_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("capitals") << u"POSTGRESQL"_s;
        QTest::newRow("mixed case") << u"PostgreSQL"_s;
        QTest::newRow("short form, mixed case") << u"Postgres"_s;
    }
    void uriSchemeInAnyCase()
    {
        QFETCH(QString, scheme);
        QTemporaryDir dir;
        ServerDatabase db;
        const qsizetype end = db.uri.indexOf(u"://"_s);
        QVERIFY(end > 0);
        const QString uri = scheme + db.uri.mid(end);
        QVERIFY(WriteAll(dir.filePath(u"in.csv"_s), Customers("Zákazník ", 2)));

        const Outcome imported = RunAdmin(dir.path(), {u"import"_s, u"in.csv"_s, uri});
        QVERIFY2(imported.exitCode == 0, imported.err.constData());
        QCOMPARE(db.names(), QStringList({u"Zákazník 1"_s, u"Zákazník 2"_s}));
        const Outcome exported = RunAdmin(dir.path(), {u"export"_s, uri, u"out.csv"_s});
        QVERIFY2(exported.exitCode == 0, exported.err.constData());
        QCOMPARE(ReadAll(dir.filePath(u"out.csv"_s)), ReadAll(dir.filePath(u"in.csv"_s)));
        const Outcome again = RunAdmin(dir.path(), {u"create"_s, uri});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains("already holds a register"), again.err.constData());
        QCOMPARE(Entries(dir.path()), QStringList({u"in.csv"_s, u"out.csv"_s}));
    }

    // Two imports started together into one database: one makes the
    // register, the other is told that there is one, and the server holds
    // one import's records, never a mixture. Tried a few times, since the
    // two may or may not overlap.
    void racingImportsMakeOneRegister()
    {
        QTemporaryDir dir;
        constexpr int Count = 3000;
        QVERIFY(WriteAll(dir.filePath(u"a.csv"_s), Customers("A", Count)));
        QVERIFY(WriteAll(dir.filePath(u"b.csv"_s), Customers("B", Count)));
        for (int round = 0; round < 5; ++round) {
            ServerDatabase db;
            QProcess first, second;
            for (QProcess *process : {&first, &second})
                SetUpAdmin(*process, dir.path());
            first.start(QStringLiteral(VORBANY_ADMIN), {u"import"_s, u"a.csv"_s, db.uri});
            second.start(QStringLiteral(VORBANY_ADMIN), {u"import"_s, u"b.csv"_s, db.uri});
            QStringList winners;
            for (QProcess *process : {&first, &second}) {
                QVERIFY(process->waitForFinished(60000));
                QCOMPARE(process->exitStatus(), QProcess::NormalExit);
                const QByteArray err = process->readAllStandardError();
                if (process->exitCode() == 0) {
                    QCOMPARE(err, QByteArray());
                    winners << (process == &first ? u"A"_s : u"B"_s);
                } else {
                    QCOMPARE(process->exitCode(), 1);
                    QVERIFY2(IsOneErrorLine(err) && err.contains(" already holds a register; not overwriting it"),
                             err.constData());
                }
            }
            QCOMPARE(winners.size(), 1);
            const QStringList names = db.names();
            QCOMPARE(names.size(), Count);
            QCOMPARE(names.filter(QRegularExpression(u"^"_s + winners[0] + u"[0-9]+$"_s)).size(), Count);
        }
    }

    void passwordNeverShown()
    {
        QTemporaryDir dir;
        QString uri = Server();
        uri.replace(u"/vorbany?"_s, u"/nikde?"_s).replace(u"postgres@"_s, u"postgres:Tajne-heslo@"_s);
        QVERIFY(uri.contains(u"Tajne-heslo"_s));
        for (const QStringList &args : {QStringList{u"export"_s, uri, u"out.csv"_s}, QStringList{u"due"_s, uri},
                                        QStringList{u"create"_s, uri}, QStringList{u"remind"_s, u"--dry-run"_s, uri}}) {
            const Outcome outcome = RunAdmin(dir.path(), args);
            QCOMPARE(outcome.exitCode, 1);
            // A password in the URI is pointed out first, once.
            const QByteArray warning = "vorbany-admin: warning: the register's URI holds a password, which every "
                                       "user of this machine can read in the process list; keep it in ~/.pgpass "
                                       "instead\n";
            QVERIFY2(outcome.err.startsWith(warning), outcome.err.constData());
            QVERIFY(IsOneErrorLine(outcome.err.mid(warning.size())));
            QVERIFY2(outcome.err.contains("database \"nikde\" does not exist"), outcome.err.constData());
            QVERIFY2(!outcome.err.contains("Tajne-heslo"), outcome.err.constData());
        }
        QCOMPARE(Entries(dir.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestAdminServer)
#include "tst_admin_server.moc"
