// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChildProcess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// An option as help texts and manual pages write one: -h, --format.
const QRegularExpression OptionPattern(u"(?<![\\w/-])--?[A-Za-z][A-Za-z0-9-]*"_s);

QSet<QString> OptionsIn(const QString &text)
{
    QSet<QString> options;
    for (const QRegularExpressionMatch &match : OptionPattern.globalMatch(text))
        options << match.captured();
    return options;
}

QString HelpOf(const QString &program)
{
    QProcess process;
    StartWithoutDisplay(process, program, {u"--help"_s});
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The commands a help text lists: the first word of each line under
// "Commands:" that is indented by two spaces.
QSet<QString> CommandsIn(const QString &help)
{
    QSet<QString> commands;
    static const QRegularExpression entry(u"^  ([a-z][a-z-]*)(?: |$)"_s);
    bool inCommands = false;
    for (const QString &line : help.split(u'\n')) {
        if (line == u"Commands:"_s)
            inCommands = true;
        else if (line.isEmpty())
            inCommands = false;
        else if (const QRegularExpressionMatch match = entry.match(line); inCommands && match.hasMatch())
            commands << match.captured(1);
    }
    return commands;
}

// A manual page's source as its reader sees the words: \- a hyphen, font
// changes gone.
QStringList ManualLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.replace(u"\\-"_s, u"-"_s);
    static const QRegularExpression fonts(u"\\\\f(?:\\(..|\\[[^]]*\\]|.)"_s);
    text.remove(fonts);
    return text.split(u'\n');
}

// The tags of the manual's indented paragraphs (.TP), without their macro
// and quotes: "-h, --help", "create --demo N FILE".
QStringList ManualTags(const QStringList &lines)
{
    static const QRegularExpression macro(u"^\\.[A-Z]{1,2}\\s+"_s);
    QStringList tags;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].startsWith(u".TP"_s))
            tags << QString(lines[i + 1]).remove(macro).remove(u'"').simplified();
    }
    return tags;
}

QString Listed(QSet<QString> set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(u", "_s);
}

} // namespace

class TestManPages : public QObject
{
    Q_OBJECT

private slots:
    void matchTheHelp_data();
    void matchTheHelp();
};

void TestManPages::matchTheHelp_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    QTest::newRow("vorbany") << QStringLiteral(VORBANY) << QStringLiteral(MAN_DIR "/vorbany.1");
    QTest::newRow("vorbany-admin") << QStringLiteral(VORBANY_ADMIN) << QStringLiteral(MAN_DIR "/vorbany-admin.1");
}

// Every option and command the help offers is described in the manual, and
// the manual describes no option the program does not take.
void TestManPages::matchTheHelp()
{
    QFETCH(QString, program);
    QFETCH(QString, page);
    const QString help = HelpOf(program);
    QVERIFY2(help.contains(u"Usage: "_s), qPrintable(program + u": no help"_s));
    const QStringList lines = ManualLines(page);
    QVERIFY2(lines.size() > 10, qPrintable(page));
    const QStringList tags = ManualTags(lines);

    const QSet<QString> helpOptions = OptionsIn(help);
    QVERIFY2(helpOptions.contains(u"--help"_s), qPrintable(help));
    const QSet<QString> missing = helpOptions - OptionsIn(lines.join(u'\n'));
    QVERIFY2(missing.isEmpty(), qPrintable(u"offered by --help, not in "_s + page + u": "_s + Listed(missing)));

    const QSet<QString> stale = OptionsIn(tags.join(u'\n')) - helpOptions;
    QVERIFY2(stale.isEmpty(), qPrintable(u"described in "_s + page + u", not offered by --help: "_s + Listed(stale)));

    QSet<QString> described;
    for (const QString &tag : tags)
        described << tag.section(u' ', 0, 0);
    const QSet<QString> undescribed = CommandsIn(help) - described;
    QVERIFY2(undescribed.isEmpty(),
             qPrintable(u"commands of --help without an entry in "_s + page + u": "_s + Listed(undescribed)));
}

QTEST_GUILESS_MAIN(TestManPages)
#include "tst_manpages.moc"
