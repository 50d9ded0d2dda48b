// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Connection.h"
#include "Failure.h"
#include "Statement.h"
#include "Table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// C0 and C1 control characters and DEL, which a terminal may act upon.
bool IsControl(QChar c);
// A text for a CSV field: tabs and line breaks may stay (quoted), other
// control characters would reach a terminal.
QByteArray CsvText(QString text);
// A line to standard output; Failure when it cannot be written, so that a
// command never ends well with its output lost.
[[noreturn]] void FailWriting();
void Print(const QByteArray &line);

// A field as one cell of a tab-separated line that a terminal shows: a tab
// or line break becomes a space, other control characters the replacement
// character, so a register can neither split the line nor drive the
// terminal.
QByteArray Flat(const QString &text);

// The record ID `text` given to `option` ("--customer"); a usage error
// unless it is a whole number above 0.
qint64 ParseId(const QString &option, const QString &text);

// One line on stderr, "vorbany-admin: " first, line breaks folded.
void PrintError(QString message);

// Makes a new register in `path` (a file, or a postgresql:// URI naming a
// database on a server) and lets `fill` add records through the store's
// statements, all in one transaction.
// Never overwrites anything: fails when the file exists or the database has
// a register already, and leaves nothing behind when it fails or is stopped
// by a signal (a server drops a transaction whose connection ends).
void MakeRegister(const QString &path, const std::function<void(TEngine &)> &fill);

// A failure of the engine while a register is made, named as MakeRegister
// names its own.
Failure CannotMakeRegister(const QString &path, const QString &reason);

// One line on stderr when the register `path` writes its dates otherwise
// than the session's locale does: its dates are read as it writes them.
void NoteDateFormat(const QString &path, const QString &pattern);

// A register opened for reading through the store, as the program opens it:
// the same field binding, the same messages, its dates in the register's
// format (noted on stderr when that is not the session's).
class RegisterReader
{
public:
    explicit RegisterReader(const QString &path);
    TADOTable &Table() { return m_table; }
    TADOConnection &Connection() { return m_connection; }

private:
    TADOConnection m_connection;
    TADOTable m_table;
};
