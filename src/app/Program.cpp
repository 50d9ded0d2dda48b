#include "Program.h"

#include "Application.h"
#include "Connection.h"
#include "EndSignals.h"
#include "Errors.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString startConnectionString;

} // namespace

QString StartConnectionString()
{
    return startConnectionString.isEmpty() ? TADOConnection::DefaultConnectionString() : startConnectionString;
}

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
    QString reason;
    if (Form1 && Form1->ADOTable1->Active()) {
        try {
            Form1->ADOTable1->CheckBrowseMode();
        } catch (const Exception &e) {
            reason = e.Message();
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
            reason = u"Unknown error"_s;
        }
    }
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "vorbany: ended by %s; the record being edited was not stored: %s\n",
                     sigabbrev_np(signal) ? sigabbrev_np(signal) : "a signal", reason.toLocal8Bit().constData());
    }
    // Every event loop ends, a box's too.
    QCoreApplication::exit(reason.isEmpty() ? 0 : 1);
}

int RunProgram(const ProgramOptions &options)
{
    QString dataSource = options.registerName;
    if (options.userRegister) {
        dataSource = UserRegisterPath();
        // Left unmade, the connection's own boxes follow this one.
        Application->Guard([&dataSource] { MakeRegisterIfMissing(dataSource); });
    }
    startConnectionString = dataSource.isEmpty() ? QString() : ConnectionStringFor(dataSource);

    // The first window made is the main window: closing it ends the program.
    new TForm1;
    Form1->setAttribute(Qt::WA_DeleteOnClose, false);

    // The record entry window waits hidden until Form1's button shows it.
    new TPridatZaznam;

    TEndSignals endSignals;
    QObject::connect(&endSignals, &TEndSignals::received, &endSignals, &EndBySignal);

    Form1->show();
    const int status = QApplication::exec();
    delete PridatZaznam;
    delete Form1;
    return status;
}
