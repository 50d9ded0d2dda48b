// SPDX-License-Identifier: GPL-3.0-or-later
#include "Connection.h"

#include "AccessFile.h"
#include "Errors.h"
#include "Table.h"

#include "PgEngine.h"
#include "RegisterName.h"
#include "SqliteEngine.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

TADOConnection::TADOConnection(QObject *owner)
    : QObject(owner)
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
}

QString TADOConnection::DefaultConnectionString()
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=Vorbany.mdb;"
                          "Mode=Share Deny None;Persist Security Info=False;"
                          "Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\";"
                          "Jet OLEDB:Database Password=\"\";Jet OLEDB:Engine Type=5;"
                          "Jet OLEDB:Database Locking Mode=1;Jet OLEDB:Global Partial Bulk Ops=2;"
                          "Jet OLEDB:Global Bulk Transactions=1;Jet OLEDB:New Database Password=\"\";"
                          "Jet OLEDB:Create System Database=False;Jet OLEDB:Encrypt Database=False;"
                          "Jet OLEDB:Don't Copy Locale on Compact=False;"
                          "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False");
}

QString TADOConnection::ConnectionStringFor(const QString &dataSource)
{
    QString value = dataSource;
    // The connection string's own syntax: a value that holds a separator,
    // begins with a quote or has spaces at its ends is quoted, with each
    // quote inside doubled.
    if (value.contains(u';') || value.startsWith(u'"') || value.startsWith(u'\'') || value.trimmed() != value) {
        value.replace(u'"', u"\"\""_s);
        value = u'"' + value + u'"';
    }
    QString settings = DefaultConnectionString();
    const QString key = u"Data Source=Vorbany.mdb;"_s;
    const qsizetype at = settings.indexOf(key);
    Q_ASSERT(at >= 0);
    return settings.replace(at, key.size(), u"Data Source="_s + value + u';');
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

QString TADOConnection::DataSource() const
{
    if (m_register && ConnectionString == m_registerShown)
        return m_register->dataSource;
    return ConnectionStringValue(u"Data Source"_s);
}

void TADOConnection::SetRegister(const TRegisterName &name)
{
    ConnectionString = ConnectionStringFor(name.dataSource);
    m_register = name;
    m_registerShown = ConnectionString;
}

void TADOConnection::Open()
{
    if (Connected())
        return;
    const bool readOnlyMode = Mode == cmRead;
    const QString source = DataSource();
    if (IsServerRegister(source)) {
        m_engine = std::make_unique<TPgEngine>(source, readOnlyMode, BusyTimeoutMs, ServerWaitHook);
        m_readOnly = readOnlyMode;
        return;
    }
    // Resolved now, so that a later change of the current directory does not
    // matter to the checks before each write.
    const QString path = source.isEmpty() ? source : QFileInfo(source).absoluteFilePath();
    // A named pipe or a device would block the open or the first read for
    // ever: refuse it before anything opens it.
    if (const QString kind = Fs::NonRegularFileKind(path); !kind.isEmpty())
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
    const std::optional<Fs::TFileIdentity> identity = Fs::FileIdentityOf(path);
    const bool readOnly = readOnlyMode || (identity && !Fs::FolderWritable(path));
    auto file = std::make_unique<TSqliteEngine>(path, readOnly, BusyTimeoutMs);
    // Only when the file appeared between the look and the open.
    if (!identity)
        throw EOleException(u"unable to open database file\n"_s + path);
    m_filePath = path;
    m_opened = identity;
    m_openBusyTimeoutMs = BusyTimeoutMs;
    m_readOnly = file->FileReadOnly();
    m_file = file.get();
    m_engine = std::move(file);
    rememberFile();
}

void TADOConnection::CheckSameFile() const
{
    // An Access register is never written; a server keeps its own files.
    if (!m_file || !m_opened)
        return;
    const auto refuse = [this] {
        throw EOleException(
            u"The register file %1 has been replaced or deleted since it was opened; nothing was stored"_s.arg(
                m_filePath));
    };
    if (Fs::FileIdentityOf(m_filePath) != m_opened)
        refuse();
    // The same file, but perhaps copied over in place. The engine knows only
    // of writes made through it: in WAL mode a commit elsewhere moves the
    // data version, in rollback-journal mode it counts up the header's change
    // counter. A file written without either is not the one whose pages the
    // engine holds, and a write now would mix the two.
    if (!m_stamp)
        return;
    // Shorter than the engine's header: emptied, or a copy still coming.
    const std::optional<TFileStamp> now = FileStampOf(m_filePath);
    if (!now)
        refuse();
    if (now->SameFileContents(*m_stamp))
        return;
    const qint64 version = m_file->DataVersion();
    const bool committedElsewhere
        = m_stamp->wal ? version != m_dataVersion : qint32(now->changeCounter - m_stamp->changeCounter) > 0;
    if (!committedElsewhere)
        refuse();
    m_stamp = now;
    m_dataVersion = version;
}

void TADOConnection::rememberFile()
{
    if (!m_file)
        return;
    m_dataVersion = m_file->DataVersion();
    m_stamp = FileStampOf(m_filePath);
}

void TADOConnection::AfterWrite()
{
    ++m_writesStored;
    if (m_engine)
        m_engine->EmptyLog(m_openBusyTimeoutMs);
    // Nothing may throw here: the write is stored.
    try {
        rememberFile();
    } catch (const Exception &) {
        m_stamp.reset();
    }
}

void TADOConnection::Close()
{
    for (const QPointer<TADOTable> &table : std::as_const(m_tables)) {
        if (table)
            table->Close();
    }
    m_file = nullptr;
    m_engine.reset();
    m_access.reset();
    m_readOnly = false;
    m_filePath.clear();
    m_opened.reset();
    m_stamp.reset();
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
