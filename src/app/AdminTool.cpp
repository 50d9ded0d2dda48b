// SPDX-License-Identifier: GPL-3.0-or-later
#include "AdminTool.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

// Finds the helper program, runs it as a child process and returns what it printed; it also asks
// the user for file names. RunAdminTool sets its process up through PrepareAdminTool, which takes
// the program from AdminToolPath and the variables from AdminToolEnvironment. AskFileName consults
// the function kept by SetFileAnswer before it falls back to Qt's dialogs.
QString AdminToolPath()
{
    if (const QString named = qEnvironmentVariable("VORBANY_ADMIN"); !named.isEmpty())
        return named;
    const QString beside = QCoreApplication::applicationDirPath() + u"/vorbany-admin"_s;
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString onPath = QStandardPaths::findExecutable(u"vorbany-admin"_s);
    // With no tool found anywhere the path beside the program is still returned, so that the
    // failed start names a concrete file.
    return onPath.isEmpty() ? beside : onPath;
}

QProcessEnvironment AdminToolEnvironment(const QProcessEnvironment &extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    const QStringList keys = extra.keys();
    // The caller's variables go in last, so they win over the inherited ones and over the platform
    // set above.
    for (const QString &key : keys)
        env.insert(key, extra.value(key));
    return env;
}

void PrepareAdminTool(QProcess &process, const QStringList &args, const QProcessEnvironment &extra)
{
    process.setProgram(AdminToolPath());
    process.setArguments(args);
    process.setProcessEnvironment(AdminToolEnvironment(extra));
}

TAdminToolResult RunAdminTool(const QStringList &args, const QProcessEnvironment &extra)
{
    QProcess process;
    PrepareAdminTool(process, args, extra);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A process that fails to start never emits finished, so the loop needs this second way out.
    // Read, write and timeout errors leave it running, as the tool may still be at work.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart || error == QProcess::Crashed)
            loop.quit();
    });
    process.start();
    // start() can fail at once, before the loop runs. The quit() is then lost, and exec() would
    // wait for good.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process.error() == QProcess::FailedToStart)
        throw Exception(u"Pomocný program %1 nelze spustit: %2"_s.arg(process.program(), process.errorString()));
    // The exit code means nothing after a crash, so this comes before it is read.
    if (process.exitStatus() == QProcess::CrashExit)
        throw Exception(u"Pomocný program %1 skončil chybou: %2"_s.arg(process.program(), process.errorString()));
    TAdminToolResult result;
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    result.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return result;
}

namespace {
TFileAnswer &FileAnswer()
{
    static TFileAnswer answer;
    return answer;
}
} // namespace

QString AskFileName(const TFileQuestion &question)
{
    if (FileAnswer())
        return FileAnswer()(question);
    return question.save
        ? QFileDialog::getSaveFileName(question.parent, question.caption, question.suggested, question.filter)
        : QFileDialog::getOpenFileName(question.parent, question.caption, question.suggested, question.filter);
}

void SetFileAnswer(TFileAnswer answer)
{
    FileAnswer() = std::move(answer);
}
