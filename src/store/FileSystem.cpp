// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSystem.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one temporary file that a signal must take away, prepared before it
// can be needed: a handler may only call what is async-signal-safe.
char CleanupPath[PATH_MAX + 1];
volatile sig_atomic_t CleanupArmed = 0;
// Only a process that asked for the clean-up (vorbany-admin) has its
// signals held over the rename; the program handles them itself.
bool CleanupInstalled = false;

// Set once a finished file is in place: from then on a signal asks the
// caller to finish its step and stop, and only a second one ends it at once.
volatile sig_atomic_t Deferring = 0;
volatile sig_atomic_t Deferred = 0;

extern "C" void OnCleanupSignal(int signal)
{
    const int saved = errno;
    if (CleanupArmed) {
        unlink(CleanupPath);
    } else if (Deferring && !Deferred) {
        Deferred = signal;
        errno = saved;
        return;
    }
    // The default action back: the signal, pending until this returns,
    // ends the process as it would have without us.
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    errno = saved;
    raise(signal);
}

class SignalsBlocked
{
public:
    SignalsBlocked()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : CleanupSignals)
            sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, &m_saved);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &m_saved, nullptr); }

private:
    sigset_t m_saved;
};

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// What a file that is not a regular one is, in both wordings: the
// program's messages and vorbany-admin's have said it differently all along.
struct KindWords
{
    mode_t type;
    QStringView program;
    QStringView admin;
};
// clang-format off
constexpr KindWords Kinds[] = {
    {S_IFDIR,  u"a folder",             u"a directory"},
    {S_IFIFO,  u"a named pipe (FIFO)",  u"a FIFO"},
    {S_IFCHR,  u"a character device",   u"a character device"},
    {S_IFBLK,  u"a block device",       u"a block device"},
    {S_IFSOCK, u"a socket",             u"a socket"},
    {S_IFLNK,  u"a symbolic link",      u"a symbolic link"},
};
// clang-format on
constexpr KindWords OtherKind{0, u"not a regular file", u"not a regular file"};

const KindWords &WordsFor(mode_t mode)
{
    for (const KindWords &kind : Kinds) {
        if ((mode & S_IFMT) == kind.type)
            return kind;
    }
    return OtherKind;
}

} // namespace

namespace Fs {

std::optional<TFileIdentity> FileIdentityOf(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return TFileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString FileKind(mode_t mode)
{
    return WordsFor(mode).admin.toString();
}

QString NonRegularFileKind(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return WordsFor(st.st_mode).program.toString();
}

bool FolderWritable(const QString &path)
{
    // The engine follows links to the file itself and journals beside it.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QString folder = QFileInfo(target.isEmpty() ? path : target).absolutePath();
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0;
}

QString PlainPath(const QString &path)
{
    return QFileInfo(path).isAbsolute() ? path : u"./"_s + path;
}

QString DataHome()
{
    // A relative $XDG_DATA_HOME is ignored, as the XDG base directory rules
    // say.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + u"/.local/share"_s;
    return QDir::cleanPath(data);
}

bool MakePrivateFolders(const QString &folder)
{
    QStringList missing;
    for (QString dir = folder; !QFileInfo::exists(dir); dir = QFileInfo(dir).absolutePath())
        missing.prepend(dir);
    if (!QDir().mkpath(folder))
        return false;
    for (const QString &dir : std::as_const(missing))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

void RequireNothingAt(const QString &path)
{
    if (path.isEmpty())
        throw Exception(u"an empty file name"_s);
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        const QString kind = S_ISREG(st.st_mode) ? QString() : u" and is "_s + FileKind(st.st_mode);
        throw Exception(path + u" already exists"_s + kind + u"; not overwriting it"_s);
    }
}

void InstallSignalCleanup()
{
    CleanupInstalled = true;
    for (int signal : CleanupSignals) {
        struct sigaction action = {};
        struct sigaction old = {};
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = OnCleanupSignal;
        sigemptyset(&action.sa_mask);
        for (int other : CleanupSignals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

void DeferEndSignals()
{
    Deferring = 1;
}

int EndSignal()
{
    return Deferred;
}

void EndBySignal(int signal)
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

NewFile::NewFile(const QString &path, Access access)
    : m_path(path)
{
    RequireNothingAt(path);
    // A short name of its own beside the file: the file's name with a
    // suffix would not fit when the name itself is near the system's limit.
    QByteArray name = QFile::encodeName(QFileInfo(PlainPath(path)).path()) + "/.vorbany.tmp-XXXXXX";
    if (name.size() > PATH_MAX)
        fail(u"create"_s, ENAMETOOLONG);
    {
        // No signal between making the file and knowing its name.
        SignalsBlocked blocked;
        m_fd = mkostemp(name.data(), O_CLOEXEC);
        if (m_fd >= 0) {
            std::memcpy(CleanupPath, name.constData(), size_t(name.size()) + 1);
            CleanupArmed = 1;
        }
    }
    if (m_fd < 0)
        fail(u"create"_s, errno);
    m_temporary = QFile::decodeName(name);
    // mkstemp makes it private; a shared file gets what any new file gets.
    if (access == Access::Shared)
        fchmod(m_fd, 0666 & ~CurrentUmask());
}

NewFile::~NewFile()
{
    if (m_committed)
        return;
    if (m_fd >= 0)
        close(m_fd);
    unlink(QFile::encodeName(m_temporary).constData());
    CleanupArmed = 0;
}

void NewFile::fail(const QString &doing, int error) const
{
    throw Exception(u"cannot "_s + doing + u' ' + m_path + u": "_s + SystemReason(error));
}

void NewFile::Write(QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(u"write"_s, errno);
        }
        data += written;
        left -= written;
    }
}

void NewFile::Commit()
{
    if (!TryCommit())
        throw Exception(m_path + u" already exists; not overwriting it"_s);
}

bool NewFile::TryCommit()
{
    const QByteArray temporary = QFile::encodeName(m_temporary);
    const QByteArray final = QFile::encodeName(m_path);
    // The engine has written and closed its own handle; ours still names the
    // same file, so its data reach the disk through it.
    if (fsync(m_fd) != 0)
        fail(u"write"_s, errno);
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0)
        fail(u"write"_s, errno);

    // Once the file is in place the work is done, and a signal then must not
    // end the program as if it had failed: held over the rename, and only
    // noted from then on (EndSignal) for the caller to finish and stop.
    sigset_t set, saved;
    sigemptyset(&set);
    for (int signal : CleanupSignals) {
        if (CleanupInstalled)
            sigaddset(&set, signal);
    }
    sigprocmask(SIG_BLOCK, &set, &saved);
    const auto unblock = [&] { sigprocmask(SIG_SETMASK, &saved, nullptr); };

    // Never replace: a file that turned up meanwhile is someone's.
    if (renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, final.constData(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system without the flag: a link fails just as safely.
            error = ::link(temporary.constData(), final.constData()) == 0 ? 0 : errno;
            if (error == 0)
                unlink(temporary.constData());
        }
        if (error != 0)
            unblock();
        if (error == EEXIST)
            return false;
        if (error != 0)
            fail(u"create"_s, error);
    }
    m_committed = true;
    CleanupArmed = 0;
    Deferring = 1;
    unblock();

    // The new name must reach the disk too. The file is in place by now, so
    // a directory that cannot be synced (some file systems) is no failure.
    const QByteArray directory = QFile::encodeName(QFileInfo(PlainPath(m_path)).path());
    const int dir = open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace Fs
