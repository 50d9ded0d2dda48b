// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegisterFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

std::optional<TFileIdentity> FileIdentityOf(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // An inode number is unique only within its device, so it takes both to tell two files apart.
    return TFileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

QString NonRegularFileKind(const QString &path)
{
    struct stat st;
    // stat() follows links, so a link to a folder counts as a folder.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return u"a folder"_s;
    if (S_ISFIFO(st.st_mode))
        return u"a named pipe (FIFO)"_s;
    if (S_ISCHR(st.st_mode))
        return u"a character device"_s;
    if (S_ISBLK(st.st_mode))
        return u"a block device"_s;
    if (S_ISSOCK(st.st_mode))
        return u"a socket"_s;
    return u"not a regular file"_s;
}

bool FolderWritable(const QString &path)
{
    // The engine follows links to the file itself and journals beside it.
    const QString target = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist, and the path as given then
    // supplies the folder. For a link /a/reg to /b/reg the folder asked about is /b.
    const QString folder = QFileInfo(target.isEmpty() ? path : target).absolutePath();
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0;
}
