// SPDX-License-Identifier: GPL-3.0-or-later
// restore: a backup's records put back into an existing register in place,
// in one transaction, so that programs that have it open see changes made
// elsewhere rather than a file swapped under them.

#include "AdminSupport.h"
#include "Commands.h"
#include "FieldDefs.h"
#include "FileSystem.h"
#include "Files.h"
#include "RecordCheck.h"
#include "RecordSql.h"
#include "RegisterDates.h"
#include "RegisterCopy.h"
#include "RegisterEngine.h"
#include "RegisterName.h"
#include "SqliteEngine.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Beside the register file, or in the current folder for a register on a
// server: where the user looks first, and never among the daily copies that
// the program's rotation removes.
QString SafetyCopyPath(const QString &registerPath, const QDateTime &now)
{
    const QString stamp = u"-pred-obnovou-"_s + now.toString(u"yyyy-MM-ddTHHmmss"_s);
    QString base;
    if (IsServerRegister(registerPath)) {
        base = QDir::current().absoluteFilePath(RegisterTableName.toString() + stamp);
    } else {
        const QFileInfo file(Fs::PlainPath(registerPath));
        base = file.absoluteDir().absoluteFilePath(file.completeBaseName() + stamp);
    }
    // Two restores within one second each keep their own copy.
    QString path = base + u".mdb"_s;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + u"-"_s + QString::number(n) + u".mdb"_s;
    return path;
}

} // namespace

int Restore(const TArguments &args)
{
    const QStringList operands = args.Operands(u"restore"_s, {u"the BACKUP"_s, u"the REGISTER to put it back into"_s});
    const QString &backupPath = operands[0];
    const QString &registerPath = operands[1];
    if (!IsServerRegister(backupPath) && !IsServerRegister(registerPath) && QFileInfo::exists(backupPath)
        && Fs::FileIdentityOf(backupPath) == Fs::FileIdentityOf(registerPath))
        throw Failure{ExitFailure, backupPath + u" and "_s + registerPath + u" are the same file"_s};

    const std::unique_ptr<TEngine> from = OpenRegisterEngine(backupPath, true);
    RequireRegisterTable(*from, backupPath);
    // A view's rows are whatever its query makes of other tables; the
    // register is a table.
    bool isTable = false;
    WithEngine(u"cannot read the backup"_s, backupPath, [&] { isTable = from->TableExists(RegisterTableName.toString()); });
    if (!isTable)
        throw Failure{ExitFailure, DisplayName(backupPath) + u" is not a register: its \"Vorbany\" is not a table"_s};
    const std::unique_ptr<TEngine> to = OpenRegisterEngine(registerPath, false);
    RequireRegisterTable(*to, registerPath);
    if (to->ReadOnly(RegisterTableName.toString()))
        throw Failure{ExitFailure, u"cannot restore into "_s + DisplayName(registerPath) + u": it is read-only"_s};

    // The records are checked as `check` checks them, in the same snapshot
    // they are then copied from: a record the program could not read never
    // replaces one it can.
    std::unique_ptr<TRows> select;
    std::optional<QString> datePattern;
    QStringList problems;
    WithEngine(u"cannot read the backup"_s, backupPath, [&] {
        from->Begin(TEngine::TTransaction::Snapshot);
        datePattern = StoredDatePattern(*from);
        const TFormatSettings dates
            = WithDatePattern(FormatSettings(), FindRegisterDateFormat(*from).pattern);
        TRecordCheck check(dates, TRecordCheck::EmptyDate::Allowed);
        const auto walk = from->PrepareWalk(SelectAllFieldsSql());
        while (walk->Step())
            problems += check.Problems(*walk);
    });
    if (!problems.isEmpty()) {
        for (const QString &problem : std::as_const(problems))
            PrintError(DisplayName(backupPath) + u": "_s + problem);
        throw Failure{ExitFailure, u"nothing restored: "_s + DisplayName(backupPath) + u" has "_s
                                       + (problems.size() == 1 ? u"a record"_s : u"records"_s)
                                       + u" the program cannot read; "_s + DisplayName(registerPath)
                                       + u" is as it was"_s};
    }
    WithEngine(u"cannot read the backup"_s, backupPath,
               [&] { select = from->PrepareWalk(SelectAllFieldsSql()); });

    // What the restore replaces is kept: a wrong backup put back is then
    // not the end of the records it replaced.
    const QString safetyCopy = SafetyCopyPath(registerPath, QDateTime::currentDateTime());
    CopyRegister(registerPath, safetyCopy);
    std::printf("Kept a copy of %s as it was in %s.\n", qUtf8Printable(DisplayName(registerPath)),
                qUtf8Printable(safetyCopy));
    std::fflush(stdout);

    qint64 count = 0;
    const QString table = QuoteIdentifier(RegisterTableName);
    WithEngine(u"cannot restore into"_s, registerPath, [&] {
        to->Begin(TEngine::TTransaction::Write);
        // Other programs' writes wait until the register is whole again; a
        // file's write lock, taken at the begin, already holds them off.
        to->LockRegisterForRestore();
        to->Execute(u"DELETE FROM "_s + table);
        QStringList columns;
        for (const TFieldDef &def : RegisterFields)
            columns << def.FieldName.toString();
        const auto insert = to->Prepare(InsertSql(RegisterTableName, columns));
        WithEngine(u"cannot read the backup"_s, backupPath, [&] {
            while (select->Step()) {
                WithEngine(u"cannot restore into"_s, registerPath, [&] {
                    for (int i = 0; i < RegisterFieldCount; ++i) {
                        insert->Bind(i + 1,
                                     select->IsNull(i) ? std::nullopt : std::optional<QByteArrayView>(select->Text(i)));
                    }
                    insert->Run();
                    insert->Reset();
                });
                ++count;
            }
        });
        // The dates are the backup's now, and so is the format they are in.
        if (datePattern)
            StoreDatePattern(*to, *datePattern);
        else
            ForgetDatePattern(*to);
        // IDs handed out since the backup are never handed out again.
        to->KeepIdsAboveAnyGiven();
        // Programs that have the register open read it anew.
        MarkRestored(*to);
        to->Commit();
        // Into the file itself, so that nothing of the restore waits in a
        // log for the next program to open it.
        to->EmptyLog(3000);
    });

    std::printf("Restored %lld %s from %s into %s.\n", count, count == 1 ? "customer" : "customers",
                qUtf8Printable(DisplayName(backupPath)), qUtf8Printable(DisplayName(registerPath)));
    return 0;
}
