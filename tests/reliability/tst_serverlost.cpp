// SPDX-License-Identifier: GPL-3.0-or-later
#include "Connection.h"
#include "Errors.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "PgEngine.h"
#include "Table.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Field name as a QString for FieldByName; the SQL texts reach the same field through their {Name}
// placeholder.
const QString Name = RegisterField::Name.toString();

// Gives the message of an Exception thrown by f, or an empty string when f returns normally, so a
// post that wrongly succeeds fails the startsWith checks. Exceptions of other types pass through.
template <typename F> QString errorOf(F &&f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return {};
}

} // namespace

// The register's server stops, as an administrator or a power cut would
// stop it, while the program has a record pending: the post fails with a
// clear message, the record stays pending, nothing of it is stored, and
// once the server is back the same post goes through, once.
class TestServerLost : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir{u"/tmp/vorbany-lost-XXXXXX"_s};
    QString m_cluster;
    // Set by "start" alone and kept over "halt" and "resume", so the server has to come back at
    // the same address. Empty means there is nothing for cleanupTestCase to stop.
    QString m_uri;

    bool cluster(const QString &command)
    {
        QProcess script;
        script.start(QStringLiteral(PG_CLUSTER), {command, m_cluster});
        script.waitForFinished(120000);
        // Taken before the exit code is looked at: a start that printed its address and then
        // failed still gets its "stop".
        if (command == u"start"_s)
            m_uri = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
        const QByteArray errors = script.readAllStandardError();
        if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
            qWarning("pg-cluster %s: %s", qPrintable(command), errors.constData());
            return false;
        }
        return true;
    }
    // Reads through a connection of its own, so it sees what the server has stored and not what
    // the table holds pending. Ordering by ID puts a new record last; a NULL name reads as empty.
    QStringList storedNames()
    {
        TPgEngine engine(m_uri, true);
        const auto select = engine.Prepare(Sql(u"SELECT {Name} FROM \"Vorbany\" ORDER BY \"ID\""));
        QStringList names;
        while (select->Step())
            names << select->Value(0).value_or(QString());
        return names;
    }

private slots:
    void initTestCase()
    {
        // The server runs as another user when this runs as root.
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ReadOther);
        m_cluster = m_dir.filePath(u"pg"_s);
        // A skip here skips the tests of the whole class.
        if (!cluster(u"start"_s))
            QSKIP("no PostgreSQL server could be started here");
        TPgEngine engine(m_uri, false);
        engine.CreateRegisterTable();
        engine.Execute(Sql(u"INSERT INTO \"Vorbany\" ({Name}) VALUES ('A')"));
    }
    void cleanupTestCase()
    {
        if (!m_uri.isEmpty())
            cluster(u"stop"_s);
    }

    void postWhileTheServerIsAway_data()
    {
        QTest::addColumn<bool>("append");
        // The rows share one register: the first turns A into A, Nový; the second then changes
        // that A, leaving Nový, Nový.
        QTest::newRow("new record") << true;
        QTest::newRow("changed record") << false;
    }
    void postWhileTheServerIsAway()
    {
        QFETCH(bool, append);
        TADOConnection connection;
        connection.ConnectionString = TADOConnection::ConnectionStringFor(m_uri);
        TADOTable table;
        table.setObjectName(u"ADOTable1"_s);
        table.SetConnection(&connection);
        table.Open();
        const QStringList before = storedNames();
        if (append)
            table.Append();
        else
            table.Edit();
        table.FieldByName(Name)->SetAsString(u"Nový"_s);

        QVERIFY(cluster(u"halt"_s));
        const QString lost = errorOf([&] { table.Post(); });
        QVERIFY2(lost.startsWith(u"The connection to the register's server was lost: "_s), qPrintable(lost));
        QCOMPARE(table.State(), append ? dsInsert : dsEdit);
        QCOMPARE(table.FieldByName(Name)->AsString(), u"Nový"_s);
        // Still away: every retry says so, and the record stays pending.
        const QString again = errorOf([&] { table.First(); });
        qInfo("%s\n%s", qPrintable(lost), qPrintable(again));
        // First would leave the pending record; it has to fail like the post, without dropping the
        // edit.
        QVERIFY2(again.startsWith(u"The connection to the register's server was lost: "_s), qPrintable(again));
        QCOMPARE(table.State(), append ? dsInsert : dsEdit);

        QVERIFY(cluster(u"resume"_s));
        QCOMPARE(storedNames(), before); // nothing half-written
        // The same table object posts again, without being reopened or given the value anew.
        table.Post();
        QCOMPARE(table.State(), dsBrowse);
        QStringList after = before;
        if (append)
            after << u"Nový"_s;
        else
            after[0] = u"Nový"_s;
        // Comparing the whole list also catches a post stored twice.
        QCOMPARE(storedNames(), after);
    }
};

QTEST_GUILESS_MAIN(TestServerLost)
#include "tst_serverlost.moc"
