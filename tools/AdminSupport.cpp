// SPDX-License-Identifier: GPL-3.0-or-later
#include "AdminSupport.h"

#include "Errors.h"
#include "FieldDefs.h"
#include "Files.h"
#include "PgEngine.h"
#include "SqliteEngine.h"

#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

int ExitCodeOf(const Exception &e)
{
    const auto *failure = dynamic_cast<const Failure *>(&e);
    return failure ? failure->ExitCode() : ExitFailure;
}

Failure UsageError(const QString &message)
{
    return {ExitUsage, message + u" (see vorbany-admin --help)"_s};
}

QStringList Operands(const QString &command, const QStringList &args, const QStringList &names)
{
    QStringList operands;
    for (const QString &arg : args) {
        if (arg.startsWith(u'-') && arg.size() > 1)
            throw UsageError(u"unknown option '"_s + arg + u"'"_s);
        operands << arg;
    }
    if (operands.size() < names.size())
        throw UsageError(command + u" needs "_s + names.join(u" and "_s));
    if (operands.size() > names.size())
        throw UsageError(u"unexpected argument '"_s + operands[names.size()] + u"'"_s);
    return operands;
}

bool IsControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
}

QByteArray Flat(const QString &text)
{
    QString flat = text;
    for (QChar &c : flat) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
        else if (IsControl(c))
            c = QChar::ReplacementCharacter;
    }
    return flat.toUtf8();
}

void PrintError(QString message)
{
    static const QRegularExpression lineBreaks(u"\\s*[\\r\\n]+\\s*"_s);
    message.replace(lineBreaks, u" "_s);
    // Texts from a register or a file name must not drive the terminal.
    for (QChar &c : message) {
        if (IsControl(c))
            c = QChar::ReplacementCharacter;
    }
    std::fprintf(stderr, "vorbany-admin: %s\n", qUtf8Printable(message.trimmed()));
}

void Database::Execute(const QString &sql)
{
    try {
        m_engine->Execute(sql);
    } catch (const EOleException &e) {
        throw Failure{ExitFailure, e.Message(), true};
    }
}

Statement::Statement(Database &db, const QString &sql)
{
    try {
        m_statement = db.Engine().Prepare(sql);
    } catch (const EOleException &e) {
        throw Failure{ExitFailure, e.Message(), true};
    }
}

void Statement::Bind(int index, const QString &value)
{
    m_statement->Bind(index + 1, value.isNull() ? std::nullopt : std::optional<QString>(value));
}

void Statement::Bind(int index, const std::optional<QByteArray> &utf8)
{
    m_statement->Bind(index + 1, utf8 ? std::optional<QByteArrayView>(*utf8) : std::nullopt);
}

void Statement::Bind(int index, qint64 value)
{
    m_statement->Bind(index + 1, value);
}

void Statement::Execute()
{
    try {
        m_statement->Run();
        m_statement->Reset();
    } catch (const EOleException &e) {
        m_statement->Reset();
        throw Failure{ExitFailure, e.Message(), true};
    }
}

QString InsertSql(const QList<QStringView> &fields)
{
    QStringList columns, marks;
    for (QStringView field : fields) {
        columns << QuoteIdentifier(field);
        marks << u"?"_s;
    }
    return u"INSERT INTO "_s + QuoteIdentifier(RegisterTableName) + u" ("_s + columns.join(u", "_s) + u") VALUES ("_s
        + marks.join(u", "_s) + u')';
}

namespace {

void MakeServerRegister(const QString &uri, const std::function<void(Database &)> &fill)
{
    const QString shown = DisplayName(uri);
    try {
        Database db(std::make_unique<TPgEngine>(uri, false));
        db.Execute(u"BEGIN"_s);
        // Two imports into one database at once would both find no register
        // and the second fail on the server's catalogue: one at a time per
        // schema, the other is told what it met.
        const QString taken = shown + u" already holds a register; not overwriting it"_s;
        auto first = db.Engine().Prepare(u"SELECT pg_try_advisory_xact_lock(hashtext('vorbany register ' || "
                                         "current_schema()))"_s);
        if (!first->Step() || first->Text(0) != "t")
            throw Failure{ExitFailure, taken + u" (another program is making one there now)"_s};
        first.reset();
        if (db.Engine().TableExists(RegisterTableName.toString()))
            throw Failure{ExitFailure, taken};
        db.Engine().CreateRegisterTable();
        fill(db);
        db.Engine().ContinueIdsAfterLargest();
        db.Execute(u"COMMIT"_s);
    } catch (const EOleException &e) {
        throw Failure{ExitFailure, u"cannot make the register "_s + shown + u": "_s + e.Message()};
    } catch (const Failure &failure) {
        if (failure.FromEngine())
            throw Failure(failure.ExitCode(), u"cannot make the register "_s + shown + u": "_s + failure.Message());
        throw;
    }
}

} // namespace

void MakeRegister(const QString &path, const std::function<void(Database &)> &fill)
{
    // A transaction not committed dies with its connection: nothing is left.
    if (IsServerRegister(path)) {
        MakeServerRegister(path, fill);
        return;
    }

    RequireNothingAt(path); // an empty name is wrong usage, not a failure
    // SQLite takes the empty temporary file as an empty database.
    Fs::NewFile file(path);
    try {
        {
            Database db(TSqliteEngine::CreateFile(file.TemporaryPath()));
            // The journal kept in memory leaves no second file to clean up
            // after a signal; a half-made file is thrown away, not rolled back.
            db.Execute(u"PRAGMA journal_mode = MEMORY"_s);
            db.Execute(u"BEGIN"_s);
            db.Engine().CreateRegisterTable();
            fill(db);
            db.Execute(u"COMMIT"_s);
        }
        file.Commit();
    } catch (const Failure &failure) {
        if (failure.FromEngine())
            throw Failure(failure.ExitCode(), u"cannot make the register "_s + path + u": "_s + failure.Message());
        throw;
    }
}

RegisterReader::RegisterReader(const QString &path)
{
    if (!IsServerRegister(path))
        RequireRegularOrMissing(path, u"a register file"_s);
    m_connection.setObjectName(u"ADOConnection1"_s);
    m_table.setObjectName(u"ADOTable1"_s);
    m_connection.ConnectionString = TADOConnection::ConnectionStringFor(path);
    if (m_connection.DataSource() != path)
        throw Failure{ExitFailure, u"cannot name "_s + DisplayName(path) + u" in the connection string"_s};
    m_connection.Mode = cmRead;
    m_table.SetConnection(&m_connection);
    try {
        m_table.Open();
    } catch (const Exception &e) {
        throw Failure{ExitFailure, u"cannot read the register "_s + DisplayName(path) + u": "_s + e.Message()};
    }
}
