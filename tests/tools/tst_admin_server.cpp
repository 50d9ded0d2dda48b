// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin on a register on a PostgreSQL server: made, moved there and
// read back exactly as from a file.

#include "AdminTest.h"
#include "Connection.h"
#include "Errors.h"
#include "PgEngine.h"
#include "SmtpServer.h"
#include "Table.h"

#include <QCoreApplication>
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
    QStringList ids() const
    {
        TPgEngine engine(uri, true);
        const auto select = engine.Prepare(u"SELECT \"ID\" FROM \"Vorbany\" ORDER BY \"ID\""_s);
        QStringList ids;
        while (select->Step())
            ids << select->Value(0).value_or(QString());
        return ids;
    }

    QString uri;

private:
    QString m_schema;
};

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
            writer.Rows(u"UPDATE Vorbany SET \"Poznámka:\" = '' WHERE ID = 2"_s);
            writer.Rows(
                u"UPDATE Vorbany SET \"Poznámka:\" = 'řádek \"1\"' || char(13, 10) || 'řádek 2' WHERE ID = 3"_s);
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
        table.FieldByName(u"Příjmení a jméno:"_s)->SetAsString(u"D"_s);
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
