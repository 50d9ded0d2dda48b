// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoBackup.h"

#include "DailyBackup.h"
#include "Errors.h"
#include "FileSystem.h"

#include <QThread>

#include <cstdio>

QThread *StartDailyBackup(const QString &registerPath, QDate today)
{
    const QString folder = BackupFolderFor(registerPath, Fs::DataHome());
    QThread *thread = QThread::create([registerPath, folder, today] {
        // Nothing of this may reach the event loop: a backup that fails
        // never stops the program.
        try {
            MakeDailyBackup(registerPath, folder, today);
        } catch (const Exception &e) {
            std::fprintf(stderr, "vorbany: the daily backup of %s failed: %s\n", qUtf8Printable(registerPath),
                         qUtf8Printable(e.Message()));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "vorbany: the daily backup of %s failed: %s\n", qUtf8Printable(registerPath),
                         e.what());
        }
    });
    thread->start(QThread::LowPriority);
    return thread;
}
