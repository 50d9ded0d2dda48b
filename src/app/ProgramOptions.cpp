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

const QCommandLineOption HelpOption({u"h"_s, u"help"_s}, QString());
const QCommandLineOption VersionOption({u"v"_s, u"version"_s}, QString());

// Qt's own help and version options would add English texts of Qt's and
// options the manual does not know; the help is ours. Options are long
// with one dash as well as two, as Qt's are: -reverse is not -r -e -v...
void AddOptions(QCommandLineParser &parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(HelpOption);
    parser.addOption(VersionOption);
    parser.addOption({UserRegisterOption, QString()});
}

bool IsOurs(const QString &option)
{
    const QString name = option.mid(option.startsWith(u"--"_s) ? 2 : 1).section(u'=', 0, 0);
    return HelpOption.names().contains(name) || VersionOption.names().contains(name) || name == UserRegisterOption;
}

ProgramOptions Fail(const QString &message)
{
    ProgramOptions options;
    options.action = ProgramOptions::Action::Fail;
    options.output = QCoreApplication::applicationName() + u": "_s + message + u"\nTry '"_s
        + QCoreApplication::applicationName() + u" --help'.\n"_s;
    return options;
}

} // namespace

ProgramOptions ParseProgramOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    AddOptions(parser);
    ProgramOptions options;
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(HelpOption)) {
        options.action = ProgramOptions::Action::Print;
        options.output = QString::fromUtf8(Usage);
        return options;
    }
    if (parser.isSet(VersionOption)) {
        options.action = ProgramOptions::Action::Print;
        options.output = QCoreApplication::applicationName() + u" " VORBANY_VERSION "\n"_s;
        return options;
    }
    if (!parsed)
        return Fail(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return Fail(u"one register at a time, not "_s + positional.join(u", "_s));
    options.userRegister = parser.isSet(UserRegisterOption);
    if (!positional.isEmpty()) {
        // The launcher's file, when a file manager opens one with it.
        options.userRegister = false;
        if (positional[0].isEmpty())
            return Fail(u"the register name is empty"_s);
        options.registerName = positional[0];
    }
    return options;
}

ProgramOptions JudgeBeforeQt(const QStringList &arguments)
{
    QCommandLineParser parser;
    AddOptions(parser);
    parser.parse(arguments);
    if (parser.isSet(HelpOption) || parser.isSet(VersionOption))
        return ParseProgramOptions(arguments);

    // Qt's options are a word with one dash, some with a value in the next
    // word; which they are only Qt knows. A word no option can take is a
    // register, and so is everything after "--".
    const qsizetype end = QtArgumentCount(arguments);
    QStringList ours{arguments.value(0)};
    QStringList registers;
    bool qtMayTakeSome = false, valueMayFollow = false;
    for (qsizetype i = 1; i < end; ++i) {
        const QString &word = arguments[i];
        const bool option = word.size() > 1 && word.startsWith(u'-');
        const bool maybeQts = option && !word.startsWith(u"--"_s) && !IsOurs(word);
        if (maybeQts)
            qtMayTakeSome = true;
        else if (option)
            ours << word;
        else if (!valueMayFollow)
            registers << word;
        valueMayFollow = maybeQts && !word.contains(u'=');
    }
    registers += arguments.mid(end + 1);

    // Qt's options, as its manual names them, have one dash: an option with
    // two that is not ours is wrong usage.
    QCommandLineParser ourParser;
    AddOptions(ourParser);
    if (!ourParser.parse(ours))
        return Fail(ourParser.errorText());
    if (!qtMayTakeSome)
        return ParseProgramOptions(arguments);
    ProgramOptions options;
    options.wrongWhateverQtTakes = registers.size() > 1 || registers.contains(QString());
    return options;
}

qsizetype QtArgumentCount(const QStringList &arguments)
{
    const qsizetype dashes = arguments.indexOf(u"--"_s, 1);
    return dashes < 0 ? arguments.size() : dashes;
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
