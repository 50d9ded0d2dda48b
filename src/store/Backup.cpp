// SPDX-License-Identifier: GPL-3.0-or-later
#include "Backup.h"

#include "Errors.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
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

// Pages a step copies when the copy tells its progress: a megabyte or so,
// so that a stop is heeded at once.
constexpr int PagesPerStep = 256;

bool Busy(int rc)
{
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Opens the read transaction that holds the register as it is for every
// step of the copy, and returns its number of pages. A program writing one
// record after another can keep a reader waiting in rollback-journal mode,
// so each try waits briefly and the tries go on until `deadline`.
qint64 BeginReading(const Handle &from, const QDeadlineTimer &deadline)
{
    from.Execute("BEGIN");
    for (;;) {
        sqlite3_stmt *statement = nullptr;
        int rc = sqlite3_prepare_v2(from.db, "PRAGMA page_count", -1, &statement, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(statement);
        const qint64 pages = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
        sqlite3_finalize(statement);
        if (rc == SQLITE_ROW)
            return pages;
        if (!Busy(rc))
            from.Fail();
        if (deadline.hasExpired())
            throw EOleException(u"database is locked"_s);
        QThread::msleep(5);
    }
}

bool Copy(const QString &source, const QString &target, const TCopyProgress &progress, int busyTimeoutMs)
{
    Handle from(source, true);
    Handle to(target, false);
    // The copy is thrown away whole if anything fails: no journal to clean up.
    to.Execute("PRAGMA journal_mode = MEMORY");

    sqlite3_busy_timeout(from.db, 100);
    const QDeadlineTimer deadline(qint64(busyTimeoutMs) * 10);
    qint64 total = BeginReading(from, deadline);
    sqlite3_backup *backup = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!backup)
        to.Fail();
    // Finished however the steps end, a throwing `progress` included.
    auto finish = qScopeGuard([backup] { sqlite3_backup_finish(backup); });
    // Without anyone to tell, all pages in one step.
    const int pages = progress ? PagesPerStep : -1;
    qint64 done = 0;
    int rc = SQLITE_OK;
    bool stopped = false;
    for (;;) {
        if (progress && !progress(done, total)) {
            stopped = true;
            break;
        }
        rc = sqlite3_backup_step(backup, pages);
        if (Busy(rc) && !deadline.hasExpired()) {
            QThread::msleep(5);
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        total = sqlite3_backup_pagecount(backup);
        done = total - sqlite3_backup_remaining(backup);
    }
    finish.dismiss();
    sqlite3_backup_finish(backup);
    if (stopped)
        return false;
    if (rc != SQLITE_DONE) {
        if (Busy(rc))
            throw EOleException(u"database is locked"_s);
        // The reason is the copy's connection's, whichever side failed.
        const char *message = sqlite3_errmsg(to.db);
        throw EOleException(QString::fromUtf8(
            message && *message && sqlite3_errcode(to.db) != SQLITE_OK ? message : sqlite3_errstr(rc)));
    }
    // A copy of a register in WAL mode would be in WAL mode too, and then
    // could not be opened where its folder is read-only.
    to.Execute("PRAGMA journal_mode = DELETE");
    if (progress) {
        total = qMax<qint64>(total, 1);
        progress(total, total);
    }
    return true;
}

} // namespace

void BackupRegisterFile(const QString &source, const QString &target, int busyTimeoutMs)
{
    Copy(source, target, {}, busyTimeoutMs);
}

bool BackupRegisterFile(const QString &source, const QString &target, const TCopyProgress &progress,
                        int busyTimeoutMs)
{
    return Copy(source, target, progress, busyTimeoutMs);
}
