// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegisterEngine.h"

#include "AdminSupport.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "Files.h"
#include "PgEngine.h"
#include "RegisterName.h"
#include "SqliteEngine.h"

#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

// Opens a register through the engine its path calls for, PostgreSQL for a server URI and SQLite
// for a file, and checks that it has a register's table. An engine's EOleException becomes a
// Failure that names the register, with the message passed through WithoutPassword; other
// exceptions go through unchanged. RequireRegisterTable is a separate step for the caller, to be
// run before the SELECT from SelectAllFieldsSql, which names the same fields.
void WithEngine(const QString &doing, const QString &path, const std::function<void()> &what)
{
    try {
        what();
    } catch (const EOleException &e) {
        throw Failure{ExitFailure, doing + u' ' + DisplayName(path) + u": "_s + WithoutPassword(e.Message(), path)};
    }
}

std::unique_ptr<TEngine> OpenRegisterEngine(const QString &path, bool readOnly)
{
    std::unique_ptr<TEngine> engine;
    if (IsServerRegister(path)) {
        WithEngine(u"cannot open the register"_s, path, [&] { engine = std::make_unique<TPgEngine>(path, readOnly); });
        return engine;
    }
    // Checked ahead of the engine and outside WithEngine, so a missing file is reported in plain
    // words and not as an engine error.
    RequireRegisterFile(path);
    WithEngine(u"cannot open the register"_s, path,
               [&] { engine = std::make_unique<TSqliteEngine>(Fs::PlainPath(path), readOnly, 3000); });
    return engine;
}

void RequireRegisterFile(const QString &path)
{
    RequireRegularOrMissing(path, u"a register file"_s);
    if (!QFileInfo::exists(path))
        throw Failure{ExitFailure, u"cannot open the register "_s + path + u": there is no such file"_s};
}

void RequireRegisterTable(TEngine &engine, const QString &path)
{
    QList<TColumnInfo> columns;
    try {
        columns = engine.Columns(RegisterTableName.toString());
    } catch (const EOleException &e) {
        throw Failure{ExitFailure, DisplayName(path) + u" is not a register: "_s + WithoutPassword(e.Message(), path)};
    }
    if (columns.isEmpty())
        throw Failure{ExitFailure, DisplayName(path) + u" is not a register: it has no table \"Vorbany\""_s};
    QSet<QString> names;
    for (const TColumnInfo &column : std::as_const(columns))
        names.insert(column.name);
    // Extra columns are accepted. Names are compared with their case, and the first field missing
    // is the one reported.
    for (const TFieldDef &def : RegisterFields) {
        if (!names.contains(def.FieldName.toString()))
            throw Failure{ExitFailure,
                          DisplayName(path) + u" is not a register: its table \"Vorbany\" has no field \""_s
                              + def.FieldName.toString() + u'"'};
    }
}

QString SelectAllFieldsSql()
{
    QStringList columns;
    for (const TFieldDef &def : RegisterFields)
        columns << QuoteIdentifier(def.FieldName);
    // Column i of the result is RegisterFields[i], which TRecordCheck counts on when it reads by
    // index. Sorting by the first field keeps the order the same from run to run.
    return u"SELECT "_s + columns.join(u", "_s) + u" FROM "_s + QuoteIdentifier(RegisterTableName) + u" ORDER BY "_s
        + QuoteIdentifier(RegisterFields[0].FieldName);
}
