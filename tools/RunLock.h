// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// One run at a time per register: two at once would both find a customer
// not yet reminded and both write. A lock file beside a register file,
// never removed (removing it would race with the next run), held by
// flock() until the process ends; a register on a server is locked there
// (ReminderLog).
class RunLock
{
public:
    // Throws Failure when another run holds the lock, or it cannot be had.
    explicit RunLock(const QString &register_);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

private:
    QString m_path;
    int m_fd = -1;
};
