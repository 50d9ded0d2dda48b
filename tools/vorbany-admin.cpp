// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin: looks after register files from the command line, for
// setting up a new machine, bringing data over, scripts, demos and
// benchmarks.

#include "AdminSupport.h"
#include "CommandLine.h"
#include "DateText.h"
#include "Errors.h"
#include "Files.h"
#include "RegisterName.h"

#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Tests stand on a fixed day through this; it is not for users.
void UseTodayFromEnvironment()
{
    const QString today = qEnvironmentVariable("VORBANY_TODAY");
    if (today.isEmpty())
        return;
    const QDate date = QDate::fromString(today, u"yyyy-MM-dd"_s);
    if (!date.isValid())
        throw Failure{ExitFailure, u"VORBANY_TODAY must be a date as YYYY-MM-DD, not '"_s + today + u"'"_s};
    SetClock([date] { return QDateTime(date, QTime(12, 0)); });
}

int Run(const QStringList &args)
{
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        std::fputs(qUtf8Printable(Help()), stdout);
        return 0;
    }
    if (args.contains(u"--version"_s) || args.contains(u"-v"_s)) {
        std::fputs("vorbany-admin " VORBANY_VERSION "\n", stdout);
        return 0;
    }
    if (args.isEmpty())
        throw UsageError(u"no command given"_s);
    UseTodayFromEnvironment();
    if (std::any_of(args.cbegin(), args.cend(), CarriesPassword))
        PrintError(PasswordInUriWarning());
    const TCommand *command = FindCommand(args[0]);
    if (!command)
        throw UsageError(u"unknown command '"_s + args[0] + u"'"_s);
    return command->run(TArguments(*command, args.mid(1)));
}

// The offscreen platform complains of a missing runtime folder it never
// uses; stderr is for the tool's own messages.
void QuietAboutRuntimeDir(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(u"QStandardPaths:"_s))
        return;
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char *argv[])
{
    Fs::InstallSignalCleanup(); // before any file is made
    // Paper needs fonts, which only a GUI application has; from cron or a
    // terminal there is no display, and none is needed.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const TCommand *command = args.isEmpty() ? nullptr : FindCommand(args[0]);
    const bool paper = command && NeedsPaper(*command, args.mid(1));
    if (paper && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (paper)
        qInstallMessageHandler(QuietAboutRuntimeDir);
    // Either also takes LC_TIME for the date texts.
    const std::unique_ptr<QCoreApplication> app
        = paper ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    try {
        return Run(QCoreApplication::arguments().mid(1));
    } catch (const Exception &e) {
        PrintError(e.Message());
        return ExitCodeOf(e);
    } catch (const std::exception &e) {
        PrintError(QString::fromLocal8Bit(e.what()));
        return ExitFailure;
    }
}
