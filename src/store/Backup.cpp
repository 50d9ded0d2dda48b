// SPDX-License-Identifier: GPL-3.0-or-later
#include "Backup.h"

#include "Errors.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

class Handle
{
public:
    Handle(const QString &path, bool readOnly)
    {
        // Percent-encoded, so that no character of the name adds URI options;
        // neither mode makes a missing file.
        const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + (readOnly ? "?mode=ro" : "?mode=rw");
        const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI;
        if (sqlite3_open_v2(uri.constData(), &db, flags, nullptr) != SQLITE_OK)
            Fail();
    }
    ~Handle() { sqlite3_close_v2(db); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    [[noreturn]] void Fail() const
    {
        throw EOleException(QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
    }
    void Execute(const char *sql) const
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail();
    }

    sqlite3 *db = nullptr;
};

} // namespace

void BackupRegisterFile(const QString &source, const QString &target, int busyTimeoutMs)
{
    Handle from(source, true);
    Handle to(target, false);
    // The copy is thrown away whole if anything fails: no journal to clean up.
    to.Execute("PRAGMA journal_mode = MEMORY");

    sqlite3_backup *backup = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!backup)
        to.Fail();
    // All pages in one step: one read transaction on the register, so the
    // copy is the register at one moment. A program writing one record after
    // another can keep a reader waiting in rollback-journal mode, so each
    // try waits briefly and the tries go on for ten times the busy timeout.
    sqlite3_busy_timeout(from.db, 100);
    QDeadlineTimer deadline(qint64(busyTimeoutMs) * 10);
    int rc = SQLITE_OK;
    do {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        QThread::msleep(5);
    } while (!deadline.hasExpired());
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            throw EOleException(u"database is locked"_s);
        // The reason is the copy's connection's, whichever side failed.
        const char *message = sqlite3_errmsg(to.db);
        throw EOleException(QString::fromUtf8(
            message && *message && sqlite3_errcode(to.db) != SQLITE_OK ? message : sqlite3_errstr(rc)));
    }
    // A copy of a register in WAL mode would be in WAL mode too, and then
    // could not be opened where its folder is read-only.
    to.Execute("PRAGMA journal_mode = DELETE");
}
