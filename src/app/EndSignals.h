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

Q_SIGNALS:
    void received(int signal);

private:
    void readSignal();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    bool m_received = false;
    QList<int> m_caught;
};
