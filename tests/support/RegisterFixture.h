// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Connection.h"
#include "DateText.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "PgEngine.h"
#include "RecordSql.h"
#include "SqliteEngine.h"
#include "Table.h"
#include "TestSupport.h"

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
                TPgEngine(TestServer(), false)
                    .Execute(QStringLiteral("DROP SCHEMA ") + m_schema + QStringLiteral(" CASCADE"));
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
    void createRegister(const QStringList &more = {}) { exec(QStringList{registerTableSql()} + more); }
    // Stores records as another program would, in table order: each
    // record's texts fill `fields` in order, every value bound, never pasted
    // into the statement; a null QString stores no value.
    void addRecords(const QList<QStringView> &fields, const QList<QStringList> &records) const
    {
        QStringList columns;
        for (QStringView field : fields)
            columns << field.toString();
        const QString sql = InsertSql(RegisterTableName, columns);
        try {
            const auto engine = other();
            const auto insert = engine->Prepare(sql);
            for (const QStringList &record : records) {
                QCOMPARE(record.size(), fields.size());
                for (int i = 0; i < record.size(); ++i)
                    insert->Bind(i + 1, record[i].isNull() ? std::nullopt : std::optional<QString>(record[i]));
                insert->Run();
                insert->Reset();
            }
        } catch (const Exception &e) {
            QFAIL(qPrintable(sql + QStringLiteral(" -> ") + e.Message()));
        }
    }
    // Customers by name, each with the empty text as address (a null
    // QString stores a record without any value).
    void addNames(const QStringList &names) const
    {
        QList<QStringList> records;
        for (const QString &n : names)
            records << QStringList{n, n.isNull() ? QString() : QStringLiteral("")};
        addRecords({RegisterField::Name, RegisterField::Address}, records);
    }

    // The program's components, named as in the main window.
    void open(int busyTimeoutMs = 3000)
    {
        table.reset();
        connection = std::make_unique<TADOConnection>();
        connection->setObjectName(QStringLiteral("ADOConnection1"));
        connection->BusyTimeoutMs = busyTimeoutMs;
        if (server())
            connection->ConnectionString = TADOConnection::ConnectionStringFor(m_uri);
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
            names << table->FieldByName(RegisterField::Name)->AsString();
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

// Every kind of change is refused as on a read-only register.
inline void checkRefusesChanges(TADOTable &table)
{
    const QString readOnly = QStringLiteral("ADOTable1: Cannot modify a read-only dataset");
    QCOMPARE(errorOf([&] { table.Append(); }), readOnly);
    QCOMPARE(errorOf([&] { table.Insert(); }), readOnly);
    QCOMPARE(errorOf([&] { table.Edit(); }), readOnly);
    QCOMPARE(errorOf([&] { table.Delete(); }), readOnly);
}
