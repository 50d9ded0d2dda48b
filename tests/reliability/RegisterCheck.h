// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldDefs.h"
#include "MarkedRecords.h"

#include "Errors.h"
#include "PgEngine.h"
#include "RegisterName.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <utility>

// What a register file holds, read straight through the engine (read-write,
// so that a transaction a killed writer left behind is rolled back first,
// as the program's next start would).
struct RegisterContents
{
    QString error;     // empty when the file could be read
    QString integrity; // PRAGMA integrity_check, "ok" when sound
    struct Record
    {
        qint64 id = 0;
        QStringList texts; // RegisterFields[1..12]; a null QString for no value
    };
    QList<Record> records;
};

// A register on the test server, read through the store's statements.
inline RegisterContents readServerRegister(const QString &uri)
{
    RegisterContents result;
    try {
        TPgEngine engine(uri, true);
        QStringList columns;
        for (const TFieldDef &def : RegisterFields)
            columns << QuoteIdentifier(def.FieldName);
        const auto select
            = engine.Prepare(QStringLiteral("SELECT %1 FROM \"Vorbany\" ORDER BY \"ID\"").arg(columns.join(u", ")));
        while (select->Step()) {
            RegisterContents::Record record;
            record.id = select->Int64(0);
            for (int i = 1; i < int(RegisterFields.size()); ++i)
                record.texts << select->Value(i).value_or(QString());
            result.records << record;
        }
        result.integrity = QStringLiteral("ok"); // the server keeps its own
    } catch (const Exception &e) {
        result.error = e.Message();
    }
    return result;
}

inline RegisterContents readRegister(const QString &path)
{
    if (IsServerRegister(path))
        return readServerRegister(path);
    RegisterContents result;
    sqlite3 *db = nullptr;
    auto fail = [&] {
        result.error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return result;
    };
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return fail();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        return fail();
    QStringList problems;
    while (sqlite3_step(st) == SQLITE_ROW)
        problems << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    result.integrity = problems.join(u'\n');

    QStringList columns;
    for (const TFieldDef &def : RegisterFields)
        columns << QuoteIdentifier(def.FieldName);
    const QString sql = QStringLiteral("SELECT %1 FROM Vorbany ORDER BY ID").arg(columns.join(u", "));
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        return fail();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        RegisterContents::Record record;
        record.id = sqlite3_column_int64(st, 0);
        for (int i = 1; i < int(RegisterFields.size()); ++i) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            record.texts << (text ? QString::fromUtf8(text, sqlite3_column_bytes(st, i)) : QString());
        }
        result.records << record;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return fail();
    sqlite3_close(db);
    return result;
}

// Checks that every record is one the writer made, whole, and there once;
// fills each tag's count and each ID's (tag, number). Returns the first
// fault found, or an empty text.
inline QString checkMarked(const RegisterContents &contents, QHash<QString, int> *countByTag,
                           QHash<qint64, std::pair<QString, int>> *markById)
{
    QSet<std::pair<QString, int>> seen;
    for (const RegisterContents::Record &r : contents.records) {
        QString tag;
        int seq = 0;
        if (!MarkedRecords::parseName(r.texts.value(0), &tag, &seq))
            return QStringLiteral("ID %1 has no writer's mark: %2").arg(r.id).arg(r.texts.value(0));
        if (r.texts != MarkedRecords::values(tag, seq))
            return QStringLiteral("ID %1 (%2 %3) is not whole: %4").arg(r.id).arg(tag).arg(seq).arg(r.texts.join(u'|'));
        if (seen.contains({tag, seq}))
            return QStringLiteral("%1 %2 is stored twice (again as ID %3)").arg(tag).arg(seq).arg(r.id);
        seen.insert({tag, seq});
        ++(*countByTag)[tag];
        markById->insert(r.id, {tag, seq});
    }
    // Each writer stores its records in order: numbers 0..n-1, no gaps.
    for (const auto &[tag, seq] : std::as_const(seen)) {
        if (seq >= countByTag->value(tag))
            return QStringLiteral("%1 has %2 records but one numbered %3")
                .arg(tag)
                .arg(countByTag->value(tag))
                .arg(seq);
    }
    return {};
}

struct WriterOutput
{
    bool ready = false;
    QList<qint64> ids; // in the order the writer printed them
    QString rest;      // anything else it printed
};

inline WriterOutput parseWriterOutput(const QByteArray &stdoutText)
{
    WriterOutput out;
    const QList<QByteArray> lines = stdoutText.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // The last piece may be a line cut off by the kill.
        if (i == lines.size() - 1)
            break;
        bool ok = false;
        const qint64 id = line.toLongLong(&ok);
        if (line == "ready" && !out.ready)
            out.ready = true;
        else if (ok && out.ready)
            out.ids << id;
        else
            out.rest += QString::fromUtf8(line) + u'\n';
    }
    return out;
}

// Every ID the writer printed is in the file, in the order it numbered
// its records.
inline QString checkPrinted(const QString &tag, const QList<qint64> &ids,
                            const QHash<qint64, std::pair<QString, int>> &markById)
{
    for (qsizetype n = 0; n < ids.size(); ++n) {
        const auto mark = markById.value(ids[n], {QString(), -1});
        if (mark != std::pair<QString, int>(tag, int(n)))
            return QStringLiteral("%1 printed ID %2 for its record %3, but the file has %4 %5 there")
                .arg(tag)
                .arg(ids[n])
                .arg(n)
                .arg(mark.first)
                .arg(mark.second);
    }
    return {};
}

// A new, empty register at `path`.
inline bool createRegister(const QString &path)
{
    if (IsServerRegister(path)) {
        try {
            TPgEngine(path, false).CreateRegisterTable();
            return true;
        } catch (const Exception &) {
            return false;
        }
    }
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        == SQLITE_OK;
    ok = ok && sqlite3_exec(db, CreateRegisterTableSql().toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Where a test's register lives: a file in `dir`, or with VORBANY_TEST_SERVER
// a schema of its own on that server, dropped at the end. Writers find it
// through VORBANY_REGISTER.
class TestRegister
{
public:
    explicit TestRegister(const QString &dir)
    {
        const QString server = qEnvironmentVariable("VORBANY_TEST_SERVER");
        if (server.isEmpty()) {
            m_name = dir + QStringLiteral("/Vorbany.mdb");
            return;
        }
        static int serial = 0;
        m_schema = QStringLiteral("r%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        TPgEngine(server, false).Execute(QStringLiteral("CREATE SCHEMA ") + m_schema);
        m_name = server + (server.contains(u'?') ? u'&' : u'?') + QStringLiteral("options=-csearch_path%3D") + m_schema;
    }
    ~TestRegister()
    {
        if (m_schema.isEmpty())
            return;
        try {
            TPgEngine(qEnvironmentVariable("VORBANY_TEST_SERVER"), false)
                .Execute(QStringLiteral("DROP SCHEMA ") + m_schema + QStringLiteral(" CASCADE"));
        } catch (const Exception &) {
        }
    }
    QString name() const { return m_name; }
    // On a server each writer's connection carries the writer's tag.
    QProcessEnvironment writerEnvironment(const QString &tag = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORBANY_REGISTER"),
                   m_schema.isEmpty() || tag.isEmpty() ? m_name : m_name + QStringLiteral("&application_name=") + tag);
        return env;
    }
    // A killed writer's statement already on its way still runs on the
    // server: waits until the server has let go of the writer's connection.
    bool waitForWriterGone(const QString &tag) const
    {
        if (m_schema.isEmpty())
            return true;
        TPgEngine engine(qEnvironmentVariable("VORBANY_TEST_SERVER"), true);
        const auto count
            = engine.Prepare(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = ?"));
        for (int attempt = 0; attempt < 1000; ++attempt) {
            count->Bind(1, std::optional<QString>(tag));
            if (count->Step() && count->Int64(0) == 0)
                return true;
            count->Reset();
            QThread::msleep(10);
        }
        return false;
    }

private:
    QString m_name;
    QString m_schema;
};
