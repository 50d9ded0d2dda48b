// SPDX-License-Identifier: GPL-3.0-or-later
// restore: a backup put back into an existing register in place, every
// table in one transaction, so that programs that have it open see changes made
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
#include "SafetyCopies.h"
#include "SqliteEngine.h"
#include "WholeCopy.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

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
    QStringList problems;
    WithEngine(u"cannot read the backup"_s, backupPath, [&] {
        from->Begin(TEngine::TTransaction::Snapshot);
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
    const QString safetyCopy = SafetyCopyPath(registerPath, QDateTime::currentDateTime());
    WholeCopy::TRestored restored;
    QStringList notes;
    WithEngine(u"cannot restore into"_s, registerPath, [&] {
        to->Begin(TEngine::TTransaction::Write);
        // Other programs' writes wait until the register is whole again; a
        // file's write lock, taken at the begin, already holds them off.
        // The flue tables' lock first, as their writers take it.
        to->LockForNewTables();
        to->LockRegisterForRestore();
        // What the restore replaces is kept, as it is now that no other
        // program can change it: a wrong backup put back is then not the
        // end of the records it replaced, nor of a report issued since.
        CopyRegister(registerPath, safetyCopy);
        std::printf("Kept a copy of %s as it was in %s.\n", qUtf8Printable(DisplayName(registerPath)),
                    qUtf8Printable(safetyCopy));
        std::fflush(stdout);
        // Every table at once: the customers, their flues and visits, the
        // settings (the dates' format among them) are the backup's now.
        restored = WholeCopy::Replace(*from, *to, notes);
        // Programs that have the register open read it anew.
        MarkRestored(*to);
        to->Commit();
        // Into the file itself, so that nothing of the restore waits in a
        // log for the next program to open it.
        to->EmptyLog(3000);
    });
    for (const QString &note : std::as_const(notes))
        PrintError(u"note: "_s + note);

    const qint64 count = restored.customers;
    std::printf("Restored %lld %s from %s into %s.\n", count, count == 1 ? "customer" : "customers",
                qUtf8Printable(DisplayName(backupPath)), qUtf8Printable(DisplayName(registerPath)));
    // Issued on paper, and now only in the safety copy: the numbers are
    // never given again, but the user must know which reports they were.
    if (!restored.reportsSince.isEmpty())
        std::printf("Reports issued since the backup, now only in the safety copy: %s.\n",
                    qUtf8Printable(restored.reportsSince.join(u", "_s)));
    return 0;
}
