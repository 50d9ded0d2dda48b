// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "ui_BackupProgress.h"

// "Záloha registru": the close's copy of the register on its way, shown
// when it takes more than a moment. The copy can be skipped (the button,
// Esc, the window's close button); the copy before it then stays the newest.
// It takes every input while it is up: the program is ending, and nothing
// may change the register under the copy.
class TBackupProgress : public QDialog, public Ui::TBackupProgress
{
    Q_OBJECT

public:
    explicit TBackupProgress(QWidget *parent = nullptr);

    // `done` pages copied of `total`.
    void SetProgress(qint64 done, qint64 total);

    // Esc and the window's close button skip the copy, as the button does.
    void reject() override;

signals:
    void skipped();
};
