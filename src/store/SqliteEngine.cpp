// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqliteEngine.h"

#include "Errors.h"
#include "FieldDefs.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void failOn(sqlite3 *db)
{
    throw EOleException(QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
}

class SqliteStatement : public TStatement
{
public:
    SqliteStatement(sqlite3 *db, const QString &sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_stmt, nullptr) != SQLITE_OK)
            failOn(m_db);
    }
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    using TStatement::Bind;

    void Bind(int index, const std::optional<QByteArrayView> &utf8) override
    {
        int rc;
        // data() of an empty view may be null, which SQLite would take for
        // no value: an empty text binds as "".
        if (utf8)
            rc = sqlite3_bind_text(m_stmt, index, utf8->isEmpty() ? "" : utf8->data(), int(utf8->size()),
                                   SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(m_stmt, index);
        if (rc != SQLITE_OK)
            failOn(m_db);
    }
    void Bind(int index, qint64 value) override
    {
        if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
            failOn(m_db);
    }
    bool Step() override
    {
        if (m_done)
            return false;
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            m_done = true;
            return false;
        }
        // The statement is spent; the engine has undone what it began.
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
        throw EOleException(message);
    }
    void Reset() override
    {
        sqlite3_reset(m_stmt);
        m_done = false;
    }
    bool IsNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    QByteArrayView Text(int column) const override
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return {text, sqlite3_column_bytes(m_stmt, column)};
    }
    qint64 Int64(int column) const override { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_done = false;
};

enum class Affinity { Integer, Text, Blob, Real, Numeric };

// SQLite's rules for a column's affinity from its declared type.
Affinity affinityOf(const QString &declaredType)
{
    const QString t = declaredType.toUpper();
    if (t.contains(u"INT"_s))
        return Affinity::Integer;
    if (t.contains(u"CHAR"_s) || t.contains(u"CLOB"_s) || t.contains(u"TEXT"_s))
        return Affinity::Text;
    if (t.contains(u"BLOB"_s) || t.trimmed().isEmpty())
        return Affinity::Blob;
    if (t.contains(u"REAL"_s) || t.contains(u"FLOA"_s) || t.contains(u"DOUB"_s))
        return Affinity::Real;
    return Affinity::Numeric;
}

QString columnKindName(const QString &declaredType)
{
    switch (affinityOf(declaredType)) {
    case Affinity::Integer: return QStringLiteral("Integer");
    case Affinity::Text: return QStringLiteral("WideString");
    case Affinity::Real: return QStringLiteral("Float");
    case Affinity::Numeric: return QStringLiteral("BCD");
    case Affinity::Blob: break;
    }
    return declaredType.trimmed().isEmpty() ? QStringLiteral("Variant") : QStringLiteral("Blob");
}

QByteArray fileUri(const QString &path, const char *mode)
{
    // The path is percent-encoded so that no character in it can add URI
    // options; mode=rw (or ro) never creates a missing file.
    return "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=" + mode;
}

// The engine keeps its log and the log's index beside the file itself,
// where links to it lead.
QString besideFile(const QString &path, QStringView suffix)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    return (target.isEmpty() ? path : target) + suffix.toString();
}

// A process ended midway through a write (killed, a power cut) leaves its
// journal hot, and the next connection must roll it back before it reads;
// one opened for reading only may not, so a brief writer does it for it.
bool rollBackJournal(const QString &path, int busyTimeoutMs)
{
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    bool done = sqlite3_open_v2(fileUri(path, "rw").constData(), &db, flags, nullptr) == SQLITE_OK;
    if (done) {
        sqlite3_busy_timeout(db, busyTimeoutMs);
        done = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return done;
}

} // namespace

TSqliteEngine::TSqliteEngine(const QString &path, bool readOnly, int busyTimeoutMs)
{
    try {
        open(path, readOnly ? "ro" : "rw", readOnly, busyTimeoutMs);
    } catch (const EOleException &e) {
        if (!readOnly || !walWithoutIndex(path))
            throw;
        // A register in write-ahead-log mode keeps an index of its log in a
        // -shm file beside it, which a reader must be able to make when
        // the file is not there. Without one, nobody has the register open
        // and no log holds records: the file alone is the register, and
        // SQLite reads it so when told it will not change meanwhile. A log
        // left without its index may hold records, and is not passed over.
        if (QFileInfo::exists(besideFile(path, u"-wal"))) {
            throw EOleException(
                u"The register is in write-ahead-log mode and a log of changes lies beside it, but its folder "
                "cannot be written, so the log cannot be read; open it once where the folder can be written "
                "(%1)"_s.arg(e.Message()));
        }
        open(path, "ro&immutable=1", true, busyTimeoutMs);
    }
    m_readOnly = readOnly || sqlite3_db_readonly(m_db, "main") == 1;
}

void TSqliteEngine::open(const QString &path, const char *mode, bool readOnly, int busyTimeoutMs)
{
    const QByteArray uri = fileUri(path, mode);
    // One thread uses a connection, so the engine need not lock it around
    // every call (a tenth of the time of reading a million rows).
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (const int code = sqlite3_open_v2(uri.constData(), &m_db, flags, nullptr); code != SQLITE_OK) {
        QString message = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory");
        // SQLite's words do not say which file it could not open (a register
        // missing, or not the user's to read): its name follows on a line of
        // its own.
        if ((code & 0xff) == SQLITE_CANTOPEN)
            message += u'\n' + path;
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EOleException(message);
    }
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    // SQLite reads the header lazily; a file that is not a register (or is
    // locked by another program for too long) must fail here, not later.
    QString message;
    try {
        SqliteStatement probe(m_db, u"SELECT count(*) FROM sqlite_master"_s);
        probe.Run();
        return;
    } catch (...) {
        const bool hotJournal = readOnly && sqlite3_extended_errcode(m_db) == SQLITE_READONLY_ROLLBACK;
        message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        m_db = nullptr;
        if (!hotJournal)
            throw;
    }
    if (!rollBackJournal(path, busyTimeoutMs)) {
        throw EOleException(u"A write to the register was cut short and left its journal beside it, which only "
                            "a user who may write the register and its folder can roll back (%1)"_s.arg(message));
    }
    open(path, mode, readOnly, busyTimeoutMs);
}

bool TSqliteEngine::walWithoutIndex(const QString &path)
{
    // Bytes 18 and 19 of the header are 2 in write-ahead-log mode.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayView("SQLite format 3\0", 16)) && header[18] == 2
        && header[19] == 2 && !QFileInfo::exists(besideFile(path, u"-shm"));
}

std::unique_ptr<TSqliteEngine> TSqliteEngine::CreateFile(const QString &path)
{
    std::unique_ptr<TSqliteEngine> engine(new TSqliteEngine);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(fileUri(path, "rwc").constData(), &engine->m_db, flags, nullptr) != SQLITE_OK)
        failOn(engine->m_db);
    return engine;
}

TSqliteEngine::~TSqliteEngine()
{
    // Whatever was not committed is rolled back by the close.
    sqlite3_close_v2(m_db);
}

void TSqliteEngine::fail() const
{
    failOn(m_db);
}

std::unique_ptr<TStatement> TSqliteEngine::Prepare(const QString &sql)
{
    return std::make_unique<SqliteStatement>(m_db, sql);
}

void TSqliteEngine::Execute(const QString &sql)
{
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

void TSqliteEngine::Begin(TTransaction kind)
{
    // A deferred transaction reads one state of the file from its first read.
    Execute(kind == TTransaction::Write ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s);
}

void TSqliteEngine::Commit()
{
    Execute(u"COMMIT"_s);
}

void TSqliteEngine::Rollback()
{
    Execute(u"ROLLBACK"_s);
}

QList<TColumnInfo> TSqliteEngine::Columns(const QString &table)
{
    QList<TColumnInfo> columns;
    SqliteStatement info(m_db, u"PRAGMA table_info("_s + QuoteIdentifier(table) + u')');
    while (info.Step()) {
        const QString type = info.Value(2).value_or(QString());
        const Affinity affinity = affinityOf(type);
        columns.append({info.Value(1).value_or(QString()), affinity == Affinity::Text, affinity == Affinity::Integer,
                        columnKindName(type)});
    }
    if (columns.isEmpty()) // no such table: let the engine say so
        SqliteStatement(m_db, u"SELECT * FROM "_s + QuoteIdentifier(table));
    return columns;
}

bool TSqliteEngine::TableExists(const QString &table)
{
    SqliteStatement find(m_db, u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"_s);
    find.Bind(1, std::optional<QString>(table));
    return find.Step();
}

bool TSqliteEngine::ReadOnly(const QString &)
{
    return m_readOnly;
}

QString TSqliteEngine::RowKey(const QString &) const
{
    return u"rowid"_s;
}

QString TSqliteEngine::SameValue() const
{
    return u" IS "_s;
}

QString TSqliteEngine::TableOrder(const QString &) const
{
    // The engine's own order, which is the rowid's for a plain table.
    return {};
}

QString TSqliteEngine::RegisterTableSql() const
{
    return CreateRegisterTableSql();
}

QString TSqliteEngine::ColumnType(TColumnType type) const
{
    switch (type) {
    case TColumnType::Key: return u"INTEGER PRIMARY KEY AUTOINCREMENT"_s;
    case TColumnType::Integer: return u"INTEGER"_s;
    case TColumnType::Text: return u"TEXT"_s;
    case TColumnType::Real: return u"REAL"_s;
    }
    return {};
}

QStringList TSqliteEngine::Tables()
{
    QStringList tables;
    SqliteStatement list(m_db, u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                               "ESCAPE '\\' ORDER BY name"_s);
    while (list.Step())
        tables << list.Value(0).value_or(QString());
    return tables;
}

bool TSqliteEngine::autoIncrement(const QString &table)
{
    SqliteStatement sql(m_db, u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"_s);
    sql.Bind(1, std::optional<QString>(table));
    return sql.Step() && sql.Value(0).value_or(QString()).contains(u"AUTOINCREMENT"_s, Qt::CaseInsensitive);
}

TEngine::TTableShape TSqliteEngine::Shape(const QString &table)
{
    TTableShape shape;
    QList<std::pair<int, QString>> keyed; // position in the key, column
    QList<bool> integerTyped;
    SqliteStatement info(m_db, u"PRAGMA table_info("_s + QuoteIdentifier(table) + u')');
    while (info.Step()) {
        const QString type = info.Value(2).value_or(QString());
        TTableShape::TColumn column{info.Value(1).value_or(QString()), TColumnType::Text, info.Int64(3) != 0};
        switch (affinityOf(type)) {
        case Affinity::Integer: column.type = TColumnType::Integer; break;
        case Affinity::Real: column.type = TColumnType::Real; break;
        default: break;
        }
        if (const qint64 at = info.Int64(5); at > 0)
            keyed.append({int(at), column.name});
        // Only a column declared INTEGER names the row itself.
        integerTyped << (type.trimmed().compare(u"INTEGER"_s, Qt::CaseInsensitive) == 0);
        shape.columns << column;
    }
    if (shape.columns.isEmpty()) // no such table: let the engine say so
        SqliteStatement(m_db, u"SELECT * FROM "_s + QuoteIdentifier(table));
    std::sort(keyed.begin(), keyed.end());
    for (const auto &[at, name] : std::as_const(keyed))
        shape.primaryKey << name;
    // A key the engine counts: without AUTOINCREMENT an INTEGER key is
    // numbered too, but may give a deleted row's number again, and the
    // table's maker may have meant it as a plain number ("Rok").
    if (keyed.size() == 1 && autoIncrement(table)) {
        for (qsizetype i = 0; i < shape.columns.size(); ++i) {
            if (shape.columns[i].name == keyed[0].second && integerTyped[i]) {
                shape.columns[i].type = TColumnType::Key;
                shape.columns[i].notNull = false;
                shape.primaryKey.clear();
            }
        }
    }

    SqliteStatement indexes(m_db, u"PRAGMA index_list("_s + QuoteIdentifier(table) + u')');
    while (indexes.Step()) {
        const QString origin = indexes.Value(3).value_or(QString());
        // The key's own index comes with the key; a partial one's condition
        // is not carried.
        if (origin == u"pk"_s || indexes.Int64(4) != 0)
            continue;
        TTableShape::TIndex index{indexes.Value(1).value_or(QString()), {}, indexes.Int64(2) != 0};
        SqliteStatement columns(m_db, u"PRAGMA index_info("_s + QuoteIdentifier(index.name) + u')');
        bool plain = true;
        while (columns.Step()) {
            if (columns.IsNull(2))
                plain = false; // an expression
            else
                index.columns << columns.Value(2).value_or(QString());
        }
        if (!plain || index.columns.isEmpty())
            continue;
        // A UNIQUE constraint's index has the engine's own name, which no
        // table may take.
        if (origin == u"u"_s)
            index.name = table + u" ("_s + index.columns.join(u", "_s) + u')';
        shape.indexes << index;
    }
    return shape;
}

qint64 TSqliteEngine::IdsGiven(const QString &table, const QString &keyColumn)
{
    qint64 given = 0;
    if (autoIncrement(table)) {
        SqliteStatement seq(m_db, u"SELECT seq FROM sqlite_sequence WHERE name = ?"_s);
        seq.Bind(1, std::optional<QString>(table));
        if (seq.Step())
            given = seq.Int64(0);
    }
    SqliteStatement largest(m_db, u"SELECT max("_s + QuoteIdentifier(keyColumn) + u") FROM "_s + QuoteIdentifier(table));
    if (largest.Step() && !largest.IsNull(0))
        given = std::max(given, largest.Int64(0));
    return given;
}

void TSqliteEngine::KeepIdsAbove(const QString &table, const QString &, qint64 given)
{
    // Without AUTOINCREMENT the engine counts from the largest ID the table
    // holds, and nothing more can be kept.
    if (!autoIncrement(table))
        return;
    SqliteStatement raise(m_db, u"UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"_s);
    raise.Bind(1, given);
    raise.Bind(2, std::optional<QString>(table));
    raise.Run();
    if (sqlite3_changes(m_db) > 0)
        return;
    SqliteStatement first(m_db, u"INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"_s);
    first.Bind(1, std::optional<QString>(table));
    first.Bind(2, given);
    first.Run();
}

QStringList TSqliteEngine::IntegrityProblems()
{
    QStringList problems;
    SqliteStatement check(m_db, u"PRAGMA integrity_check"_s);
    while (check.Step()) {
        const QString line = check.Value(0).value_or(QString());
        if (line != u"ok"_s)
            problems << line;
    }
    return problems;
}

void TSqliteEngine::EmptyLog(int busyTimeoutMs)
{
    // Nothing to do outside WAL mode. The write is stored either way, so
    // another program's reader that keeps the log from being emptied is not
    // waited for: the next write tries again.
    sqlite3_busy_timeout(m_db, 0);
    sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
}

qint64 TSqliteEngine::DataVersion()
{
    SqliteStatement version(m_db, u"PRAGMA data_version"_s);
    return version.Step() ? version.Int64(0) : 0;
}
