// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QFileInfoList>
#include <QString>

// What a restore keeps of the register it replaces: a copy beside the
// register file, or in the current folder for a register on a server, where
// the user looks first and never among the daily copies that the rotation
// removes; named NAME-pred-obnovou-YYYY-MM-DDTHHMMSS.mdb.

// A name for the copy made at `now` that no file has yet.
QString SafetyCopyPath(const QString &registerName, const QDateTime &now);
// The register's safety copies there are, newest first.
QFileInfoList SafetyCopies(const QString &registerName);
