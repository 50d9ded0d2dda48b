#pragma once

#include "Connection.h"
#include "DateText.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "PgEngine.h"
#include "SqliteEngine.h"
#include "Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <memory>

// The server the tests run against, when they do: a postgresql:// URI.
inline QString TestServer()
{
    return qEnvironmentVariable("VORBANY_TEST_SERVER");
}

// A register file in a fresh temporary directory, which is also the current
// directory, so "Vorbany.mdb" resolves to it as in the program. With a test
// server, the register is on the server instead, in a schema of its own
// that the URI's search_path names.
class RegisterFixture
{
public:
    RegisterFixture()
    {
        m_dir.setAutoRemove(true);
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        if (server()) {
            static int serial = 0;
            m_schema = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
            TPgEngine(TestServer(), false).Execute(QStringLiteral("CREATE SCHEMA ") + m_schema);
            m_uri = TestServer() + (TestServer().contains(u'?') ? u'&' : u'?')
                + QStringLiteral("options=-csearch_path%3D") + m_schema;
        }
    }
    ~RegisterFixture()
    {
        table.reset();
        connection.reset();
        QDir::setCurrent(m_previous);
        if (!m_schema.isEmpty()) {
            try {
                TPgEngine(TestServer(), false).Execute(QStringLiteral("DROP SCHEMA ") + m_schema + QStringLiteral(" CASCADE"));
            } catch (const Exception &) {
            }
        }
    }

    static bool server() { return !TestServer().isEmpty(); }
    QString path() const { return m_dir.filePath(QStringLiteral("Vorbany.mdb")); }
    QString dir() const { return m_dir.path(); }
    // What the connection's "Data Source" names.
    QString dataSource() const { return server() ? m_uri : QStringLiteral("Vorbany.mdb"); }
    QString schema() const { return m_schema; }

    // A connection of another program to the same register.
    std::unique_ptr<TEngine> other() const
    {
        if (server())
            return std::make_unique<TPgEngine>(m_uri, false);
        return TSqliteEngine::CreateFile(path());
    }
    // Runs statements as another program would.
    void exec(const QStringList &statements) const
    {
        const auto engine = other();
        for (const QString &sql : statements) {
            try {
                engine->Execute(sql);
            } catch (const Exception &e) {
                QFAIL(qPrintable(sql + QStringLiteral(" -> ") + e.Message()));
            }
        }
    }
    // The first column of the result as text; no value is a null QString.
    QStringList column(const QString &sql) const
    {
        QStringList values;
        const auto engine = other();
        const auto select = engine->Prepare(sql);
        while (select->Step())
            values << select->Value(0).value_or(QString());
        return values;
    }
    QVariant scalar(const QString &sql) const
    {
        try {
            const QStringList values = column(sql);
            return values.isEmpty() || values[0].isNull() ? QVariant() : QVariant(values[0]);
        } catch (const Exception &) {
            return {};
        }
    }

    // The statement that makes the register table on this engine.
    QString registerTableSql() const { return other()->RegisterTableSql(); }
    void createRegister(const QStringList &more = {})
    {
        exec(QStringList{registerTableSql()} + more);
    }
    // Inserts customers by name (a null QString stores NULL).
    void addNames(const QStringList &names)
    {
        QStringList sql;
        for (const QString &n : names) {
            sql << (n.isNull() ? QStringLiteral("INSERT INTO \"Vorbany\" DEFAULT VALUES")
                               : QStringLiteral("INSERT INTO \"Vorbany\" (\"Příjmení a jméno:\", \"Adresa:\") "
                                                "VALUES ('%1', '')").arg(n));
        }
        exec(sql);
    }

    // The program's components, named as in the main window.
    void open(int busyTimeoutMs = 3000)
    {
        table.reset();
        connection = std::make_unique<TADOConnection>();
        connection->setObjectName(QStringLiteral("ADOConnection1"));
        connection->BusyTimeoutMs = busyTimeoutMs;
        if (server())
            connection->ConnectionString.replace(QStringLiteral("Data Source=Vorbany.mdb"),
                                                 QStringLiteral("Data Source=\"") + m_uri + u'"');
        table = std::make_unique<TADOTable>();
        table->setObjectName(QStringLiteral("ADOTable1"));
        table->SetConnection(connection.get());
        connection->Open();
        table->Open();
    }

    QStringList walkNames() const
    {
        QStringList names;
        table->First();
        while (!table->Eof()) {
            names << table->FieldByName(QStringLiteral("Příjmení a jméno:"))->AsString();
            table->Next();
        }
        return names;
    }

    std::unique_ptr<TADOConnection> connection;
    std::unique_ptr<TADOTable> table;

private:
    QTemporaryDir m_dir;
    QString m_previous;
    QString m_schema;
    QString m_uri;
};

// A text as an SQL literal for fixture statements; a null QString is NULL.
inline QString SqlText(const QString &text)
{
    return text.isNull() ? QStringLiteral("NULL")
                         : QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

inline TFormatSettings czechSettings()
{
    return {QStringLiteral("%-d.%-m.%Y"), QStringLiteral("%H:%M:%S"), {}, {}};
}
