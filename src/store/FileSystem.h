// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files as the program and vorbany-admin read and make them: only regular
// files are taken as registers, and a new file appears under its name only
// when it is complete.

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace Fs {

// Which file a path names: the device and inode that stat() finds through
// any symbolic links.
struct TFileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const TFileIdentity &, const TFileIdentity &) = default;
};

// What the path names now; std::nullopt when nothing can be found there.
// Never opens the path, so a named pipe or a device cannot block the caller.
std::optional<TFileIdentity> FileIdentityOf(const QString &path);

// The reason the system gave for a failed call, as strerror has it.
QString SystemReason(int error);

// "a FIFO", "a directory", ... for a file that is not a regular file, in
// vorbany-admin's words.
QString FileKind(mode_t mode);

// Empty when the path names a regular file or nothing at all (or cannot be
// looked at); otherwise what it names instead in the program's words, e.g.
// "a named pipe (FIFO)".
QString NonRegularFileKind(const QString &path);

// Whether this process may create files in the folder holding the file the
// path names (the engine keeps its journal there), with the effective user's
// rights, as the write itself would be judged.
bool FolderWritable(const QString &path);

// A name the engine cannot read as a URI: "file:x.db" becomes "./file:x.db".
QString PlainPath(const QString &path);

// $XDG_DATA_HOME, or ~/.local/share when it is unset or relative: where the
// user's own register and the program's copies of registers live.
QString DataHome();

// Makes `folder` with every folder missing above it, those it makes the
// owner's alone (the XDG base directory rules want the user's data so);
// false when it cannot.
bool MakePrivateFolders(const QString &folder);

// Throws Exception when anything at all is at `path`, a dangling symlink
// included.
void RequireNothingAt(const QString &path);

// Cleans up on SIGINT, SIGTERM and SIGHUP: the temporary file of a NewFile
// is removed and the process ends by the same signal. Install once, first.
void InstallSignalCleanup();

// From now on (and after any NewFile is committed) one of those signals is
// only noted while no NewFile is unfinished, for the caller to finish the
// step in hand and stop; a second one ends the process at once.
void DeferEndSignals();
// The signal noted; 0 for none.
int EndSignal();
// Ends the process by `signal`, as if it had not been caught.
[[noreturn]] void EndBySignal(int signal);

// A file made under a temporary name beside `path`, which becomes `path`
// only by Commit(): synced, linked in place without ever replacing what
// may have appeared there meanwhile, the directory synced. Until then a
// failure, an exception or one of the signals above removes it. Failures
// throw Exception naming the file and the reason.
class NewFile
{
public:
    enum class Access {
        Shared,  // as any new file: what the umask lets everyone have
        Private, // the owner's alone
    };
    explicit NewFile(const QString &path, Access access = Access::Shared);
    ~NewFile(); // removes the temporary file unless committed
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // The temporary file, for the engine: never a URI.
    const QString &TemporaryPath() const { return m_temporary; }
    const QString &Path() const { return m_path; }
    int Descriptor() const { return m_fd; }

    // Writes all of `bytes` or fails naming the reason.
    void Write(QByteArrayView bytes);
    // Fails when a file appeared under the name meanwhile. A signal that
    // comes once the file is in place is only noted (see EndSignal).
    void Commit();
    // False, rather than failing, when a file appeared under the name
    // meanwhile: that one stays, this one goes.
    bool TryCommit();

private:
    [[noreturn]] void fail(const QString &doing, int error) const;

    QString m_path;
    QString m_temporary;
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace Fs
