// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// One run at a time per register: two at once would both find a customer
// not yet reminded and both write. The lock is on the register file itself,
// so that every name reaching it (a hard or a symbolic link) meets the same
// lock: an open-file-description lock on one byte SQLite never locks, reads
// nor writes, which neither blocks SQLite's own locks nor is dropped when a
// connection closes, and which ends with the process. A register on a
// server is locked there (ReminderLog).
//
// Take it before any connection to the register and let it go after the
// last: closing its descriptor drops every POSIX lock this process holds on
// the file, SQLite's among them.
class RunLock
{
public:
    // Throws Failure when another run holds the lock, or it cannot be had.
    explicit RunLock(const QString &register_);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

private:
    int m_fd = -1;
};
