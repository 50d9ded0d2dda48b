// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;
class QWidget;

// The "Nástroje" windows leave the work to vorbany-admin, run as a child
// process: a window and a script then import, remind, back up and check
// alike, and a stopped reminder run stops the way a signalled one does
// (the message in flight finished and recorded).

// The companion installed beside the program; VORBANY_ADMIN names another
// (the tests' build of it).
QString AdminToolPath();

// The environment the tool runs in: no display of its own (its paper needs
// only fonts) and the caller's additions, such as a password, which never
// goes on a command line where every user can read it.
QProcessEnvironment AdminToolEnvironment(const QProcessEnvironment &extra = {});

// Sets `process` up to run the tool with `args`; the caller starts it.
void PrepareAdminTool(QProcess &process, const QStringList &args, const QProcessEnvironment &extra = {});

struct TAdminToolResult
{
    int exitCode = -1;
    QByteArray output; // standard output as the tool wrote it (UTF-8)
    QString errors;    // standard error, decoded
};

// Runs the tool to its end while the event loop goes on (the window stays
// drawn, input to it is the caller's to block). Throws Exception when the
// tool cannot be started or crashes; a non-zero exit status is the caller's
// to read.
TAdminToolResult RunAdminTool(const QStringList &args, const QProcessEnvironment &extra = {});

// Where the "Nástroje" menu asks for a file: Qt's file dialog, or the
// tests' answer in its place (a file dialog on the display-less platform
// takes a name given to it only now and then).
struct TFileQuestion
{
    QWidget *parent = nullptr;
    QString caption, suggested, filter;
    bool save = false; // a save dialog asks before it replaces a file
};
using TFileAnswer = std::function<QString(const TFileQuestion &)>;
QString AskFileName(const TFileQuestion &question);
// Puts `answer` in the dialog's place until it is reset with an empty one.
void SetFileAnswer(TFileAnswer answer);
