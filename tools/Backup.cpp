// SPDX-License-Identifier: GPL-3.0-or-later
// backup: a copy of a register as it stood at one moment, taken while other
// programs go on using it.

#include "Backup.h"
#include "AdminSupport.h"
#include "Commands.h"
#include "DailyBackup.h"
#include "DateText.h"
#include "NewRegister.h"
#include "FieldDefs.h"
#include "Files.h"
#include "RegisterCopy.h"
#include "RegisterEngine.h"
#include "RegisterName.h"
#include "SqliteEngine.h"
#include "WholeCopy.h"

#include <QDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

qint64 CountRecords(TEngine &engine)
{
    const auto count = engine.Prepare(u"SELECT count(*) FROM "_s + QuoteIdentifier(RegisterTableName));
    return count->Step() ? count->Int64(0) : 0;
}

// A file through the engine's online backup: never a copy of the bytes,
// which another program's write could tear. The caller names `out`.
qint64 BackupFileInto(const QString &source, const Fs::NewFile &out)
{
    qint64 count = 0;
    WithEngine(u"cannot back up"_s, source, [&] { BackupRegisterFile(Fs::PlainPath(source), out.TemporaryPath()); });
    TSqliteEngine copy(out.TemporaryPath(), true, 0);
    RequireRegisterTable(copy, source);
    WithEngine(u"cannot back up"_s, source, [&] { count = CountRecords(copy); });
    return count;
}

qint64 BackupFile(const QString &source, const QString &target)
{
    RequireRegisterFile(source); // before anything is made
    Fs::NewFile out(target);
    const qint64 count = BackupFileInto(source, out);
    out.Commit();
    return count;
}

// Makes a new register whole or not at all, `fill` adding its records.
using TRegisterMaker = std::function<void(const std::function<void(TEngine &)> &fill)>;

// Every table, read in one snapshot of the source, into a new register
// `make` makes.
qint64 CopyWhole(const QString &source, const TRegisterMaker &make)
{
    const std::unique_ptr<TEngine> from = OpenRegisterEngine(source, true);
    WithEngine(u"cannot back up"_s, source, [&] { from->Begin(TEngine::TTransaction::Snapshot); });
    RequireRegisterTable(*from, source);
    qint64 count = 0;
    QStringList notes;
    make([&](TEngine &engine) {
        WithEngine(u"cannot back up"_s, source, [&] { count = WholeCopy::CopyInto(*from, engine, notes); });
    });
    try {
        from->Commit();
    } catch (const Exception &) {
        // Only read: the copy is whole either way.
    }
    for (const QString &note : std::as_const(notes))
        PrintError(u"note: "_s + note);
    return count;
}

} // namespace

qint64 CopyRegister(const QString &source, const QString &target)
{
    if (IsServerRegister(source) || IsServerRegister(target))
        return CopyWhole(source, [&target](const auto &fill) { MakeRegister(target, fill); });
    return BackupFile(source, target);
}

namespace {

// The program's own daily copy, for a register the program is not started
// on every day (one on a server, say): into the same folder, by the same
// rotation; a server's register becomes a register file there.
int BackupDaily(const QString &source)
{
    if (!IsServerRegister(source))
        RequireRegisterFile(source); // before anything is made
    const QString folder = BackupFolderFor(source, Fs::DataHome());
    const QString base = BackupBaseName(source);
    const QDate today = Date().date;
    qint64 count = 0;
    const QString made = MakeDailyBackup(base, folder, today, [&](const Fs::NewFile &copy) {
        if (!IsServerRegister(source)) {
            count = BackupFileInto(source, copy);
            return;
        }
        count = CopyWhole(source, [&](const auto &fill) {
            try {
                WriteNewRegister(copy, fill);
            } catch (const EOleException &e) {
                throw CannotMakeRegister(copy.Path(), e.Message());
            }
        });
    });
    if (made.isEmpty()) {
        std::printf("Today's backup of %s is there already: %s.\n", qUtf8Printable(DisplayName(source)),
                    qUtf8Printable(QDir(folder).filePath(DailyBackupName(base, today))));
        return 0;
    }
    std::printf("Backed up %lld %s of %s to %s.\n", count, count == 1 ? "customer" : "customers",
                qUtf8Printable(DisplayName(source)), qUtf8Printable(made));
    return 0;
}

} // namespace

int Backup(const TArguments &args)
{
    if (args.IsSet(u"daily"_s))
        return BackupDaily(args.Operands(u"backup --daily"_s, {u"the REGISTER"_s})[0]);
    const QStringList operands = args.Operands(u"backup"_s, {u"the REGISTER"_s, u"the backup file OUT to make"_s});
    const QString &source = operands[0];
    const QString &target = operands[1];
    if (!IsServerRegister(target))
        RequireNothingAt(target);

    const qint64 count = CopyRegister(source, target);
    std::printf("Backed up %lld %s of %s to %s.\n", count, count == 1 ? "customer" : "customers",
                qUtf8Printable(DisplayName(source)), qUtf8Printable(DisplayName(target)));
    return 0;
}
