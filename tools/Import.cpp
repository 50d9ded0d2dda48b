// SPDX-License-Identifier: GPL-3.0-or-later
// import: a new register from the "Vorbany" table of an Access file, from a
// CSV file or from another register (every table of it), keeping every
// record's ID, texts and NULLs; with --append the customers added to a
// register in use, under new IDs, with the history another register holds
// of them.

#include "AdminSupport.h"
#include "Commands.h"
#include "Files.h"
#include "ImportRecords.h"
#include "ImportSources.h"
#include "RegisterEngine.h"
#include "RegisterName.h"
#include "WholeCopy.h"

#include <QFile>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// An existing register file, as the program makes an empty one at its
// first start; anything else at `path` stays refused as taken.
bool IsRegisterFileAt(const QString &path)
{
    if (IsServerRegister(path) || !Fs::FileIdentityOf(path) || !Fs::NonRegularFileKind(path).isEmpty())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArrayView("SQLite format 3\0", 16);
}

std::unique_ptr<TEngine> OpenForWriting(const QString &path, const QString &doing)
{
    std::unique_ptr<TEngine> engine = OpenRegisterEngine(path, false);
    RequireRegisterTable(*engine, path);
    bool readOnly = false;
    WithEngine(doing, path, [&] { readOnly = engine->ReadOnly(RegisterTableName.toString()); });
    if (readOnly)
        throw Failure{ExitFailure, doing + u' ' + DisplayName(path) + u": it is read-only"_s};
    return engine;
}

qint64 CustomerCount(TEngine &engine)
{
    const auto count = engine.Prepare(u"SELECT count(*) FROM "_s + QuoteIdentifier(RegisterTableName));
    return count->Step() ? count->Int64(0) : 0;
}

// Fills an existing register that holds no customer yet, in one
// transaction, as import fills a new one: the source's IDs kept, but for
// those the register gave or names before.
void FillEmptyRegister(const QString &path, const std::function<void(TEngine &, ImportDates &)> &fill,
                       ImportDates &dates)
{
    const QString doing = u"cannot import into"_s;
    const std::unique_ptr<TEngine> engine = OpenForWriting(path, doing);
    WithEngine(doing, path, [&] {
        engine->Begin(TEngine::TTransaction::Write);
        // The flue tables' writers queue on it; so does whatever comes
        // beside the customers.
        engine->LockForNewTables();
        if (const qint64 held = CustomerCount(*engine); held > 0) {
            throw Failure{ExitFailure,
                          DisplayName(path)
                              + u" already holds %1 %2; not overwriting it (import --append adds the "
                                "customers to them under new IDs)"_s.arg(held)
                                    .arg(held == 1 ? u"customer"_s : u"customers"_s)};
        }
        // Dates stored in it before set the format, as in a register in use.
        if (const std::optional<QString> kept = StoredDatePattern(*engine))
            dates.TakeFormat(*kept);
        fill(*engine, dates);
        engine->ContinueIdsAfterLargest();
        engine->Commit();
    });
}

// A register on a server that holds no customer (emptied, or made by
// `create`) is filled as an empty file is; anything else goes to
// MakeRegister, which makes one or says why not.
bool IsEmptyServerRegister(const QString &uri)
{
    try {
        const std::unique_ptr<TEngine> engine = OpenRegisterEngine(uri, true);
        bool empty = false;
        WithEngine(u"cannot import into"_s, uri, [&] {
            empty = engine->TableExists(RegisterTableName.toString()) && CustomerCount(*engine) == 0;
        });
        return empty;
    } catch (const Failure &) {
        return false;
    }
}

// The other tables of a register that import reads the customers of, in
// a snapshot of their own.
std::unique_ptr<TEngine> OpenRestOf(const QString &source)
{
    std::unique_ptr<TEngine> engine = OpenRegisterEngine(source, true);
    WithEngine(u"cannot read"_s, source, [&] { engine->Begin(TEngine::TTransaction::Snapshot); });
    return engine;
}

void PrintNotes(const QStringList &notes)
{
    for (const QString &note : notes)
        PrintError(u"note: "_s + note);
}

// `renumbered` records came with IDs up to `usedBefore`, given or named
// before, and got new ones.
void PrintSummary(const QString &done, qint64 count, const QString &target, qint64 longTexts,
                  qint64 renumbered = 0, qint64 usedBefore = 0)
{
    QString summary = done.arg(count).arg(count == 1 ? u"customer"_s : u"customers"_s, DisplayName(target));
    if (longTexts > 0) {
        summary += u"; %1 longer than %2 characters, kept whole"_s
                       .arg(longTexts == 1 ? u"1 text is"_s : u"%1 texts are"_s.arg(longTexts))
                       .arg(RegisterTextSize);
    }
    if (renumbered > 0) {
        summary += (renumbered == 1 ? u"; 1 came with an ID the register had given or named before (up to %2) and "
                                      "got a new one"_s
                                    : u"; %1 came with IDs the register had given or named before (up to %2) and "
                                      "got new ones"_s)
                       .arg(renumbered)
                       .arg(usedBefore);
    }
    std::printf("%s.\n", qUtf8Printable(summary));
}

// The value of --preview N, if given.
std::optional<qint64> PreviewRows(const TArguments &args)
{
    if (!args.IsSet(u"preview"_s))
        return std::nullopt;
    const QString value = args.Value(u"preview"_s);
    bool ok = false;
    const qint64 rows = value.toLongLong(&ok);
    if (!ok || rows < 0)
        throw UsageError(u"--preview takes a number of rows, not '"_s + value + u"'"_s);
    return rows;
}

// The source's customers added to a register in use, all in one
// transaction or none; with a preview, nothing is written and what would be
// is printed.
int Append(const TArguments &args, bool keepDates, std::optional<qint64> previewRows)
{
    const QStringList operands
        = args.Operands(u"import --append"_s, {u"the SOURCE file"_s, u"the REGISTER to add to"_s});
    const QString &source = operands[0];
    const QString &target = operands[1];
    const QString doing = u"cannot add to the register"_s;

    std::unique_ptr<TEngine> engine;
    if (previewRows) {
        engine = OpenRegisterEngine(target, true);
        RequireRegisterTable(*engine, target);
    } else {
        engine = OpenForWriting(target, doing);
    }
    SourceFile input(source);
    const SourceKind kind = KindOf(input);
    if (kind.native && !IsServerRegister(target) && Fs::FileIdentityOf(source) == Fs::FileIdentityOf(target))
        throw Failure{ExitFailure, source + u" is the register itself"_s};

    // The preview lists every date the register would not read, whatever
    // --keep-dates says.
    ImportDates dates(keepDates && !previewRows);
    std::optional<Preview> preview;
    if (previewRows)
        preview.emplace(*previewRows);
    qint64 count = 0, longTexts = 0;
    if (preview) {
        // Only the format is read from the register: the program using it
        // is not held up while a long file is read.
        WithEngine(doing, target, [&] {
            engine->Begin(TEngine::TTransaction::Snapshot);
            dates.TakeFormat(FindRegisterDateFormat(*engine).pattern);
            engine->Rollback();
        });
        Intake intake(source, dates, nullptr, &*preview, true);
        ReadSource(input, kind, intake);
        preview->Print(dates.Pattern());
        return 0;
    }
    // Another register brings its customers' flues and visits along.
    const std::unique_ptr<TEngine> rest = kind.native ? OpenRestOf(source) : nullptr;
    QStringList notes;
    WithEngine(doing, target, [&] {
        engine->Begin(TEngine::TTransaction::Write);
        if (rest)
            engine->LockForNewTables();
        dates.TakeFormat(FindRegisterDateFormat(*engine).pattern);
        ImportWriter writer(*engine, target, ImportWriter::Ids::New);
        Intake intake(source, dates, &writer, nullptr, true);
        count = ReadSource(input, kind, intake);
        longTexts = intake.LongTexts();
        dates.Store(*engine);
        if (rest)
            WholeCopy::Merge(*rest, *engine, {writer.Given(), 0}, WholeCopy::TMerge::Append, notes);
        engine->Commit();
    });
    PrintNotes(notes);
    PrintSummary(u"Added %1 %2 to %3"_s, count, target, longTexts);
    return 0;
}

} // namespace

int Import(const TArguments &args)
{
    const bool keepDates = args.IsSet(u"keep-dates"_s);
    const std::optional<qint64> preview = PreviewRows(args);
    if (args.IsSet(u"append"_s))
        return Append(args, keepDates, preview);
    if (preview)
        throw UsageError(u"--preview goes with --append"_s);
    const QStringList operands = args.Operands(u"import"_s, {u"the SOURCE file"_s, u"the NEW register to make"_s});
    const QString &source = operands[0];
    const QString &target = operands[1];

    // Nothing is made when the target is taken or the source cannot be read.
    // A register without customers yet, as the program makes at its first
    // start or one emptied, is filled instead.
    const bool existing = IsServerRegister(target) ? IsEmptyServerRegister(target) : IsRegisterFileAt(target);
    if (!existing && !IsServerRegister(target))
        RequireNothingAt(target);
    SourceFile input(source);
    const SourceKind kind = KindOf(input);
    // A register file moves to a server or into an empty register through
    // import; to a new file by a copy.
    if (kind.native && !IsServerRegister(target) && !existing)
        throw Failure{ExitFailure, source + u" is a register already; copy the file instead"_s};
    if (kind.native && existing && !IsServerRegister(target) && Fs::FileIdentityOf(source) == Fs::FileIdentityOf(target))
        throw Failure{ExitFailure, source + u" is the register itself"_s};

    // Another register's tables come along: the customers' flues, visits
    // and issued reports, the sweep, the report counter.
    const std::unique_ptr<TEngine> rest = kind.native ? OpenRestOf(source) : nullptr;
    qint64 count = 0, longTexts = 0, renumbered = 0, usedBefore = 0;
    QStringList notes;
    ImportDates dates(keepDates);
    const auto fill = [&](TEngine &engine, ImportDates &into) {
        usedBefore = existing ? WholeCopy::CustomerIdsUsed(engine) : 0;
        ImportWriter writer(engine, target, ImportWriter::Ids::Kept, usedBefore);
        Intake intake(source, into, &writer, nullptr, false);
        count = ReadSource(input, kind, intake);
        // History the source keeps of customers it no longer has stays
        // theirs: a new ID is above those too.
        writer.Finish(rest ? WholeCopy::CustomerIdsUsed(*rest) : 0);
        into.Store(engine);
        longTexts = writer.LongTexts();
        renumbered = writer.Renumbered();
        if (rest)
            WholeCopy::Merge(*rest, engine, {writer.Given(), usedBefore}, WholeCopy::TMerge::Fill, notes);
    };
    if (existing)
        FillEmptyRegister(target, fill, dates);
    else
        MakeRegister(target, [&](TEngine &engine) { fill(engine, dates); });
    PrintNotes(notes);
    PrintSummary(u"Imported %1 %2 into %3"_s, count, target, longTexts, renumbered, usedBefore);
    return 0;
}
