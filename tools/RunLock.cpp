// SPDX-License-Identifier: GPL-3.0-or-later

#include "RunLock.h"

#include "Failure.h"
#include "FileSystem.h"
#include "RegisterName.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// SQLite locks the bytes from 1 GiB (0x40000000) to 0x400001FF and never
// reads or writes the page that holds them; this is the byte after, inside
// that page whenever pages are larger than 512 bytes (the default is 4096).
// Below 2 GiB, so that a lock server with 32-bit offsets can take it too.
constexpr off_t LockByte = 0x40000200;

bool TakeLock(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = LockByte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace

RunLock::RunLock(const QString &register_)
{
    if (IsServerRegister(register_))
        return;
    // Never blocks, on a FIFO put in the register's place meanwhile either.
    m_fd = ::open(QFile::encodeName(Fs::PlainPath(register_)).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) {
        const int error = errno;
        // A register this user cannot write is refused by the log before
        // anything is sent, with its own words: no run of theirs can need
        // the lock.
        if (error == EACCES || error == EROFS || error == EPERM)
            return;
        throw Failure{ExitFailure, u"cannot lock "_s + register_ + u": "_s + Fs::SystemReason(error)};
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        throw Failure{ExitFailure, register_ + u" is not a regular file"_s};
    }
    if (!TakeLock(m_fd)) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        if (error == EAGAIN || error == EACCES)
            throw Failure{ExitFailure,
                          u"another remind is running on "_s + register_ + u"; try again once it has ended"_s};
        throw Failure{ExitFailure, u"cannot lock "_s + register_ + u": "_s + Fs::SystemReason(error)};
    }
}

RunLock::~RunLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
