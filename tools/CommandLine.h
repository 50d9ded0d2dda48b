// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands of vorbany-admin as one table: what each is called, takes
// and says in the help, and the function that runs it. The parser and the
// help both come from the table, so an option cannot be taken without its
// line in the help.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

class TArguments;

// An option of one command.
struct TOption
{
    QCommandLineOption option;
    // The usage error when a value option ends the line without its value;
    // empty: "--NAME needs a value".
    QString missing = {};
    // Puts something on paper, which needs a GUI application.
    bool paper = false;
};

// One entry of the help: the synopsis (its lines after the first indented
// under the command's arguments) and the description, both as they are
// wrapped.
struct TUsage
{
    QString synopsis;
    QString description;
};

struct TCommand
{
    QString name;
    QList<TUsage> usage;
    QList<TOption> options;
    // Returns the exit status; throws Failure (or a store Exception) to end
    // with one line on stderr.
    int (*run)(const TArguments &);
    bool paper = false; // always puts something on paper
};

// The table, in the help's order (CommandTable.cpp).
const QList<TCommand> &Commands();
const TCommand *FindCommand(const QString &name);

// The text of --help.
QString Help();

// The command's entries in the help. Throws std::logic_error when they
// name an option the command does not take or leave one of its options
// out: the help cannot drift from the parser unseen.
QString HelpEntries(const TCommand &command);

// Whether `command` given `args` (the arguments after its name) puts
// something on paper.
bool NeedsPaper(const TCommand &command, const QStringList &args);

// The arguments of one command as its parser took them: options before or
// after the operands, a value as --name VALUE or --name=VALUE.
class TArguments
{
public:
    // Throws UsageError for an unknown option or a value missing.
    TArguments(const TCommand &command, const QStringList &args);

    bool IsSet(const QString &name) const { return m_parser.isSet(name); }
    // The value given last.
    QString Value(const QString &name) const { return m_parser.value(name); }
    QStringList Values(const QString &name) const { return m_parser.values(name); }

    // The operands, one for each of `names`; `usage` ("export --visits")
    // names the command in the message when some are missing.
    QStringList Operands(const QString &usage, const QStringList &names) const;

private:
    QCommandLineParser m_parser;
};
