#include "AdminSupport.h"

#include "Errors.h"
#include "Files.h"
#include "FieldDefs.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr QLatin1StringView ConnectionName{"vorbany-admin"};

} // namespace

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

Database::Database(const QString &path)
{
    if (!QSqlDatabase::isDriverAvailable(u"QSQLITE"_s))
        throw Failure{ExitFailure, u"the Qt SQLite driver (QSQLITE) is not installed; on Debian it is libqt6sql6-sqlite"_s};
    m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, ConnectionName);
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        throw Failure{ExitFailure, error.databaseText().isEmpty() ? error.text() : error.databaseText(), true};
    }
    const QVariant handle = m_db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3 *const *>(handle.constData());
    if (!m_handle)
        throw Failure{ExitFailure, u"the database driver gave no SQLite handle"_s, true};
}

Database::~Database()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(ConnectionName);
}

void Database::Execute(const QString &sql)
{
    if (sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(m_handle);
}

void Database::Fail(sqlite3 *handle)
{
    throw Failure{ExitFailure, QString::fromUtf8(sqlite3_errmsg(handle)), true};
}

Statement::Statement(sqlite3 *handle, const QString &sql)
    : m_handle(handle)
{
    if (sqlite3_prepare_v2(m_handle, sql.toUtf8().constData(), -1, &m_stmt, nullptr) != SQLITE_OK)
        Database::Fail(m_handle);
    m_values.resize(sqlite3_bind_parameter_count(m_stmt));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::Bind(int index, const QString &value)
{
    Bind(index, value.isNull() ? std::nullopt : std::optional<QByteArray>(value.toUtf8()));
}

void Statement::Bind(int index, const std::optional<QByteArray> &utf8)
{
    int rc;
    if (!utf8) {
        rc = sqlite3_bind_null(m_stmt, index + 1);
    } else {
        m_values[index] = *utf8;
        // constData() is never null, so an empty text goes in as '' and not as NULL.
        rc = sqlite3_bind_text(m_stmt, index + 1, m_values[index].constData(), int(m_values[index].size()),
                               SQLITE_STATIC);
    }
    if (rc != SQLITE_OK)
        Database::Fail(m_handle);
}

void Statement::Bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index + 1, value) != SQLITE_OK)
        Database::Fail(m_handle);
}

void Statement::Execute()
{
    if (sqlite3_step(m_stmt) != SQLITE_DONE)
        Database::Fail(m_handle);
    sqlite3_reset(m_stmt);
}

QString InsertSql(const QList<QStringView> &fields)
{
    QStringList columns, marks;
    for (QStringView field : fields) {
        columns << QuoteIdentifier(field);
        marks << u"?"_s;
    }
    return u"INSERT INTO "_s + QuoteIdentifier(RegisterTableName) + u" ("_s + columns.join(u", "_s)
        + u") VALUES ("_s + marks.join(u", "_s) + u')';
}

void MakeRegister(const QString &path, const std::function<void(Database &)> &fill)
{
    // SQLite takes the empty temporary file as an empty database.
    NewFile file(path);
    try {
        {
            Database db(file.TemporaryPath());
            // The journal kept in memory leaves no second file to clean up
            // after a signal; a half-made file is thrown away, not rolled back.
            db.Execute(u"PRAGMA journal_mode = MEMORY"_s);
            db.Execute(u"BEGIN"_s);
            db.Execute(CreateRegisterTableSql());
            fill(db);
            db.Execute(u"COMMIT"_s);
        }
        file.Commit();
    } catch (Failure &failure) {
        if (failure.fromEngine)
            failure.message = u"cannot make the register "_s + path + u": "_s + failure.message;
        throw;
    }
}

RegisterReader::RegisterReader(const QString &path)
{
    RequireRegularOrMissing(path, u"a register file"_s);
    m_connection.setObjectName(u"ADOConnection1"_s);
    m_table.setObjectName(u"ADOTable1"_s);
    QString quoted = path;
    quoted.replace(u'"', u"\"\""_s);
    m_connection.ConnectionString.replace(u"Data Source=Vorbany.mdb"_s, u"Data Source=\""_s + quoted + u'"');
    if (m_connection.DataSource() != path)
        throw Failure{ExitFailure, u"cannot name "_s + path + u" in the connection string"_s};
    m_connection.Mode = cmRead;
    m_table.SetConnection(&m_connection);
    try {
        m_table.Open();
    } catch (const Exception &e) {
        throw Failure{ExitFailure, u"cannot read the register "_s + path + u": "_s + e.Message()};
    }
}
