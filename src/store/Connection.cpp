#include "Connection.h"

#include "AccessFile.h"
#include "Errors.h"
#include "Table.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

QString engineMessage(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

TADOConnection::TADOConnection(QObject *owner)
    : QObject(owner)
    , m_connectionName(QStringLiteral("vorbany-%1").arg(quintptr(this), 0, 16))
{
}

TADOConnection::~TADOConnection()
{
    // Tables that outlive their connection must not reach back into it.
    const QList<QPointer<TADOTable>> tables = m_tables;
    for (const QPointer<TADOTable> &table : tables) {
        if (table)
            table->SetConnection(nullptr);
    }
    Close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString TADOConnection::DefaultConnectionString()
{
    return QStringLiteral(
        "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=Vorbany.mdb;"
        "Mode=Share Deny None;Persist Security Info=False;"
        "Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\";"
        "Jet OLEDB:Database Password=\"\";Jet OLEDB:Engine Type=5;"
        "Jet OLEDB:Database Locking Mode=1;Jet OLEDB:Global Partial Bulk Ops=2;"
        "Jet OLEDB:Global Bulk Transactions=1;Jet OLEDB:New Database Password=\"\";"
        "Jet OLEDB:Create System Database=False;Jet OLEDB:Encrypt Database=False;"
        "Jet OLEDB:Don't Copy Locale on Compact=False;"
        "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False");
}

QString TADOConnection::ConnectionStringValue(const QString &key) const
{
    const QString &s = ConnectionString;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype eq = s.indexOf(u'=', i);
        if (eq < 0)
            break;
        const QString name = s.mid(i, eq - i).trimmed();
        QString value;
        i = eq + 1;
        if (i < s.size() && (s[i] == u'"' || s[i] == u'\'')) {
            // A quoted value may hold ';'; a doubled quote stands for itself.
            const QChar quote = s[i++];
            while (i < s.size()) {
                if (s[i] == quote) {
                    if (i + 1 < s.size() && s[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            const qsizetype semi = s.indexOf(u';', i);
            i = semi < 0 ? s.size() : semi + 1;
        } else {
            const qsizetype semi = s.indexOf(u';', i);
            const qsizetype end = semi < 0 ? s.size() : semi;
            value = s.mid(i, end - i).trimmed();
            i = end + 1;
        }
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void TADOConnection::SetConnected(bool connected)
{
    if (connected)
        Open();
    else
        Close();
}

void TADOConnection::Open()
{
    if (Connected())
        return;
    const QString source = DataSource();
    // Resolved now, so that a later change of the current directory does not
    // matter to the checks before each write.
    const QString path = source.isEmpty() ? source : QFileInfo(source).absoluteFilePath();
    // A named pipe or a device would block the open or the first read for
    // ever: refuse it before anything opens it.
    if (const QString kind = NonRegularFileKind(path); !kind.isEmpty())
        throw EOleException(u"%1 is %2, not a register file; it was not opened"_s.arg(path, kind));
    // Registers kept by the Access engine can be brought along: they open
    // for reading only.
    if (IsAccessFile(source)) {
        m_access = std::make_unique<TAccessFile>(source);
        m_readOnly = true;
        return;
    }
    // Taken before the engine opens the file: a file swapped in meanwhile is
    // then refused at the first write rather than written unseen.
    const std::optional<TFileIdentity> identity = FileIdentityOf(path);
    // A URI with mode=rw (or ro) never creates a missing file, and the path
    // is percent-encoded so that no character in it can add URI options.
    const bool readOnlyMode = Mode == cmRead || (identity && !FolderWritable(path));
    const QString uri = QStringLiteral("file:")
        + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))
        + (readOnlyMode ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw"));
    m_db = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(uri);
    QString options = QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (readOnlyMode)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    m_db.setConnectOptions(options);
    if (!m_db.open()) {
        const QString message = engineMessage(m_db.lastError());
        m_db.close();
        throw EOleException(message);
    }
    // SQLite reads the header lazily; a file that is not a register (or is
    // locked by another program for too long) must fail here, not later.
    {
        QSqlQuery probe(m_db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            const QString message = engineMessage(probe.lastError());
            probe = QSqlQuery();
            m_db.close();
            throw EOleException(message);
        }
    }
    // Only when the file appeared between the look and the open.
    if (!identity) {
        m_db.close();
        throw EOleException(u"unable to open database file"_s);
    }
    m_filePath = path;
    m_opened = identity;
    m_openBusyTimeoutMs = BusyTimeoutMs;
    m_readOnly = readOnlyMode || sqlite3_db_readonly(Handle(), "main") == 1;
}

void TADOConnection::CheckSameFile() const
{
    // An Access register is never written.
    if (!m_db.isOpen() || !m_opened)
        return;
    if (FileIdentityOf(m_filePath) != m_opened) {
        throw EOleException(
            u"The register file %1 has been replaced or deleted since it was opened; nothing was stored"_s.arg(
                m_filePath));
    }
}

void TADOConnection::AfterWrite()
{
    sqlite3 *db = Handle();
    if (!db)
        return;
    // Nothing to do outside WAL mode. The write is stored either way, so
    // another program's reader that keeps the log from being emptied is not
    // waited for: the next write tries again.
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, m_openBusyTimeoutMs);
}

void TADOConnection::Close()
{
    for (const QPointer<TADOTable> &table : std::as_const(m_tables)) {
        if (table)
            table->Close();
    }
    if (m_db.isOpen())
        m_db.close();
    m_access.reset();
    m_readOnly = false;
    m_filePath.clear();
    m_opened.reset();
}

sqlite3 *TADOConnection::Handle() const
{
    const QVariant v = m_db.driver() ? m_db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

void TADOConnection::attach(TADOTable *table)
{
    if (!m_tables.contains(table))
        m_tables.append(table);
}

void TADOConnection::detach(TADOTable *table)
{
    m_tables.removeAll(table);
}
