// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramOptions.h"

#include "Errors.h"
#include "FileSystem.h"
#include "NewRegister.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString UserRegisterOption = u"user-register"_s;

const char Usage[] = R"(Usage: vorbany [options] [REGISTER]

Vorbany: a register of a chimney sweep's customers.
Without REGISTER it opens Vorbany.mdb in the current directory.

Arguments:
  REGISTER           The register file to open, or a postgresql:// URI naming
                     a register on a PostgreSQL server.

Options:
  --user-register    Open your own register, $XDG_DATA_HOME/vorbany/Vorbany.mdb
                     (~/.local/share/vorbany/Vorbany.mdb), and make it empty
                     when it is not there yet; a REGISTER named as well is
                     opened instead. The menu's launcher starts the program
                     so, with the file a file manager opens in it.
  -h, --help         Show this help.
  -v, --version      Show the version.

Qt's own options, such as -style, are taken too.
)";

struct QtOptionsSplit
{
    QStringList kept;         // the arguments without Qt's options
    qsizetype end = 0;        // where "--" ends the options, or the count
};

// Takes out the options Qt's application object takes for itself (its
// platform's and the widgets'), as it would, so that the command line is
// judged before anything needs a display. After "--" nothing is Qt's.
QtOptionsSplit SplitQtOptions(const QStringList &arguments)
{
    static const QStringList withValue{u"platform"_s,        u"platformpluginpath"_s,
                                       u"platformtheme"_s,   u"plugin"_s,
                                       u"qwindowgeometry"_s, u"geometry"_s,
                                       u"qwindowtitle"_s,    u"title"_s,
                                       u"qwindowicon"_s,     u"icon"_s,
                                       u"display"_s,         u"name"_s,
                                       u"session"_s,         u"style"_s,
                                       u"stylesheet"_s,      u"qmljsdebugger"_s};
    static const QStringList alone{u"reverse"_s, u"widgetcount"_s, u"testability"_s,
                                   u"nograb"_s,  u"dograb"_s,      u"sync"_s};
    QtOptionsSplit split;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (i > 0 && argument == u"--"_s) {
            split.kept += arguments.mid(i);
            split.end = i;
            return split;
        }
        if (i == 0 || !argument.startsWith(u'-')) {
            split.kept << argument;
            continue;
        }
        const QString name = argument.mid(argument.startsWith(u"--"_s) ? 2 : 1);
        if (alone.contains(name))
            continue;
        if (withValue.contains(name)) {
            ++i; // its value, when there is one
            continue;
        }
        const qsizetype equals = name.indexOf(u'=');
        if (equals > 0 && withValue.contains(name.left(equals)))
            continue;
        split.kept << argument;
    }
    split.end = arguments.size();
    return split;
}

} // namespace

ProgramOptions ParseProgramOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's own help and version options would add English texts of Qt's and
    // options the manual does not know; the help is ours.
    const QCommandLineOption help({u"h"_s, u"help"_s}, QString());
    const QCommandLineOption version({u"v"_s, u"version"_s}, QString());
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption({UserRegisterOption, QString()});

    ProgramOptions options;
    const bool parsed = parser.parse(SplitQtOptions(arguments).kept);
    if (parser.isSet(help)) {
        options.action = ProgramOptions::Action::Print;
        options.output = QString::fromUtf8(Usage);
        return options;
    }
    if (parser.isSet(version)) {
        options.action = ProgramOptions::Action::Print;
        options.output = QCoreApplication::applicationName() + u" " VORBANY_VERSION "\n"_s;
        return options;
    }
    const auto fail = [&options](const QString &message) {
        options.action = ProgramOptions::Action::Fail;
        options.output = QCoreApplication::applicationName() + u": "_s + message + u"\nTry '"_s
            + QCoreApplication::applicationName() + u" --help'.\n"_s;
        return options;
    };
    if (!parsed)
        return fail(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return fail(u"one register at a time, not "_s + positional.join(u", "_s));
    options.userRegister = parser.isSet(UserRegisterOption);
    if (!positional.isEmpty()) {
        // The launcher's file, when a file manager opens one with it.
        options.userRegister = false;
        if (positional[0].isEmpty())
            return fail(u"the register name is empty"_s);
        options.registerName = positional[0];
    }
    return options;
}

qsizetype QtArgumentCount(const QStringList &arguments)
{
    return SplitQtOptions(arguments).end;
}

QString UserRegisterPath()
{
    return Fs::DataHome() + u"/vorbany/Vorbany.mdb"_s;
}

bool MakeRegisterIfMissing(const QString &path)
{
    const QFileInfo target(path);
    // Whatever is there (even a broken file) is the user's; the connection
    // reports what is wrong with it.
    if (target.exists() || target.isSymLink())
        return false;
    const QString folder = target.absolutePath();
    if (!Fs::MakePrivateFolders(folder))
        throw Exception(u"Nelze vytvořit složku "_s + folder);

    // The register is the user's alone, as its folder is.
    try {
        Fs::NewFile file(path, Fs::NewFile::Access::Private);
        WriteNewRegister(file);
        // False when someone made it in the meantime: theirs stays, ours goes.
        return file.TryCommit();
    } catch (const EOleException &e) {
        throw Exception(u"Nelze vytvořit registr "_s + path + u": "_s + e.Message());
    } catch (const Exception &e) {
        // The file's own failures name it already.
        throw Exception(u"Nelze vytvořit registr: "_s + e.Message());
    }
}
