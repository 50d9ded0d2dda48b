// SPDX-License-Identifier: GPL-3.0-or-later
#include "Program.h"

#include "Application.h"
#include "AutoBackup.h"
#include "Connection.h"
#include "DailyBackup.h"
#include "DateText.h"
#include "EndSignals.h"
#include "Errors.h"
#include "FileSystem.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Set once the program is ending without its windows (a signal, a lost
// display): -1 while it is not, else the exit status.
int endingStatus = -1;

// Stores a record pending in the grid as closing the window does, but with
// no window to report in: every message from here to the end, an open cell
// editor's included, goes to standard error, and a refused record makes the
// status 1.
void StorePendingRecord(const QByteArray &how)
{
    endingStatus = 0;
    if (!Application)
        return;
    static bool storing = false;
    Application->SetMessageSink([how](const TApplication::Box &box) {
        const QByteArray text = box.text.toLocal8Bit();
        if (storing) {
            std::fprintf(stderr, "vorbany: %s; the record being edited was not stored: %s\n", how.constData(),
                         text.constData());
            endingStatus = 1;
        } else {
            std::fprintf(stderr, "vorbany: %s: %s\n", how.constData(), text.constData());
        }
    });
    Application->SetConfirmAnswer([](const TApplication::Box &) { return false; });
    if (Form1 && Form1->ADOTable1->Active()) {
        storing = true;
        Application->Guard([] { Form1->ADOTable1->CheckBrowseMode(); });
        storing = false;
    }
}

// Qt ends the process with exit() when the X connection breaks; this is the
// last moment the pending record can still be stored. After the main block
// has released the windows it does nothing.
void StoreAtExit()
{
    if (endingStatus < 0 && Form1)
        StorePendingRecord("ended without its display");
}

} // namespace

bool LoadQtTranslations(const QLocale &locale)
{
    if (locale.language() != QLocale::Czech)
        return false;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void EndBySignal(int signal)
{
    const QByteArray how = QByteArray("ended by SIG") + (sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
    StorePendingRecord(how);
    // Every event loop running ends, a box's too; one not yet started is
    // not started.
    QCoreApplication::exit(endingStatus);
}

int RunProgram(const ProgramOptions &options)
{
    endingStatus = -1;
    // From here on a signal waits for the event loop, however early it
    // comes.
    TEndSignals endSignals;
    QObject::connect(&endSignals, &TEndSignals::received, &endSignals, &EndBySignal);
    static const bool storeAtExit = std::atexit(StoreAtExit) == 0;
    Q_UNUSED(storeAtExit);

    QString dataSource = options.registerName;
    if (options.userRegister) {
        dataSource = UserRegisterPath();
        // Left unmade, the connection's own boxes follow this one.
        Application->Guard([&dataSource] { MakeRegisterIfMissing(dataSource); });
    }

    // Closing the main window ends the program: the entry window is made
    // not to keep it running (TPridatZaznam's constructor).
    // A register on a server may keep a call waiting for seconds (a row
    // another workstation holds locked): the window keeps painting, and a
    // signal gives the call up, so that the program ends as it would
    // otherwise.
    TRegisterName name;
    if (!dataSource.isEmpty())
        name.dataSource = dataSource;
    new TForm1(name, [&endSignals] { return endSignals.WhileServerWaits(); });
    Form1->setAttribute(Qt::WA_DeleteOnClose, false);

    // The record entry window waits hidden until Form1's button shows it.
    Form1->SetEntryWindow(new TPridatZaznam(Form1->ADOTable1));

    Form1->show();
    // Once the window is up, and beside it: a large register takes a while
    // to copy, and the user should not wait for it.
    std::unique_ptr<TAutoBackup> backup;
    QTimer::singleShot(0, Form1, [&backup] {
        const TADOConnection *connection = Form1->ADOConnection1;
        if (connection->Connected() && connection->Engine() && !connection->FilePath().isEmpty()
            && !connection->ReadOnly()) {
            backup = std::make_unique<TAutoBackup>(connection->FilePath(),
                                                   BackupFolderFor(connection->FilePath(), Fs::DataHome()));
            backup->StartOfDay(Date().date);
        }
    });
    const int status = endingStatus >= 0 ? endingStatus : QApplication::exec();
    // The day's work gets a copy at its end; a program ended by a signal
    // (a logout) leaves at once, with the start's copy if it was made.
    if (backup && endingStatus >= 0) {
        backup->Stop();
    } else if (backup) {
        // The program has ended for the user: no window it leaves may
        // change the register under the copy.
        for (QWidget *window : QApplication::topLevelWidgets())
            window->hide();
        const TDateTime now = Now();
        backup->AtClose(Form1->ADOConnection1->WritesStored() > 0, QDateTime(now.date, now.time));
    }
    backup.reset();
    delete PridatZaznam;
    delete Form1;
    return status;
}
