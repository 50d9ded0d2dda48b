// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Watches a test that must not wait on the named pipe at `path`. Should the
// test still be running after `patience`, whatever waits on the pipe is let
// go (its other end opened and closed, again and again), so the test ends
// and fails instead of hanging; Released() then says so.
class PipeRelease
{
public:
    explicit PipeRelease(const QString &path, std::chrono::seconds patience = std::chrono::seconds(10))
        : m_path(QFile::encodeName(path))
        , m_thread([this, patience] { watch(patience); })
    {
    }
    ~PipeRelease() { Stop(); }
    PipeRelease(const PipeRelease &) = delete;
    PipeRelease &operator=(const PipeRelease &) = delete;

    // Ends the watch; true when something had to be let go.
    bool Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_released;
    }

private:
    void watch(std::chrono::seconds patience)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, patience, [this] { return m_stopped; }))
            return;
        m_released = true;
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopped; })) {
            // Succeeds only while someone is opening or reading the pipe.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    bool m_released = false;
    std::thread m_thread;
};
