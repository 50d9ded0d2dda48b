// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QThread;

// The copies the program makes of its register by itself: the day's first
// at the start, beside the window, and one at the close when the register
// changed in the session. A copy that fails never stops the program: the
// reason goes to standard error, into one error box (the first failure of
// the session only) and is remembered for the backups window until an
// automatic copy succeeds again. A copy that fails once the main window
// has gone is told at the next start instead, over its window.
class TAutoBackup : public QObject
{
    Q_OBJECT

public:
    // The copies of the register file `registerPath` go into `folder`.
    TAutoBackup(const QString &registerPath, const QString &folder, QObject *parent = nullptr);
    ~TAutoBackup() override; // waits for a copy in hand

    const QString &Folder() const { return m_folder; }

    // The day's copy off the GUI thread; a failure is told once the event
    // loop runs. A failure of the last close's copy is told first.
    void StartOfDay(QDate today);
    // Waits for the start's copy, then copies the register when `changed`;
    // the copies run off the GUI thread, and one that takes more than a
    // moment shows its progress in a window where it can be skipped. A
    // signal to end the program skips them too.
    void AtClose(bool changed, const QDateTime &now);
    // Stops a copy in hand and waits for it to go: the program ends at once.
    void Stop();

    // The failure of the last automatic copy into `folder`, with its time;
    // empty when it succeeded or none was tried.
    static QString LastFailure(const QString &folder);

    // Tests stand in for a slow copy, a quick one or one that fails: `pace`
    // runs on the copy's thread before each step of it (a throw fails the
    // copy), and the progress window shows once the copies at the close
    // have taken `showAfterMs`.
    struct TPace
    {
        std::function<void()> pace;
        int showAfterMs = 500;
    };
    static void SetPace(TPace pace);

private:
    void wait();
    void runWithProgress();
    bool step(qint64 done, qint64 total);
    void failed(const QString &reason);
    void succeeded();
    void tellFailureAtLastClose();

    QString m_registerPath;
    QString m_folder;
    QThread *m_thread = nullptr;
    bool m_told = false;
    // Set once the main window has gone: no box may show then.
    bool m_closing = false;
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_done = 0;
    std::atomic<qint64> m_total = 0;
};
