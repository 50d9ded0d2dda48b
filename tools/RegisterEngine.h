// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Registers reached through their engine alone, for the commands that copy,
// put back or look over every record as stored.

#include "Statement.h"

#include <QString>

#include <functional>
#include <memory>

// The engine holding the register `path` (a file or a postgresql:// URI).
// A file must exist and be a regular file. Fails naming the register.
std::unique_ptr<TEngine> OpenRegisterEngine(const QString &path, bool readOnly);

// Fails unless `path` names an existing regular file.
void RequireRegisterFile(const QString &path);

// Fails unless the engine holds a table "Vorbany" with every field of a
// register: `path` names the register in the message.
void RequireRegisterTable(TEngine &engine, const QString &path);

// Runs `what`, turning the engine's failures into one line naming `doing`
// and the register.
void WithEngine(const QString &doing, const QString &path, const std::function<void()> &what);

// SELECT of every field of a register, in the register's order.
QString SelectAllFieldsSql();
