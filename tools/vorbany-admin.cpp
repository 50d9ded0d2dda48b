// vorbany-admin: looks after register files from the command line, for
// setting up a new machine, demos and benchmarks.

#include "DateText.h"
#include "DemoData.h"
#include "Errors.h"
#include "FieldDefs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;
constexpr qint64 MaxDemoCustomers = 100'000'000;

const char Usage[] = R"(Usage: vorbany-admin COMMAND [OPTIONS] FILE

Looks after Vorbany register files. The program itself opens "Vorbany.mdb" in
the current directory; despite the name it is an SQLite 3 database, which the
sqlite3 shell can read too.

Commands:
  create FILE            Make a new, empty register in FILE.
  create --demo N FILE   The same, filled with N made-up customers whose
                         inspections spread over the last 14 months. The same
                         N on the same day gives the same file.

create never overwrites anything: it fails if FILE already exists, and leaves
no half-made file behind when it fails.

Options:
  -h, --help             Show this help.
)";

// Thrown to end the program with one line on stderr.
struct Failure
{
    int exitCode;
    QString message;
};

Failure UsageError(const QString &message)
{
    return {ExitUsage, message + u" (see vorbany-admin --help)"_s};
}

// The register file through the QSQLITE driver. Statements go straight to
// the driver's SQLite handle: QSqlQuery leaves some engine errors without a
// message, and its per-value bookkeeping would more than double the time
// for a million rows.
class Database
{
public:
    explicit Database(const QString &path)
    {
        m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, Name);
        m_db.setDatabaseName(path);
        if (!m_db.open()) {
            const QSqlError error = m_db.lastError();
            throw Failure{ExitFailure, error.databaseText().isEmpty() ? error.text() : error.databaseText()};
        }
        const QVariant handle = m_db.driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_handle = *static_cast<sqlite3 *const *>(handle.constData());
        if (!m_handle)
            throw Failure{ExitFailure, u"the database driver gave no SQLite handle"_s};
    }
    ~Database()
    {
        m_db.close(); // rolls back anything not committed
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(Name);
    }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *Handle() const { return m_handle; }

    void Execute(const QString &sql)
    {
        if (sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(m_handle);
    }

    [[noreturn]] static void Fail(sqlite3 *handle)
    {
        throw Failure{ExitFailure, QString::fromUtf8(sqlite3_errmsg(handle))};
    }

private:
    static constexpr QLatin1StringView Name{"vorbany-admin"};
    QSqlDatabase m_db;
    sqlite3 *m_handle = nullptr;
};

// One prepared statement, run again and again with new values.
class Statement
{
public:
    Statement(sqlite3 *handle, const QString &sql) : m_handle(handle)
    {
        if (sqlite3_prepare_v2(m_handle, sql.toUtf8().constData(), -1, &m_stmt, nullptr) != SQLITE_OK)
            Database::Fail(m_handle);
        m_values.resize(sqlite3_bind_parameter_count(m_stmt));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // A null string goes in as NULL: fields nobody filled in stay empty.
    void Bind(int index, const QString &value)
    {
        int rc;
        if (value.isNull()) {
            rc = sqlite3_bind_null(m_stmt, index + 1);
        } else {
            QByteArray &utf8 = m_values[index]; // kept until the row is written
            utf8 = value.toUtf8();
            rc = sqlite3_bind_text(m_stmt, index + 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        }
        if (rc != SQLITE_OK)
            Database::Fail(m_handle);
    }

    void Execute()
    {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            Database::Fail(m_handle);
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3 *m_handle;
    sqlite3_stmt *m_stmt = nullptr;
    std::vector<QByteArray> m_values;
};

// Makes the register table and the demo customers in one transaction, so the
// file holds all of it or nothing.
void FillRegister(const QString &path, qint64 customers)
{
    Database db(path);
    db.Execute(u"BEGIN"_s);
    db.Execute(CreateRegisterTableSql());

    if (customers > 0) {
        QStringList columns, marks;
        for (const DemoColumn &column : DemoColumns) {
            columns << QuoteIdentifier(column.field);
            marks << u"?"_s;
        }
        Statement insert(db.Handle(), u"INSERT INTO "_s + QuoteIdentifier(RegisterTableName) + u" ("_s
                                          + columns.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s) + u')');
        DemoCustomers demo(customers, Date());
        while (!demo.AtEnd()) {
            const DemoCustomer customer = demo.Next();
            for (int i = 0; i < int(DemoColumns.size()); ++i)
                insert.Bind(i, customer.*DemoColumns[i].value);
            insert.Execute();
        }
    }
    db.Execute(u"COMMIT"_s);
}

void CreateRegister(const QString &path, qint64 customers)
{
    if (!QSqlDatabase::isDriverAvailable(u"QSQLITE"_s))
        throw Failure{ExitFailure, u"the Qt SQLite driver (QSQLITE) is not installed; on Debian it is libqt6sql6-sqlite"_s};

    // Claim the name before anything else: NewOnly fails when anything is
    // already there, so a file that turns up meanwhile is never clobbered.
    // SQLite takes the empty file as an empty database.
    QFile file(path);
    if (!file.open(QIODevice::NewOnly)) {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            throw Failure{ExitFailure, path + u" already exists; not overwriting it"_s};
        throw Failure{ExitFailure, u"cannot create "_s + path + u": "_s + file.errorString()};
    }
    file.close();

    try {
        FillRegister(path, customers);
    } catch (Failure &failure) {
        QFile::remove(path);
        failure.message = u"cannot make the register "_s + path + u": "_s + failure.message;
        throw;
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

qint64 ParseCount(const QString &text)
{
    static const QRegularExpression digits(u"^[0-9]{1,10}$"_s);
    const qint64 n = digits.match(text).hasMatch() ? text.toLongLong() : 0;
    if (n < 1 || n > MaxDemoCustomers)
        throw UsageError(u"--demo needs a whole number from 1 to "_s + QString::number(MaxDemoCustomers)
                         + u", not '"_s + text + u"'"_s);
    return n;
}

int Create(const QStringList &args)
{
    QStringList files;
    qint64 customers = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--demo"_s) {
            if (customers > 0)
                throw UsageError(u"--demo given twice"_s);
            if (++i == args.size())
                throw UsageError(u"--demo needs a number of customers"_s);
            customers = ParseCount(args[i]);
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            throw UsageError(u"unknown option '"_s + arg + u"'"_s);
        } else {
            files << arg;
        }
    }
    if (files.isEmpty())
        throw UsageError(u"create needs the FILE to make"_s);
    if (files.size() > 1)
        throw UsageError(u"unexpected argument '"_s + files[1] + u"'"_s);

    CreateRegister(files[0], customers);

    const QString what = customers == 0 ? u", an empty register"_s
                         : customers == 1 ? u" with 1 customer"_s
                                          : u" with "_s + QString::number(customers) + u" customers"_s;
    std::printf("Created %s%s.\n", qUtf8Printable(files[0]), qUtf8Printable(what));
    return 0;
}

int Run(const QStringList &args)
{
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (args.isEmpty())
        throw UsageError(u"no command given"_s);
    if (args[0] == u"create"_s)
        return Create(args.mid(1));
    throw UsageError(u"unknown command '"_s + args[0] + u"'"_s);
}

void PrintError(QString message)
{
    message.replace(QRegularExpression(u"\\s*[\\r\\n]+\\s*"_s), u" "_s);
    std::fprintf(stderr, "vorbany-admin: %s\n", qUtf8Printable(message.trimmed()));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv); // also takes LC_TIME for the date texts
    try {
        return Run(QCoreApplication::arguments().mid(1));
    } catch (const Failure &failure) {
        PrintError(failure.message);
        return failure.exitCode;
    } catch (const Exception &e) {
        PrintError(e.Message());
        return ExitFailure;
    } catch (const std::exception &e) {
        PrintError(QString::fromLocal8Bit(e.what()));
        return ExitFailure;
    }
}
