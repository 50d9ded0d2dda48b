// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "Failure.h"

#include <QRegularExpression>
#include <QSet>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Where the descriptions begin in the help.
constexpr qsizetype DescriptionColumn = 25;

// The name is matched exactly and without dashes, so callers strip the "--" first. The pointer
// returned leads into command.options and lasts only as long as that list is left unchanged.
const TOption *FindOption(const TCommand &command, const QString &name)
{
    for (const TOption &option : command.options) {
        if (option.option.names().contains(name))
            return &option;
    }
    return nullptr;
}

// An empty value name is also how QCommandLineOption marks a flag, so this test and the parser
// agree on which options consume a value.
bool TakesValue(const TOption &option)
{
    return !option.option.valueName().isEmpty();
}

// The first argument the parser refused, in the words the tool has always
// used; the parser's own message only if none is found.
Failure Misuse(const TCommand &command, const QStringList &args, const QString &parserMessage)
{
    // The walk goes over the arguments in the parser's own reading order, so that values are
    // skipped as values and the first bad option is the one reported.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--"_s)
            break;
        // A lone "-" is an operand to QCommandLineParser, not an option.
        if (!arg.startsWith(u'-') || arg.size() == 1)
            continue;
        // The commands have no one-letter options: "-x" is unknown.
        const bool assigned = arg.contains(u'=');
        // "--format=csv" is looked up as "format": mid(2) drops the dashes and section() keeps
        // what stands before the first "=".
        const TOption *option = arg.startsWith(u"--"_s) ? FindOption(command, arg.mid(2).section(u'=', 0, 0)) : nullptr;
        // A flag given a value, such as "--daily=1", is reported as unknown too, with the argument
        // quoted whole.
        if (!option || (assigned && !TakesValue(*option)))
            return UsageError(u"unknown option '"_s + arg + u"'"_s);
        // The increment runs only for a value option written without "=". It steps over the value,
        // so in "--note -x" the "-x" is not judged as an option; when it reaches the end, the
        // value is missing.
        if (TakesValue(*option) && !assigned && ++i == args.size()) {
            return UsageError(option->missing.isEmpty() ? arg + u" needs a value"_s : option->missing);
        }
    }
    return UsageError(parserMessage);
}

} // namespace

// Calls parse() rather than process(), which would print the error and exit by itself. Throwing
// from the constructor means that no TArguments exists for a refused command line.
TArguments::TArguments(const TCommand &command, const QStringList &args)
{
    for (const TOption &option : command.options)
        m_parser.addOption(option.option);
    // The parser skips the first argument as the program's name.
    if (!m_parser.parse(QStringList{command.name} + args))
        throw Misuse(command, args, m_parser.errorText());
}

// Returns exactly as many operands as there are names, in command line order, so callers may index
// the result without checking its size.
QStringList TArguments::Operands(const QString &usage, const QStringList &names) const
{
    const QStringList operands = m_parser.positionalArguments();
    // An empty string counts as an operand, so it would pass the count checks below.
    if (operands.contains(QString()))
        throw UsageError(u"an empty file name"_s);
    if (operands.size() < names.size())
        throw UsageError(usage + u" needs "_s + names.join(u" and "_s));
    // With one name, "a b c" is refused naming "b", the first operand too many.
    if (operands.size() > names.size())
        throw UsageError(u"unexpected argument '"_s + operands[names.size()] + u"'"_s);
    return operands;
}

// Looks at the raw arguments without parsing them, so it never throws UsageError; misuse is left
// to TArguments.
bool NeedsPaper(const TCommand &command, const QStringList &args)
{
    if (command.paper)
        return true;
    for (const TOption &option : command.options) {
        if (!option.paper)
            continue;
        for (const QString &name : option.option.names()) {
            const QString given = u"--"_s + name;
            for (const QString &arg : args) {
                // The "=" keeps longer names apart: "--letters-for-invalid" does not count as
                // "--letters", while "--letters=OUT.pdf" does.
                if (arg == given || arg.startsWith(given + u'='))
                    return true;
            }
        }
    }
    return false;
}

QString HelpEntries(const TCommand &command)
{
    // Captures a name without its dashes. The lookbehind refuses a "--" that follows a word
    // character or another dash.
    static const QRegularExpression optionName(u"(?<![\\w-])--([a-z][a-z-]*)"_s);
    QSet<QString> named;
    QString entries;
    const QString indent(DescriptionColumn, u' ');
    for (const TUsage &usage : command.usage) {
        for (const QString &text : {usage.synopsis, usage.description}) {
            for (const QRegularExpressionMatch &match : optionName.globalMatch(text))
                named << match.captured(1);
        }
        const QString synopsis = u"  "_s + QString(usage.synopsis).replace(u"\n"_s, u"\n  "_s);
        // Without a line break lastIndexOf() gives -1 and this is the whole length. "  create
        // FILE" has 13 characters and gets 12 spaces; a last line of 25 or more sends the
        // description to a line of its own.
        const qsizetype lastLine = synopsis.size() - synopsis.lastIndexOf(u'\n') - 1;
        entries += synopsis;
        entries += lastLine < DescriptionColumn ? QString(DescriptionColumn - lastLine, u' ') : u'\n' + indent;
        entries += QString(usage.description).replace(u"\n"_s, u'\n' + indent) + u'\n';
    }

    QSet<QString> taken;
    for (const TOption &option : command.options) {
        // Only the first name counts, so an alias mentioned in the help would fail the comparison
        // below.
        const QString name = option.option.names().constFirst();
        taken << name;
        // The help must show the value exactly as the option names it, as in "--demo N".
        if (TakesValue(option) && !entries.contains(u"--"_s + name + u' ' + option.option.valueName())) {
            throw std::logic_error("the help of " + command.name.toStdString() + " shows no value after --"
                                   + name.toStdString());
        }
    }
    // Compares both ways: names in the help without an option, and options without a mention. The
    // sets differ here, so their symmetric difference has at least one name to report.
    if (named != taken) {
        const QSet<QString> wrong = (named - taken) + (taken - named);
        throw std::logic_error("the help of " + command.name.toStdString() + " and its options differ in --"
                               + wrong.values().constFirst().toStdString());
    }
    return entries;
}
