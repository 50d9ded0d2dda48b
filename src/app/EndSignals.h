// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) become
// the received() signal, delivered by the event loop: the handler only
// writes the number into a pipe, so everything else runs as an ordinary
// event, outside the signal handler. One instance at a time.
class TEndSignals : public QObject
{
    Q_OBJECT

public:
    explicit TEndSignals(QObject *parent = nullptr);
    ~TEndSignals() override;

    // While a call waits for the register's server: handles what events
    // come but the user's (the window repaints, timers run) and returns
    // false once one of the signals has come, so that the call is given up.
    // The signal itself is held back until the call has returned: storing
    // the pending record from inside the call would re-enter it.
    bool WhileServerWaits();

Q_SIGNALS:
    void received(int signal);

private:
    void readSignal();
    bool signalWaiting() const;

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    bool m_received = false;
    int m_holding = 0; // calls waiting, one inside another's events

    QList<int> m_caught;
};
