// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "Program.h"
#include "ProgramOptions.h"
#include "RegisterName.h"
#include "Statement.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The windows are laid out for Tahoma. Debian's fonts-wine has a font with
// its metrics, but outside fontconfig's search path. Its bold face is drawn
// no heavier than the regular one, so it stays out and Qt emboldens the
// regular face instead.
void LoadTahoma()
{
    const QString file = u"/usr/share/wine/fonts/tahoma.ttf"_s;
    if (!QFontDatabase::families().contains(u"Tahoma"_s, Qt::CaseInsensitive) && QFile::exists(file))
        QFontDatabase::addApplicationFont(file);
}

QStringList ArgumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Prints what the options ask for; the exit status, or -1 to run.
int Answer(const ProgramOptions &options)
{
    switch (options.action) {
    case ProgramOptions::Action::Run: return -1;
    case ProgramOptions::Action::Print: std::fputs(options.output.toLocal8Bit().constData(), stdout); return 0;
    case ProgramOptions::Action::Fail: std::fputs(options.output.toLocal8Bit().constData(), stderr); return 2;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(u"vorbany"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(VORBANY_VERSION));
    const QStringList arguments = ArgumentsOf(argc, argv);
    // --help, --version and wrong usage answer without a display.
    const ProgramOptions early = JudgeBeforeQt(arguments);
    if (const int status = Answer(early); status >= 0)
        return status;

    // Names after "--" are registers: Qt would take "-reverse" there for
    // its own and leave nothing to open.
    const qsizetype end = QtArgumentCount(arguments);
    std::vector<char *> qtArgv(argv, argv + end);
    // Told, not shown: the platform last named is the one Qt takes.
    char platform[] = "-platform", offscreen[] = "offscreen";
    if (early.wrongWhateverQtTakes) {
        qtArgv.insert(qtArgv.end(), {platform, offscreen});
        // Qt's warnings about a platform the user did not ask for would
        // only bury the answer.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    }
    int qtArgc = int(qtArgv.size());
    qtArgv.push_back(nullptr);
    QApplication app(qtArgc, qtArgv.data());

    const ProgramOptions options = ParseProgramOptions(QCoreApplication::arguments() + arguments.mid(end));
    if (const int status = Answer(options); status >= 0)
        return status;
    if (CarriesPassword(options.registerName))
        std::fprintf(stderr, "vorbany: %s\n", qUtf8Printable(PasswordInUriWarning()));

    TApplication application(QCoreApplication::applicationFilePath());
    LoadTahoma();
    LoadQtTranslations(QLocale());
    QApplication::setWindowIcon(QIcon(u":/vorbany/vorbany-64.png"_s));
    // Docks and task bars find the launcher, and its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(VORBANY_DESKTOP_ID));
    return RunProgram(options);
}
