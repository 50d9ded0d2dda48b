#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class TAccessFile;
class TEngine;
class TADOTable;

enum TConnectMode {
    cmUnknown,
    cmRead,
    cmWrite,
    cmReadWrite,
    cmShareDenyRead,
    cmShareDenyWrite,
    cmShareExclusive,
    cmShareDenyNone
};

// The connection to the register. "Data Source" in ConnectionString names
// the file, relative to the current directory, or a register on a
// PostgreSQL server by a postgresql:// URI; opening never creates either.
// A file the process may not write opens for reading only.
class TADOConnection : public QObject
{
    Q_OBJECT

public:
    explicit TADOConnection(QObject *owner = nullptr);
    ~TADOConnection() override;

    QString ConnectionString = DefaultConnectionString();
    bool LoginPrompt = false;
    TConnectMode Mode = cmShareDenyNone;
    QString Provider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
    // How long a statement waits for another program's lock before the
    // engine refuses it with "database is locked".
    int BusyTimeoutMs = 3000;

    static QString DefaultConnectionString();
    // The value of one key of ConnectionString (case-insensitive key,
    // quoted values unquoted); empty when the key is absent.
    QString ConnectionStringValue(const QString &key) const;
    QString DataSource() const { return ConnectionStringValue(QStringLiteral("Data Source")); }

    bool Connected() const { return m_engine || m_access; }
    void SetConnected(bool connected);
    void Open();  // throws EOleException with the engine's message
    void Close(); // closes the tables that use it first

    // True when the engine could open the file for reading only.
    bool ReadOnly() const { return m_readOnly; }
    // The engine holding a native register or one on a server; nullptr for
    // an Access register and while closed.
    TEngine *Engine() const { return m_engine.get(); }
    // An Access register, read through its own reader and never written;
    // nullptr for a native one.
    const TAccessFile *AccessFile() const { return m_access.get(); }

private:
    friend class TADOTable;
    void attach(TADOTable *table);
    void detach(TADOTable *table);

    std::unique_ptr<TEngine> m_engine;
    bool m_readOnly = false;
    std::unique_ptr<TAccessFile> m_access;
    QList<QPointer<TADOTable>> m_tables;
};
