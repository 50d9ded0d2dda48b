// SPDX-License-Identifier: GPL-3.0-or-later
#include "EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Read by the handler: only a lock-free atomic type is safe there.
volatile sig_atomic_t writeEnd = -1;

extern "C" void OnEndSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal the loop has yet to read.
    [[maybe_unused]] const auto written = ::write(writeEnd, &number, 1);
    errno = saved;
}

} // namespace

TEndSignals::TEndSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TEndSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : EndingSignals) {
        // A signal ignored from the start (nohup) stays ignored.
        struct sigaction previous = {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
        m_caught.append(signal);
    }
}

TEndSignals::~TEndSignals()
{
    for (const int signal : std::as_const(m_caught))
        std::signal(signal, SIG_DFL);
    writeEnd = -1;
    for (const int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TEndSignals::readSignal()
{
    unsigned char number = 0;
    int first = 0;
    while (::read(m_pipe[0], &number, 1) == 1) {
        if (first == 0)
            first = number;
    }
    // A logout sends SIGHUP and SIGTERM close together: the program ends
    // once, and a second signal must not cut short the storing of the
    // pending record.
    if (first != 0 && !m_received) {
        m_received = true;
        Q_EMIT received(first);
    }
}

bool TEndSignals::signalWaiting() const
{
    if (m_pipe[0] < 0)
        return false;
    pollfd readEnd{m_pipe[0], POLLIN, 0};
    return ::poll(&readEnd, 1, 0) > 0;
}

bool TEndSignals::WhileServerWaits()
{
    if (m_notifier && m_holding++ == 0)
        m_notifier->setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (m_notifier && --m_holding == 0)
        m_notifier->setEnabled(true);
    if (!m_received)
        return !signalWaiting();
    // The program is ending already and this call stores the pending
    // record: a second signal must not cut it short (see readSignal).
    unsigned char number = 0;
    while (::read(m_pipe[0], &number, 1) == 1) {}
    return true;
}
