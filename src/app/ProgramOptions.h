// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of the program. With nothing on it the program
// opens "Vorbany.mdb" in the current directory, as it always has.
struct ProgramOptions
{
    enum class Action {
        Run,   // start the windows
        Print, // print Output to standard output and end with status 0
        Fail,  // print Output to standard error and end with status 2
    };
    Action action = Action::Run;
    QString output;
    // The register named on the command line, handed to the connection as
    // its "Data Source" as it is; empty for the default.
    QString registerName;
    // The user's own register (the desktop launcher's choice), made empty
    // on the first start.
    bool userRegister = false;
    // Wrong usage whatever Qt takes for its own options (two registers, an
    // empty name): only the words it is told with wait for Qt, which then
    // needs no display.
    bool wrongWhateverQtTakes = false;
};

// `arguments` as main() gets them, the program name first, judged before
// there is an application object to need a display: --help, --version, an
// option with two dashes not ours, and wrong usage when no word may be Qt's
// own option (-style, -reverse...). Run otherwise, for ParseProgramOptions
// to judge once Qt has taken its own.
ProgramOptions JudgeBeforeQt(const QStringList &arguments);

// `arguments` as the application object leaves them, without Qt's own
// options, followed by the "--" and what comes after it.
ProgramOptions ParseProgramOptions(const QStringList &arguments);

// How many of `arguments`, from the first, Qt's application object may see:
// those before the "--" that ends the options. What follows are register
// names, however much they look like Qt's options (-reverse, -style=x).
qsizetype QtArgumentCount(const QStringList &arguments);

// $XDG_DATA_HOME/vorbany/Vorbany.mdb, ~/.local/share/vorbany/Vorbany.mdb
// when that is not set.
QString UserRegisterPath();

// Makes an empty register at `path` unless something is there already, and
// the folder it needs; true when it made one. It never overwrites: the
// register is written beside the target under a temporary name and moved
// into place only when complete. Throws Exception with the reason.
bool MakeRegisterIfMissing(const QString &path);
