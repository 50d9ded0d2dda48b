#pragma once

#include "Connection.h"
#include "DateText.h"
#include "FieldDefs.h"
#include "Table.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <memory>

// A register file in a fresh temporary directory, which is also the current
// directory, so "Vorbany.mdb" resolves to it as in the program.
class RegisterFixture
{
public:
    RegisterFixture()
    {
        m_dir.setAutoRemove(true);
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    ~RegisterFixture()
    {
        table.reset();
        connection.reset();
        QDir::setCurrent(m_previous);
    }

    QString path() const { return m_dir.filePath(QStringLiteral("Vorbany.mdb")); }
    QString dir() const { return m_dir.path(); }

    // Runs statements on a separate connection, as another program would.
    void exec(const QStringList &statements) const
    {
        const QString name = QStringLiteral("fixture");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path());
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            for (const QString &sql : statements)
                QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(" -> ") + q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(name);
    }
    QVariant scalar(const QString &sql) const
    {
        const QString name = QStringLiteral("fixture-read");
        QVariant result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path());
            db.open();
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                result = q.value(0);
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    }

    void createRegister(const QStringList &more = {})
    {
        exec(QStringList{CreateRegisterTableSql()} + more);
    }
    // Inserts customers by name (a null QString stores NULL).
    void addNames(const QStringList &names)
    {
        QStringList sql;
        for (const QString &n : names) {
            sql << (n.isNull() ? QStringLiteral("INSERT INTO Vorbany DEFAULT VALUES")
                               : QStringLiteral("INSERT INTO Vorbany (\"Příjmení a jméno:\", \"Adresa:\") "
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
