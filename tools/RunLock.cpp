// SPDX-License-Identifier: GPL-3.0-or-later

#include "RunLock.h"

#include "Failure.h"
#include "FileSystem.h"
#include "RegisterName.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

RunLock::RunLock(const QString &register_)
{
    if (IsServerRegister(register_))
        return;
    m_path = register_ + u".remind-lock"_s;
    m_fd
        = ::open(QFile::encodeName(Fs::PlainPath(m_path)).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (m_fd < 0)
        throw Failure{ExitFailure, u"cannot make the lock file "_s + m_path + u": "_s + Fs::SystemReason(errno)};
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw Failure{ExitFailure, m_path + u" is not a regular file"_s};
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            throw Failure{ExitFailure,
                          u"another remind is running on "_s + register_ + u" (it holds "_s + m_path
                              + u"); try again once it has ended"_s};
        throw Failure{ExitFailure, u"cannot lock "_s + m_path + u": "_s + Fs::SystemReason(error)};
    }
}

RunLock::~RunLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
