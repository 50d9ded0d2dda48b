// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

class QThread;

// The copies the program makes of its register by itself: the day's first
// at the start, beside the window, and one at the close when the register
// changed in the session. A copy that fails never stops the program: the
// reason goes to standard error, into one error box (the first failure of
// the session only) and is remembered for the backups window until an
// automatic copy succeeds again.
class TAutoBackup : public QObject
{
    Q_OBJECT

public:
    // The copies of the register file `registerPath` go into `folder`.
    TAutoBackup(const QString &registerPath, const QString &folder, QObject *parent = nullptr);
    ~TAutoBackup() override; // waits for a copy in hand

    const QString &Folder() const { return m_folder; }

    // The day's copy off the GUI thread; a failure is told once the event
    // loop runs.
    void StartOfDay(QDate today);
    // Waits for the start's copy, then copies the register when `changed`.
    void AtClose(bool changed, const QDateTime &now);

    // The failure of the last automatic copy into `folder`, with its time;
    // empty when it succeeded or none was tried.
    static QString LastFailure(const QString &folder);

private:
    void wait();
    void failed(const QString &reason);
    void succeeded();

    QString m_registerPath;
    QString m_folder;
    QThread *m_thread = nullptr;
    bool m_told = false;
};
