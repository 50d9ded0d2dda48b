// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for the tests that run the built vorbany-admin as a user would
// and look at what it leaves.

#include "FieldDefs.h"
#include "RecordSql.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>

// The tool and the tests must agree on how dates are written.
inline constexpr char AdminLocale[] = "C.UTF-8";

struct Outcome
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The tool's process set up to run in `dir`, so relative file names land
// there; `env` adds to or overrides the environment.
inline void SetUpAdmin(QProcess &process, const QString &dir, const QMap<QString, QString> &env = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(AdminLocale));
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir);
}

// What the started process said and how it ended.
inline Outcome OutcomeOf(QProcess &process)
{
    Outcome outcome;
    // A tool that hangs (on a FIFO, say) fails the test instead of stopping it.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(-1);
        outcome.err = "no end within a minute";
        return outcome;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        outcome.err = process.errorString().toUtf8();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

inline Outcome RunAdmin(const QString &dir, const QStringList &args, const QMap<QString, QString> &env = {})
{
    QProcess process;
    SetUpAdmin(process, dir, env);
    process.start(QStringLiteral(VORBANY_ADMIN), args);
    return OutcomeOf(process);
}

// Runs the tool in `dir` with files limited to `blocks` of 512 bytes; a
// write past the limit fails with EFBIG instead of raising SIGXFSZ.
inline Outcome RunAdminLimited(const QString &dir, const QStringList &args, int blocks)
{
    QProcess process;
    SetUpAdmin(process, dir);
    const QString script = QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(blocks);
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), script, QStringLiteral(VORBANY_ADMIN)} + args);
    return OutcomeOf(process);
}

// Every complaint is one line naming the tool.
inline bool IsOneErrorLine(const QByteArray &err)
{
    return err.startsWith("vorbany-admin: ") && err.endsWith('\n') && err.count('\n') == 1;
}

inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

inline QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A register file through its own connection, as another program would
// reach it.
class Reader
{
public:
    explicit Reader(const QString &path, bool readOnly = true)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        m_db.setDatabaseName(path);
        if (readOnly)
            m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_db.open();
    }
    ~Reader()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(Name);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Binds `values` in order; a null QVariant binds NULL.
    QList<QVariantList> Rows(const QString &sql, const QVariantList &values = {})
    {
        QList<QVariantList> rows;
        QSqlQuery query(m_db);
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            qWarning() << sql << query.lastError().text();
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            rows << row;
        }
        return rows;
    }

    QVariant Value(const QString &sql)
    {
        const QList<QVariantList> rows = Rows(sql);
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }

    // Every record, every field, in table order.
    QList<QVariantList> Register() { return Rows(QStringLiteral("SELECT * FROM Vorbany ORDER BY rowid")); }

private:
    static constexpr QLatin1StringView Name{"reader"};
    QSqlDatabase m_db;
};

// A register made by the tool, holding `records`: each maps field names to
// values (a null QVariant stores NULL; fields not named stay NULL).
inline bool MakeRegisterWith(const QString &dir, const QString &file, const QList<QVariantMap> &records)
{
    if (RunAdmin(dir, {QStringLiteral("create"), file}).exitCode != 0)
        return false;
    Reader writer(QDir(dir).filePath(file), false);
    for (const QVariantMap &record : records)
        writer.Rows(InsertSql(RegisterTableName, record.keys()), record.values());
    return true;
}
