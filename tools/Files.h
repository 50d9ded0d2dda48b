// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files as the tool reads and makes them: paths are plain file names (never
// SQLite URIs), only regular files are taken as registers, and a new file
// appears under its name only when it is complete.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// "a FIFO", "a directory", ... for a file that is not a regular file.
QString FileKind(mode_t mode);

// The reason the system gave for the last failed call, as strerror has it.
QString SystemReason(int error);

// Fails unless `path` is missing or a regular file (symlinks followed): a
// FIFO would hang the engine and a device is no register. `what` names the
// file in the message ("the register").
void RequireRegularOrMissing(const QString &path, const QString &what);

// Fails when anything at all is at `path`, a dangling symlink included.
void RequireNothingAt(const QString &path);

// A name the engine cannot read as a URI: "file:x.db" becomes "./file:x.db".
QString PlainPath(const QString &path);

// Cleans up on SIGINT, SIGTERM and SIGHUP: the temporary file of a NewFile
// is removed and the process ends by the same signal. Install once, first.
void InstallSignalCleanup();

// A file made under a temporary name beside `path`, which becomes `path`
// only by Commit(): synced, linked in place without ever replacing what
// may have appeared there meanwhile, the directory synced. Until then a
// failure, an exception or one of the signals above removes it.
class NewFile
{
public:
    explicit NewFile(const QString &path);
    ~NewFile(); // removes the temporary file unless committed
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // The temporary file, for the engine: never a URI.
    const QString &TemporaryPath() const { return m_temporary; }
    const QString &Path() const { return m_path; }
    int Descriptor() const { return m_fd; }

    // Writes all of `bytes` or fails naming the reason.
    void Write(QByteArrayView bytes);
    void Commit();

private:
    [[noreturn]] void fail(const QString &doing, int error) const;

    QString m_path;
    QString m_temporary;
    int m_fd = -1;
    bool m_committed = false;
};
