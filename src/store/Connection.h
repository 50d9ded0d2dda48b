// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "FileStamp.h"
#include "FileSystem.h"
#include "RegisterName.h"

#include <functional>
#include <memory>
#include <optional>

class TAccessFile;
class TEngine;
class TSqliteEngine;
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
// the file, relative to the current directory at the open, or a register on
// a PostgreSQL server by a postgresql:// URI; opening never creates either,
// and refuses a path that is not a regular file. A file the process may not
// write, or one in a folder it may not write (the engine journals beside the
// file), opens for reading only.
class TADOConnection : public QObject
{
    Q_OBJECT

public:
    explicit TADOConnection(QObject *owner = nullptr);
    ~TADOConnection() override;

    QString ConnectionString = DefaultConnectionString();
    bool LoginPrompt = false; // the platform's setting; no register asks for a login
    TConnectMode Mode = cmShareDenyNone;
    // How long a statement waits for another program's lock before the
    // engine refuses it with "database is locked".
    int BusyTimeoutMs = 3000;
    // Runs again and again while a call waits for a register server's
    // answer; false gives the call up (see TPgEngine). Set before Open() by
    // whoever opens the connection: the program keeps its window painted
    // with it, the tool has none.
    std::function<bool()> ServerWaitHook;

    static QString DefaultConnectionString();
    // The default settings with `dataSource` as their "Data Source", quoted
    // when the name needs it; the one place that writes a register's name.
    static QString ConnectionStringFor(const QString &dataSource);
    // The value of one key of ConnectionString (case-insensitive key,
    // quoted values unquoted); empty when the key is absent.
    QString ConnectionStringValue(const QString &key) const;
    // The register Open() opens: the one SetRegister() named, unless
    // ConnectionString was changed since, else its "Data Source".
    QString DataSource() const;
    // Names the register as it is, never read back out of a connection
    // string; ConnectionString shows it in the data components' terms.
    void SetRegister(const TRegisterName &name);

    bool Connected() const { return m_engine || m_access; }
    void Open();  // throws EOleException with the engine's message
    void Close(); // closes the tables that use it first

    // True when the engine could open the file for reading only.
    bool ReadOnly() const { return m_readOnly; }
    // The engine holding a native register or one on a server; nullptr for
    // an Access register and while closed.
    TEngine *Engine() const { return m_engine.get(); }
    // The register file's absolute path as it was opened; empty for a
    // register on a server.
    QString FilePath() const { return m_filePath; }

    // Every write calls these two around it. CheckSameFile() throws when the
    // path no longer names the file that was opened (replaced or deleted
    // since), or when the file was written over by something other than the
    // engine (a backup copied onto it), so that nothing goes into a file the
    // user no longer has, nor pages of the old one into the new.
    void CheckSameFile() const;
    // AfterWrite() moves what a write-ahead log holds into the file at once:
    // a log left beside a file replaced since would otherwise be replayed
    // into the new file by the next program that opens it.
    void AfterWrite();
    // How many writes this connection has stored since it was made: the
    // program copies a register at its close only when it changed.
    qint64 WritesStored() const { return m_writesStored; }
    // An Access register, read through its own reader and never written;
    // nullptr for a native one.
    const TAccessFile *AccessFile() const { return m_access.get(); }

private:
    friend class TADOTable;
    void attach(TADOTable *table);
    void rememberFile();
    void detach(TADOTable *table);

    std::optional<TRegisterName> m_register;
    QString m_registerShown; // ConnectionString as SetRegister() left it
    std::unique_ptr<TEngine> m_engine;
    // The same engine when it holds a register file, for the checks before
    // each write; nullptr for a server.
    TSqliteEngine *m_file = nullptr;
    bool m_readOnly = false;
    QString m_filePath;
    std::optional<Fs::TFileIdentity> m_opened; // the file the path named at the open
    // How the file looked after this connection last knew what it holds.
    mutable std::optional<TFileStamp> m_stamp;
    mutable qint64 m_dataVersion = 0;
    int m_openBusyTimeoutMs = 0;
    qint64 m_writesStored = 0;
    std::unique_ptr<TAccessFile> m_access;
    QList<QPointer<TADOTable>> m_tables;
};
