// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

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

// Empty when the path names a regular file or nothing at all (or cannot be
// looked at); otherwise what it names instead, e.g. "a named pipe (FIFO)".
QString NonRegularFileKind(const QString &path);

// Whether this process may create files in the folder holding the file the
// path names (the engine keeps its journal there), with the effective user's
// rights, as the write itself would be judged.
bool FolderWritable(const QString &path);
