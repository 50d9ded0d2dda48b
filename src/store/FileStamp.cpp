// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileStamp.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<TFileStamp> FileStampOf(const QString &path)
{
    // Only ever called for a path checked to be a regular file; O_NONBLOCK
    // all the same, should a pipe have taken its place.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    unsigned char header[100];
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
        && ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    ::close(fd);
    if (!read)
        return std::nullopt;
    TFileStamp stamp;
    stamp.size = st.st_size;
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.changeCounter = quint32(header[24]) << 24 | quint32(header[25]) << 16 | quint32(header[26]) << 8 | header[27];
    stamp.wal = header[18] == 2;
    return stamp;
}
