// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackupProgress.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

TBackupProgress::TBackupProgress(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The main window has gone; the entry window or a customer's card may
    // still be up, and must not take a change now.
    setWindowModality(Qt::ApplicationModal);
    SkipButton->setDefault(true);
    SkipButton->setFocus();
    connect(SkipButton, &QPushButton::clicked, this, &TBackupProgress::reject);
}

void TBackupProgress::SetProgress(qint64 done, qint64 total)
{
    const qint64 steps = ProgressBar->maximum();
    ProgressBar->setValue(total > 0 ? int(qBound<qint64>(0, done * steps / total, steps)) : 0);
}

void TBackupProgress::reject()
{
    if (!SkipButton->isEnabled())
        return;
    // The copy stops within a step; the window goes with it.
    SkipButton->setEnabled(false);
    Message->setText(u"Záloha se přeskakuje…"_s);
    emit skipped();
}
