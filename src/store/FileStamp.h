// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// What a register file looks like from outside the engine: enough to tell
// whether something other than the engine wrote it since it was last seen.
struct TFileStamp
{
    qint64 size = 0;
    qint64 modifiedNs = 0;
    // The engine's own count of changes, kept in the file's header. Every
    // commit in rollback-journal mode adds one; in WAL mode it stands still.
    quint32 changeCounter = 0;
    bool wal = false;

    bool SameFileContents(const TFileStamp &other) const
    {
        return size == other.size && modifiedNs == other.modifiedNs;
    }
};

// std::nullopt when the file cannot be looked at or is shorter than the
// engine's header.
std::optional<TFileStamp> FileStampOf(const QString &path);
