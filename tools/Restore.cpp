// SPDX-License-Identifier: GPL-3.0-or-later
// restore: a backup's records put back into an existing register in place,
// in one transaction, so that programs that have it open see changes made
// elsewhere rather than a file swapped under them.

#include "AdminSupport.h"
#include "Commands.h"
#include "FieldDefs.h"
#include "FileSystem.h"
#include "Files.h"
#include "RecordSql.h"
#include "RegisterDates.h"
#include "RegisterEngine.h"
#include "RegisterName.h"
#include "SqliteEngine.h"

#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// IDs handed out since the backup are never handed out again: a program
// still showing such a record must not find its edit landing on another.
QString KeepIdsAboveSql(TEngine &engine)
{
    const QString table = QuoteIdentifier(RegisterTableName);
    const QString id = QuoteIdentifier(RegisterFields[0].FieldName);
    if (engine.Kind() == TEngineKind::PostgreSQL) {
        return u"SELECT setval(pg_get_serial_sequence(?, ?), greatest(coalesce(max("_s + id
            + u"), 1), nextval(pg_get_serial_sequence(?, ?)) - 1)) FROM "_s + table;
    }
    return {}; // AUTOINCREMENT remembers the largest ID it ever gave
}

} // namespace

int Restore(const QStringList &args)
{
    const QStringList operands = Operands(u"restore"_s, args, {u"the BACKUP"_s, u"the REGISTER to put it back into"_s});
    const QString &backupPath = operands[0];
    const QString &registerPath = operands[1];
    if (!IsServerRegister(backupPath) && !IsServerRegister(registerPath) && QFileInfo::exists(backupPath)
        && Fs::FileIdentityOf(backupPath) == Fs::FileIdentityOf(registerPath))
        throw Failure{ExitFailure, backupPath + u" and "_s + registerPath + u" are the same file"_s};

    const std::unique_ptr<TEngine> from = OpenRegisterEngine(backupPath, true);
    RequireRegisterTable(*from, backupPath);
    const std::unique_ptr<TEngine> to = OpenRegisterEngine(registerPath, false);
    RequireRegisterTable(*to, registerPath);
    if (to->ReadOnly(RegisterTableName.toString()))
        throw Failure{ExitFailure, u"cannot restore into "_s + DisplayName(registerPath) + u": it is read-only"_s};

    std::unique_ptr<TRows> select;
    std::optional<QString> datePattern;
    WithEngine(u"cannot read the backup"_s, backupPath, [&] {
        from->Begin(TEngine::TTransaction::Snapshot);
        datePattern = StoredDatePattern(*from);
        select = from->PrepareWalk(SelectAllFieldsSql());
    });

    qint64 count = 0;
    const QString table = QuoteIdentifier(RegisterTableName);
    WithEngine(u"cannot restore into"_s, registerPath, [&] {
        to->Begin(TEngine::TTransaction::Write);
        // Other programs' writes wait until the register is whole again; a
        // file's write lock, taken at the begin, already holds them off.
        if (to->Kind() == TEngineKind::PostgreSQL)
            to->Execute(u"LOCK TABLE "_s + table + u" IN SHARE ROW EXCLUSIVE MODE"_s);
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
        if (const QString sql = KeepIdsAboveSql(*to); !sql.isEmpty()) {
            const auto keep = to->Prepare(sql);
            // The table as SQL names it, the column as it is called.
            const std::optional<QString> name = QuoteIdentifier(RegisterTableName);
            const std::optional<QString> id = RegisterFields[0].FieldName.toString();
            keep->Bind(1, name);
            keep->Bind(2, id);
            keep->Bind(3, name);
            keep->Bind(4, id);
            keep->Run();
        }
        to->Commit();
        // Into the file itself, so that nothing of the restore waits in a
        // log for the next program to open it.
        to->EmptyLog(3000);
    });

    std::printf("Restored %lld %s from %s into %s.\n", count, count == 1 ? "customer" : "customers",
                qUtf8Printable(DisplayName(backupPath)), qUtf8Printable(DisplayName(registerPath)));
    return 0;
}
