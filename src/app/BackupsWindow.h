// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QListWidgetItem;
class TADOTable;

#include "ui_BackupsWindow.h"

// "Nástroje" → "Zálohy…": the register's copies, automatic and the user's
// own, a copy made now, one put back, and the register checked; the copies
// and the check are vorbany-admin's work, run as a child process.
class TBackupsWindow : public QDialog, public Ui::TBackupsWindow
{
    Q_OBJECT

public:
    // `registerName` is the register's "Data Source"; `table` the grid's,
    // whose pending record is stored before a restore and whose current
    // record a problem line sets; `reread` shows the register anew in the
    // grid after a restore.
    TBackupsWindow(const QString &registerName, TADOTable *table, std::function<void()> reread,
                   QWidget *parent = nullptr);

    // Where the automatic copies are, and the user's by default.
    const QString &Folder() const { return m_folder; }
    // The file for a copy made now, `suggested` offered; empty when the user
    // cancels. A file dialog unless a test answers in advance.
    std::function<QString(const QString &suggested)> AskFileName;
    // The folder for "Zálohovat na…", `start` offered; empty when the user
    // cancels. A folder dialog unless a test answers in advance.
    std::function<QString(const QString &start)> AskFolder;
    // Where the user's own settings of this window are kept: the folder
    // last chosen.
    static QString SettingsPath();

    void Refresh();
    void BackupNowClick();
    void BackupToClick();
    void RestoreClick();
    void CheckClick();
    void ProblemActivated(QListWidgetItem *item);

private:
    // The whole register copied by the tool into `path`.
    void backupInto(const QString &path);

    QString m_register;
    QString m_folder;
    TADOTable *m_table;
    std::function<void()> m_reread;
};
