// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ReminderPassword.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class TADOConnection;
class TADOTable;

#include "ui_RemindWindow.h"

// "Rozeslat připomínky": who is due and how, a preview of the message, the
// mail server's settings, and the run of `vorbany-admin remind` with its
// progress, each customer's outcome as it comes, and a stop that lets the
// message in flight finish and be recorded.
class TRemindWindow : public QDialog, public Ui::TRemindWindow
{
    Q_OBJECT

public:
    // `table`'s pending record is stored before the tool reads the
    // register `connection` names.
    TRemindWindow(TADOConnection *connection, TADOTable *table, QWidget *parent = nullptr);
    ~TRemindWindow() override;

    // The settings' file: vorbany/pripominky.conf in $XDG_CONFIG_HOME, else
    // in ~/.config.
    static QString SettingsPath();

    // Lists who is due and how (`remind --dry-run`), with each message.
    void Refresh();
    // Starts the run; its lines and its end come through the event loop.
    void Send();
    // SIGTERM: the tool finishes the message in flight, records it, stops.
    void Stop();
    bool Running() const { return m_process && m_process->state() != QProcess::NotRunning; }

    // True when the desktop's secret store keeps the password.
    bool KeychainAvailable() const { return m_password.Available(); }

    // Zavřít, Esc and the window's close: while the tool runs, stops it
    // first and closes once it has ended.
    void reject() override;

private:
    // A customer's line of the tool, with the message under it.
    struct TLine
    {
        QString status, name, where, why;
        QString message;
    };

    void loadSettings();
    void saveSettings() const;
    QStringList letterOptions(const QString &path) const;
    void showPreview();
    void chooseCaFile();
    void chooseLettersFile();
    void readOutput();
    void addOutcome(const QString &line);
    void finished(int exitCode, QProcess::ExitStatus status);
    void setRunning(bool running);

    TADOConnection *m_connection;
    TADOTable *m_table;
    QList<TLine> m_due;
    // The letter options the list was made with: a send with others lists
    // again first, so that the progress bar's total is the run's.
    QStringList m_listedWith;
    bool m_listed = false;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QMap<QString, int> m_counts;
    QString m_lettersPath;
    bool m_stopping = false;
    bool m_closeWhenDone = false;
    TReminderPassword m_password;
};
