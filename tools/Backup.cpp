// SPDX-License-Identifier: GPL-3.0-or-later
// backup: a copy of a register as it stood at one moment, taken while other
// programs go on using it.

#include "Backup.h"
#include "AdminSupport.h"
#include "Commands.h"
#include "FieldDefs.h"
#include "Files.h"
#include "RecordSql.h"
#include "RegisterDates.h"
#include "RegisterCopy.h"
#include "RegisterEngine.h"
#include "RegisterName.h"
#include "SqliteEngine.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

qint64 CountRecords(TEngine &engine)
{
    const auto count = engine.Prepare(u"SELECT count(*) FROM "_s + QuoteIdentifier(RegisterTableName));
    return count->Step() ? count->Int64(0) : 0;
}

// A file through the engine's online backup: never a copy of the bytes,
// which another program's write could tear.
qint64 BackupFile(const QString &source, const QString &target)
{
    RequireRegisterFile(source); // before anything is made
    Fs::NewFile out(target);
    qint64 count = 0;
    WithEngine(u"cannot back up"_s, source, [&] { BackupRegisterFile(Fs::PlainPath(source), out.TemporaryPath()); });
    {
        TSqliteEngine copy(out.TemporaryPath(), true, 0);
        RequireRegisterTable(copy, source);
        WithEngine(u"cannot back up"_s, source, [&] { count = CountRecords(copy); });
    }
    out.Commit();
    return count;
}

// Records one by one, read in one snapshot of the source, into a new
// register made whole or not at all.
qint64 CopyRecords(const QString &source, const QString &target)
{
    const std::unique_ptr<TEngine> from = OpenRegisterEngine(source, true);
    qint64 count = 0;
    WithEngine(u"cannot back up"_s, source, [&] { from->Begin(TEngine::TTransaction::Snapshot); });
    RequireRegisterTable(*from, source);
    std::unique_ptr<TRows> select;
    std::optional<QString> datePattern;
    WithEngine(u"cannot back up"_s, source, [&] {
        datePattern = StoredDatePattern(*from);
        select = from->PrepareWalk(SelectAllFieldsSql());
    });
    QStringList fields;
    for (const TFieldDef &def : RegisterFields)
        fields << def.FieldName.toString();
    MakeRegister(target, [&](TEngine &engine) {
        const std::unique_ptr<TStatement> insert = engine.Prepare(InsertSql(RegisterTableName, fields));
        WithEngine(u"cannot back up"_s, source, [&] {
            while (select->Step()) {
                for (int i = 0; i < RegisterFieldCount; ++i)
                    insert->Bind(i + 1,
                                 select->IsNull(i) ? std::nullopt : std::optional<QByteArrayView>(select->Text(i)));
                insert->Run();
                insert->Reset();
                ++count;
            }
        });
        if (datePattern)
            StoreDatePattern(engine, *datePattern);
    });
    select.reset();
    try {
        from->Commit();
    } catch (const Exception &) {
        // Only read: the copy is whole either way.
    }
    return count;
}

} // namespace

qint64 CopyRegister(const QString &source, const QString &target)
{
    return IsServerRegister(source) || IsServerRegister(target) ? CopyRecords(source, target)
                                                                : BackupFile(source, target);
}

int Backup(const QStringList &args)
{
    const QStringList operands = Operands(u"backup"_s, args, {u"the REGISTER"_s, u"the backup file OUT to make"_s});
    const QString &source = operands[0];
    const QString &target = operands[1];
    if (!IsServerRegister(target))
        RequireNothingAt(target);

    const qint64 count = CopyRegister(source, target);
    std::printf("Backed up %lld %s of %s to %s.\n", count, count == 1 ? "customer" : "customers",
                qUtf8Printable(DisplayName(source)), qUtf8Printable(DisplayName(target)));
    return 0;
}
