#include "Connection.h"

#include "AccessFile.h"
#include "Errors.h"
#include "Table.h"

#include "PgEngine.h"
#include "SqliteEngine.h"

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
    const bool readOnlyMode = Mode == cmRead;
    if (IsServerRegister(DataSource())) {
        m_engine = std::make_unique<TPgEngine>(DataSource(), readOnlyMode);
        m_readOnly = readOnlyMode;
        return;
    }
    // Registers kept by the Access engine can be brought along: they open
    // for reading only.
    if (IsAccessFile(DataSource())) {
        m_access = std::make_unique<TAccessFile>(DataSource());
        m_readOnly = true;
        return;
    }
    auto file = std::make_unique<TSqliteEngine>(DataSource(), readOnlyMode, BusyTimeoutMs);
    m_readOnly = file->FileReadOnly();
    m_engine = std::move(file);
}

void TADOConnection::Close()
{
    for (const QPointer<TADOTable> &table : std::as_const(m_tables)) {
        if (table)
            table->Close();
    }
    m_engine.reset();
    m_access.reset();
    m_readOnly = false;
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
