// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoBackup.h"

#include "Application.h"
#include "BackupProgress.h"
#include "DailyBackup.h"
#include "DateText.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Beside the copies, so that a later session's window shows it too; hidden,
// and no copy's name, so that the rotation passes it over.
QString FailureFile(const QString &folder)
{
    return QDir(folder).filePath(u".posledni-chyba"_s);
}

// A failure of a copy made after the main window had gone, until the next
// start tells it: its time on the first line, the reason after it.
QString UntoldFailureFile(const QString &folder)
{
    return QDir(folder).filePath(u".chyba-pri-zavreni"_s);
}

bool WriteWhole(const QString &path, const QString &text)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

TAutoBackup::TPace testPace;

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

void TAutoBackup::SetPace(TPace newPace)
{
    testPace = std::move(newPace);
}

// On the copy's thread.
bool TAutoBackup::step(qint64 done, qint64 total)
{
    if (testPace.pace)
        testPace.pace();
    m_done = done;
    m_total = total;
    return !m_stop;
}

void TAutoBackup::StartOfDay(QDate today)
{
    wait();
    m_thread = QThread::create([this, today] {
        // Nothing of this may reach the event loop from here.
        QString made;
        const QString reason = FailureOf([&] {
            made = MakeDailyBackup(m_registerPath, m_folder, today,
                                   [this](qint64 done, qint64 total) { return step(done, total); });
        });
        if (!reason.isEmpty()) {
            QMetaObject::invokeMethod(this, [this, reason] { failed(reason); }, Qt::QueuedConnection);
            return;
        }
        // Today's copy there already, or this one stopped by the close: the
        // last failure still stands.
        if (!made.isEmpty())
            succeeded();
    });
    m_thread->start(QThread::LowPriority);
    tellFailureAtLastClose();
}

void TAutoBackup::AtClose(bool changed, const QDateTime &now)
{
    m_closing = true;
    // One window for whatever copy is in hand once the moment has passed:
    // the start's, when the user closes soon after the start, then the
    // close's.
    std::unique_ptr<TBackupProgress> window;
    QTimer show, refresh;
    show.setSingleShot(true);
    connect(&show, &QTimer::timeout, this, [&] {
        window = std::make_unique<TBackupProgress>();
        window->setObjectName(u"BackupProgress"_s);
        connect(window.get(), &TBackupProgress::skipped, this, [this] { m_stop = true; });
        window->SetProgress(m_done, m_total);
        window->show();
        window->SkipButton->setFocus();
        refresh.start(50);
    });
    connect(&refresh, &QTimer::timeout, this, [&] { window->SetProgress(m_done, m_total); });
    show.start(testPace.showAfterMs);

    runWithProgress();
    if (!changed || m_stop)
        return;
    m_done = 0;
    m_total = 0;
    m_thread = QThread::create([this, now] {
        QString made;
        const QString reason = FailureOf([&] {
            made = MakeClosingBackup(m_registerPath, m_folder, now,
                                     [this](qint64 done, qint64 total) { return step(done, total); });
        });
        if (!reason.isEmpty())
            QMetaObject::invokeMethod(this, [this, reason] { failed(reason); }, Qt::QueuedConnection);
        else if (!made.isEmpty())
            succeeded();
    });
    m_thread->start();
    runWithProgress();
}

// The events go on while the copy in hand runs, so that its window can show
// and take a skip; a signal ending the program ends the loop early, and the
// copy stops.
void TAutoBackup::runWithProgress()
{
    if (m_thread) {
        QEventLoop loop;
        bool ended = false;
        connect(m_thread, &QThread::finished, &loop, [&] {
            ended = true;
            loop.quit();
        });
        if (!m_thread->isFinished()) {
            loop.exec();
            if (!ended)
                m_stop = true;
        }
    }
    wait();
}

void TAutoBackup::Stop()
{
    m_closing = true;
    m_stop = true;
    wait();
}

void TAutoBackup::failed(const QString &reason)
{
    std::fprintf(stderr, "vorbany: the automatic backup of %s failed: %s\n", qUtf8Printable(m_registerPath),
                 qUtf8Printable(reason));
    const QString when = DateTimeToStr(Now());
    const QString note = when + u": "_s + reason;
    {
        const QMutexLocker locker(&failuresLock);
        sessionFailures.insert(m_folder, note);
    }
    WriteWhole(FailureFile(m_folder), note);
    // With the main window gone a box would stand alone, and the program
    // would wait for it to go: the next start tells it.
    if (m_closing) {
        WriteWhole(UntoldFailureFile(m_folder), when + u'\n' + reason);
        return;
    }
    if (m_told || !Application)
        return;
    m_told = true;
    Application->ShowException(u"Automatickou zálohu registru %1 se nepodařilo vytvořit: %2\n"
                               u"Záloha se zkusí znovu při dalším spuštění; zálohovat lze i v okně "
                               u"Nástroje – Zálohy."_s.arg(m_registerPath, reason));
}

// Once, whether the note can be removed or not; it counts as the session's
// box, so that a start failing alike does not add a second.
void TAutoBackup::tellFailureAtLastClose()
{
    QFile file(UntoldFailureFile(m_folder));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    file.remove();
    const qsizetype lineEnd = text.indexOf(u'\n');
    if (lineEnd < 0 || m_told || !Application)
        return;
    m_told = true;
    Application->ShowException(u"Automatickou zálohu registru %1 při posledním zavření programu (%2) se "
                               u"nepodařilo vytvořit: %3\n"
                               u"Zůstala předchozí záloha; zálohovat lze i v okně Nástroje – Zálohy."_s.arg(
                                   m_registerPath, text.left(lineEnd), text.mid(lineEnd + 1)));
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
