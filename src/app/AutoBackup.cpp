// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoBackup.h"

#include "Application.h"
#include "DailyBackup.h"
#include "DateText.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QThread>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Beside the copies, so that a later session's window shows it too; hidden,
// and no copy's name, so that the rotation passes it over.
QString FailureFile(const QString &folder)
{
    return QDir(folder).filePath(u".posledni-chyba"_s);
}

// The failures of this session, for a folder where even the note cannot be
// written (the folder itself could not be made).
QMutex failuresLock;
QHash<QString, QString> sessionFailures;

QString FailureOf(const std::function<void()> &copy)
{
    try {
        copy();
        return {};
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
}

} // namespace

TAutoBackup::TAutoBackup(const QString &registerPath, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_registerPath(registerPath)
    , m_folder(folder)
{
}

TAutoBackup::~TAutoBackup()
{
    wait();
}

void TAutoBackup::wait()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // A failure the thread posted is told before anything else happens.
    QCoreApplication::sendPostedEvents(this);
}

void TAutoBackup::StartOfDay(QDate today)
{
    wait();
    m_thread = QThread::create([this, today] {
        // Nothing of this may reach the event loop from here.
        const QString reason = FailureOf([&] { MakeDailyBackup(m_registerPath, m_folder, today); });
        if (reason.isEmpty()) {
            succeeded();
            return;
        }
        QMetaObject::invokeMethod(this, [this, reason] { failed(reason); }, Qt::QueuedConnection);
    });
    m_thread->start(QThread::LowPriority);
}

void TAutoBackup::AtClose(bool changed, const QDateTime &now)
{
    wait();
    if (!changed)
        return;
    const QString reason = FailureOf([&] { MakeClosingBackup(m_registerPath, m_folder, now); });
    if (reason.isEmpty())
        succeeded();
    else
        failed(reason);
}

void TAutoBackup::failed(const QString &reason)
{
    std::fprintf(stderr, "vorbany: the automatic backup of %s failed: %s\n", qUtf8Printable(m_registerPath),
                 qUtf8Printable(reason));
    const QString note = DateTimeToStr(Now()) + u": "_s + reason;
    {
        const QMutexLocker locker(&failuresLock);
        sessionFailures.insert(m_folder, note);
    }
    QSaveFile file(FailureFile(m_folder));
    if (file.open(QIODevice::WriteOnly) && file.write(note.toUtf8()) >= 0)
        file.commit();
    if (m_told || !Application)
        return;
    m_told = true;
    Application->ShowException(u"Automatickou zálohu registru %1 se nepodařilo vytvořit: %2\n"
                               u"Záloha se zkusí znovu při dalším spuštění; zálohovat lze i v okně "
                               u"Nástroje – Zálohy."_s.arg(m_registerPath, reason));
}

void TAutoBackup::succeeded()
{
    {
        const QMutexLocker locker(&failuresLock);
        sessionFailures.remove(m_folder);
    }
    QFile::remove(FailureFile(m_folder));
}

QString TAutoBackup::LastFailure(const QString &folder)
{
    {
        const QMutexLocker locker(&failuresLock);
        if (const auto found = sessionFailures.constFind(folder); found != sessionFailures.cend())
            return *found;
    }
    QFile file(FailureFile(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}
