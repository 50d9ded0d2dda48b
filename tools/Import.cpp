// SPDX-License-Identifier: GPL-3.0-or-later
// import: a new register from the "Vorbany" table of an Access file or from
// a CSV file, keeping every record's ID, texts and NULLs; with --append the
// customers added to a register in use, under new IDs.

#include "AccessFile.h"
#include "AdminSupport.h"
#include "Commands.h"
#include "Csv.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "Files.h"
#include "Progress.h"
#include "RecordSql.h"
#include "RegisterDates.h"
#include "RegisterEngine.h"
#include "RegisterName.h"
#include "Source.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <array>
#include <cstdio>
#include <functional>
#include <limits>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int TextFieldCount = RegisterFieldCount - 1; // all but "ID"
using Texts = std::array<std::optional<QByteArray>, TextFieldCount>;

// A record the register cannot take; the caller says where it stands.
class RecordError : public Exception
{
public:
    using Exception::Exception;
};

// An inspection date the register would not read; a preview lists it and
// goes on.
class UnreadableDate : public RecordError
{
public:
    UnreadableDate(const QString &message, const QString &text)
        : RecordError(message)
        , m_text(text)
    {
    }
    const QString &Text() const { return m_text; }

private:
    QString m_text;
};

QStringList AllFieldNames()
{
    QStringList names;
    for (const TFieldDef &def : RegisterFields)
        names << def.FieldName.toString();
    return names;
}

// Writes records into the new register with the IDs they bring. A record
// without one gets the next number, as the engine would give it: one more
// than the largest so far. Added to a register in use, every record is
// numbered by the engine instead, after the largest it has given, as the
// program numbers a new record: the source's IDs would collide.
class RecordWriter
{
public:
    enum class Ids { Kept, New };

    RecordWriter(TEngine &engine, const QString &target, Ids ids = Ids::Kept)
        : m_insert(
            engine.Prepare(InsertSql(RegisterTableName, ids == Ids::Kept ? AllFieldNames() : AllFieldNames().mid(1))))
        , m_server(!engine.KeepsAnyBytes())
        , m_target(target)
        , m_newIds(ids == Ids::New)
    {
    }

    void Add(const std::optional<QByteArray> &idText, const Texts &texts)
    {
        if (m_newIds) {
            AddNew(texts);
            return;
        }
        const qint64 id = idText ? ParseId(*idText) : NextId();
        if (m_ids.contains(id))
            throw RecordError{u"a second record with ID %1"_s.arg(id)};
        m_ids.insert(id);
        m_outOfOrder = m_outOfOrder || (m_count > 0 && id < m_lastId);
        m_lastId = id;
        m_maxId = m_count == 0 ? id : std::max(m_maxId, id);

        // A server's texts are UTF-8 without NUL; libpq would cut a text at
        // its NUL and the server refuse the rest, so neither is sent.
        for (int i = 0; m_server && i < TextFieldCount; ++i) {
            const std::optional<QByteArray> &text = texts[size_t(i)];
            if (!text)
                continue;
            const QString field = RegisterFields[i + 1].FieldName.toString();
            if (text->contains('\0'))
                throw RecordError{u"the field \"%1\" of ID %2 holds the character NUL, which a register on a server "
                                  "cannot store; nothing was imported"_s.arg(field)
                                      .arg(id)};
            if (!IsUtf8Text(*text))
                throw RecordError{u"the field \"%1\" of ID %2 holds bytes that are not UTF-8, which a register on a "
                                  "server cannot store; nothing was imported"_s.arg(field)
                                      .arg(id)};
        }
        m_insert->Bind(1, id);
        for (int i = 0; i < TextFieldCount; ++i) {
            const std::optional<QByteArray> &text = texts[size_t(i)];
            // Longer than the program's fields take from the keyboard, which
            // the user had better know; kept whole all the same.
            if (text && text->size() > RegisterTextSize && QString::fromUtf8(*text).size() > RegisterTextSize)
                ++m_longTexts;
            m_insert->Bind(i + 2, text ? std::optional<QByteArrayView>(*text) : std::nullopt);
        }
        // Named here: a source that reads through an engine of its own
        // would take the refusal for its own.
        try {
            m_insert->Run();
        } catch (const EOleException &e) {
            throw CannotMakeRegister(m_target, e.Message());
        }
        m_insert->Reset();
        ++m_count;
    }

    // A refusal names the register; the caller adds the line, where the
    // file can be corrected.
    void AddNew(const Texts &texts)
    {
        for (int i = 0; m_server && i < TextFieldCount; ++i) {
            const std::optional<QByteArray> &text = texts[size_t(i)];
            if (text && (text->contains('\0') || !IsUtf8Text(*text)))
                throw RecordError{u"the field \"%1\" holds the character NUL or bytes that are not UTF-8, which a "
                                  "register on a server cannot store; nothing was added"_s.arg(
                                      RegisterFields[i + 1].FieldName.toString())};
        }
        for (int i = 0; i < TextFieldCount; ++i) {
            const std::optional<QByteArray> &text = texts[size_t(i)];
            if (text && text->size() > RegisterTextSize && QString::fromUtf8(*text).size() > RegisterTextSize)
                ++m_longTexts;
            m_insert->Bind(i + 1, text ? std::optional<QByteArrayView>(*text) : std::nullopt);
        }
        try {
            m_insert->Run();
        } catch (const EOleException &e) {
            throw RecordError{u"the register "_s + DisplayName(m_target) + u" refused it: "_s + e.Message()
                              + u"; nothing was added"_s};
        }
        m_insert->Reset();
        ++m_count;
    }

    qint64 Count() const { return m_count; }
    qint64 LongTexts() const { return m_longTexts; }
    // The register keeps its records in ID order, whatever order they came in.
    bool OutOfOrder() const { return m_outOfOrder; }

private:
    static qint64 ParseId(const QByteArray &text)
    {
        static const QRegularExpression number(u"^-?[0-9]{1,19}$"_s);
        bool ok = false;
        const qint64 id = number.match(QString::fromUtf8(text)).hasMatch() ? text.toLongLong(&ok) : 0;
        if (!ok)
            throw RecordError{u"the ID '"_s + QString::fromUtf8(text) + u"' is not a whole number"_s};
        return id;
    }

    qint64 NextId() const
    {
        if (m_count == 0)
            return 1;
        if (m_maxId == std::numeric_limits<qint64>::max())
            throw RecordError{u"no ID is left for a record without one"_s};
        return std::max<qint64>(m_maxId + 1, 1);
    }

    std::unique_ptr<TStatement> m_insert;
    bool m_server;
    QString m_target;
    QSet<qint64> m_ids;
    qint64 m_count = 0;
    qint64 m_longTexts = 0;
    qint64 m_lastId = 0;
    qint64 m_maxId = 0;
    bool m_outOfOrder = false;
    bool m_newIds = false;
};

// Where a field's text stands among a record's Texts.
size_t TextIndex(QStringView field)
{
    const auto def = std::find_if(RegisterFields.cbegin(), RegisterFields.cend(),
                                  [&](const TFieldDef &d) { return d.FieldName == field; });
    return size_t(def - RegisterFields.cbegin()) - 1;
}

// The new register's date format: the source register's own, else the one
// the first date that reads is in (the session's tried first). A CSV file's
// inspection dates must all read in it, unless they are to be kept as they
// are. The format is kept in the register once any date went in.
class ImportDates
{
public:
    explicit ImportDates(bool keepAsTheyAre)
        : m_keep(keepAsTheyAre)
    {
    }

    // A CSV record's: refused when its inspection date does not read.
    void Check(const Texts &texts)
    {
        Look(texts);
        const std::optional<QByteArray> &date = texts[InspectionDate];
        if (m_keep || !date || date->trimmed().isEmpty())
            return;
        const QString text = QString::fromUtf8(*date);
        if ((Taken() || m_finder.Found()) && ReadsAsDate(text, Pattern()))
            return;
        const QString form = Taken() ? DateExample(Pattern()) + u", as the register writes its dates"_s
            : m_finder.Found()       ? DateExample(Pattern()) + u", as the file's first dates are"_s
                                     : DateExample(Pattern());
        throw UnreadableDate{u"the \"%1\" '%2' is not a date like %3; correct it, or import with --keep-dates to "
                             "store the dates as they are"_s.arg(RegisterField::InspectionDate.toString(), text, form),
                             text};
    }

    // Another register's or an Access file's: taken as they are.
    void Look(const Texts &texts)
    {
        for (const size_t i : {InspectionDate, IssueDate})
            m_dates = m_dates || (texts[i] && !texts[i]->trimmed().isEmpty());
        if (const std::optional<QByteArray> &date = texts[InspectionDate]; date && m_finder.Searching())
            m_finder.Offer(QString::fromUtf8(*date));
    }

    // The register's own format, which the dates must read in.
    void TakeFormat(const QString &pattern) { m_taken = pattern; }
    bool Taken() const { return !m_taken.isEmpty(); }

    QString Pattern() const
    {
        return !m_taken.isEmpty() ? m_taken : m_finder.Found() ? m_finder.Pattern() : FormatSettings().ShortDateFormat;
    }

    // In the register's own transaction.
    void Store(TEngine &engine) const
    {
        if (m_dates)
            StoreDatePattern(engine, Pattern());
    }

private:
    inline static const size_t InspectionDate = TextIndex(RegisterField::InspectionDate);
    inline static const size_t IssueDate = TextIndex(RegisterField::IssueDate);

    bool m_keep;
    bool m_dates = false;
    QString m_taken;
    TDatePatternFinder m_finder;
};

QString FieldList()
{
    QStringList names;
    for (const TFieldDef &def : RegisterFields)
        names << u'"' + def.FieldName.toString() + u'"';
    return names.join(u", "_s);
}

// Where a record stands in its source, as messages and the preview name it.
struct Place
{
    QString unit; // "line" of a CSV file, "record" of a table
    qint64 number = 0;
};

// What import --append --preview prints: CSV lines whose first field says
// what each holds, so that a window can show what an append would do.
class Preview
{
public:
    explicit Preview(qint64 rows)
        : m_rows(rows)
    {
        m_named.fill(false);
    }

    void Name(size_t text) { m_named[text] = true; }
    void NameAll() { m_named.fill(true); }
    void Row(const Texts &texts)
    {
        if (qint64(m_first.size()) < m_rows)
            m_first.push_back(texts);
        ++m_count;
    }
    void Date(const Place &at, const QString &text) { m_dates.push_back({at, text}); }

    void Print(const QString &pattern) const
    {
        QByteArray out;
        const auto line = [&](const std::vector<std::optional<QByteArray>> &fields) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (i > 0)
                    out += ',';
                AppendCsvField(out, fields[i]);
            }
            out += "\r\n";
        };
        line({"customers", QByteArray::number(m_count)});
        line({"dates", DateExample(pattern).toUtf8()});
        std::vector<std::optional<QByteArray>> fields{"fields"};
        for (size_t i = 0; i < m_named.size(); ++i) {
            if (m_named[i])
                fields.push_back(RegisterFields[i + 1].FieldName.toUtf8());
        }
        line(fields);
        for (const Texts &texts : m_first) {
            std::vector<std::optional<QByteArray>> row{"row"};
            for (size_t i = 0; i < m_named.size(); ++i) {
                if (m_named[i])
                    row.push_back(texts[i]);
            }
            line(row);
        }
        for (const auto &[at, text] : m_dates)
            line({"date", at.unit.toUtf8(), QByteArray::number(at.number), text.toUtf8()});
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    }

private:
    qint64 m_rows;
    qint64 m_count = 0;
    std::array<bool, TextFieldCount> m_named;
    std::vector<Texts> m_first;
    std::vector<std::pair<Place, QString>> m_dates;
};

// Takes the source's records one by one: their dates checked or looked at,
// then written, or only shown in a preview.
class Intake
{
public:
    // Without a writer, a preview. `checkAllDates`: every source's dates
    // must read in the register's format, not only a CSV file's.
    Intake(const QString &source, ImportDates &dates, RecordWriter *writer, Preview *preview, bool checkAllDates)
        : m_source(source)
        , m_dates(dates)
        , m_writer(writer)
        , m_preview(preview)
        , m_checkAll(checkAllDates)
    {
    }

    ImportDates &Dates() { return m_dates; }
    void Name(size_t text)
    {
        if (m_preview)
            m_preview->Name(text);
    }
    void NameAll()
    {
        if (m_preview)
            m_preview->NameAll();
    }

    void Take(const Place &at, const std::optional<QByteArray> &id, const Texts &texts, bool checkDates)
    {
        try {
            if (checkDates || m_checkAll) {
                try {
                    m_dates.Check(texts);
                } catch (const UnreadableDate &e) {
                    if (!m_preview)
                        throw;
                    m_preview->Date(at, e.Text());
                }
            } else {
                m_dates.Look(texts);
            }
            if (m_preview)
                m_preview->Row(texts);
            else
                m_writer->Add(id, texts);
        } catch (const RecordError &e) {
            throw Failure{ExitFailure,
                          m_source + u' ' + at.unit + u' ' + QString::number(at.number) + u": "_s + e.Message()};
        }
        ++m_count;
    }

    qint64 Count() const { return m_count; }
    qint64 LongTexts() const { return m_writer ? m_writer->LongTexts() : 0; }
    bool OutOfOrder() const { return m_writer && m_writer->OutOfOrder(); }

private:
    QString m_source;
    ImportDates &m_dates;
    RecordWriter *m_writer;
    Preview *m_preview;
    bool m_checkAll;
    qint64 m_count = 0;
};

qint64 ImportCsv(SourceFile &input, TextForm form, Intake &intake)
{
    const QString &source = input.Path();
    TextDecoder decoder(input, form);
    CsvReader reader([&](QByteArray &piece) { return decoder.Pull(piece); });
    // What export --excel writes, and only that, has its texts protected
    // from being run as formulas.
    const bool protectedTexts = reader.DetectSeparator() == ';' && form.byteOrderMark;

    const auto at = [&](qint64 line) -> QString { return source + u" line "_s + QString::number(line) + u": "_s; };
    try {
        CsvRecord header;
        if (!reader.Next(header))
            throw Failure{ExitFailure, source + u" is empty; its first line must name the register's fields"_s};

        // A spreadsheet may add columns without a name after the last one
        // used; they are passed over as long as nothing is in them.
        std::array<qsizetype, RegisterFieldCount> columnOf;
        columnOf.fill(-1);
        std::vector<qsizetype> unnamed;
        bool named = false;
        for (qsizetype column = 0; column < qsizetype(header.size()); ++column) {
            const QString text = QString::fromUtf8(header[size_t(column)].value_or(QByteArray()));
            if (text.isEmpty()) {
                unnamed.push_back(column);
                continue;
            }
            const auto field = std::find_if(RegisterFields.cbegin(), RegisterFields.cend(),
                                            [&](const TFieldDef &def) { return def.FieldName == text; });
            if (field == RegisterFields.cend())
                throw Failure{ExitFailure,
                              at(reader.Line()) + u"the column \""_s + text
                                  + u"\" is not a field of the register; its fields are "_s + FieldList()};
            const qsizetype f = field - RegisterFields.cbegin();
            if (columnOf[f] >= 0)
                throw Failure{ExitFailure, at(reader.Line()) + u"the column \""_s + text + u"\" appears twice"_s};
            columnOf[f] = column;
            if (f > 0)
                intake.Name(size_t(f - 1));
            named = true;
        }
        if (!named)
            throw Failure{ExitFailure,
                          at(reader.Line()) + u"the first line names no field; the register's fields are "_s
                              + FieldList()};

        Progress progress("Importing", input.Size());
        CsvRecord record;
        Texts texts;
        while (reader.Next(record)) {
            if (record.size() != header.size())
                throw Failure{ExitFailure,
                              at(reader.Line())
                                  + u"%1 fields where the first line has %2"_s.arg(record.size()).arg(header.size())};
            // A row of empty cells, as spreadsheets leave below a table,
            // holds no customer; no export writes one.
            if (std::all_of(record.cbegin(), record.cend(), [](const auto &field) { return !field; }))
                continue;
            for (qsizetype column : unnamed) {
                const std::optional<QByteArray> &cell = record[size_t(column)];
                if (cell && !cell->isEmpty())
                    throw Failure{ExitFailure,
                                  at(reader.Line())
                                      + u"a value in column %1, which the first line does not name"_s.arg(column + 1)};
            }
            if (protectedTexts) {
                for (std::optional<QByteArray> &field : record) {
                    if (field)
                        *field = UnprotectFromFormula(*field);
                }
            }
            const auto value = [&](int f) { return columnOf[f] < 0 ? std::nullopt : record[size_t(columnOf[f])]; };
            for (int f = 1; f < RegisterFieldCount; ++f)
                texts[size_t(f - 1)] = value(f);
            intake.Take({u"line"_s, reader.Line()}, value(0), texts, true);
            progress.Update(input.Done(), intake.Count());
        }
        if (intake.OutOfOrder())
            PrintError(u"note: "_s + source + u" lists records out of ID order; the register keeps them in ID order"_s);
        return intake.Count();
    } catch (const CsvError &e) {
        throw Failure{ExitFailure, at(e.Line()) + e.Message()};
    }
}

qint64 ImportAccess(const QString &source, Intake &intake)
{
    const QString table = RegisterTableName.toString();
    try {
        const TAccessFile access(source);
        QList<TColumnInfo> columns;
        try {
            columns = access.Columns(table);
        } catch (const EOleException &e) {
            if (e.Message().startsWith(u"no such table"_s))
                throw Failure{ExitFailure, source + u" has no \""_s + table + u"\" table"_s};
            throw;
        }

        // The same kinds the program's fields take, so that whatever comes
        // in here the program can open.
        QStringList wanted;
        bool hasId = false;
        for (const TFieldDef &def : RegisterFields) {
            const QString field = def.FieldName.toString();
            const bool isId = def.DataType == TFieldType::ftAutoInc;
            const auto column
                = std::find_if(columns.cbegin(), columns.cend(), [&](const TColumnInfo &c) { return c.name == field; });
            if (column == columns.cend()) {
                if (isId)
                    continue;
                throw Failure{ExitFailure,
                              source + u": the \""_s + table + u"\" table has no field \""_s + field + u'"'};
            }
            if (!ColumnTakes(*column, def.DataType)) {
                throw Failure{ExitFailure,
                              source + u": the field \""_s + field + u"\" holds "_s + column->kindName
                                  + (isId ? u", not whole numbers"_s : u", not text"_s)};
            }
            hasId = hasId || isId;
            wanted << field;
        }

        // Counting first costs a second reading, worth it only for a bar.
        qint64 total = 0;
        if (isatty(STDERR_FILENO) == 1)
            access.ReadRows(table, {}, [&](const auto &) { ++total; });

        Progress progress("Importing", total);
        Texts texts;
        intake.NameAll();
        access.ReadRows(table, wanted, [&](const std::vector<std::optional<QByteArray>> &values) {
            const size_t first = hasId ? 1 : 0;
            for (size_t i = 0; i < texts.size(); ++i)
                texts[i] = values[first + i];
            intake.Take({u"record"_s, intake.Count() + 1}, hasId ? values[0] : std::nullopt, texts, false);
            progress.Update(intake.Count(), intake.Count());
        });
        if (intake.OutOfOrder())
            PrintError(u"note: "_s + source + u" lists records out of ID order; the register keeps them in ID order"_s);
        return intake.Count();
    } catch (const EOleException &e) {
        throw Failure{ExitFailure, e.Message()};
    }
}

// A native register, read as the program reads it, to a server.
qint64 ImportRegister(const QString &source, Intake &intake)
{
    RegisterReader reader(source);
    TADOTable &table = reader.Table();
    // Added to a register, the dates must read in that register's format.
    if (!intake.Dates().Taken())
        intake.Dates().TakeFormat(table.DateFormat().pattern);
    intake.NameAll();
    Progress progress("Importing", table.RecordCount());
    Texts texts;
    // The stored bytes, not a copy made through QString, which would alter
    // what is not UTF-8 and drop a leading U+FEFF.
    const auto utf8 = [&](int row, int field) {
        const std::optional<QByteArrayView> value = table.StoredBytes(row, field);
        return value ? std::optional<QByteArray>(value->toByteArray()) : std::nullopt;
    };
    for (int row = 0; row < table.RecordCount(); ++row) {
        for (int f = 1; f < RegisterFieldCount; ++f)
            texts[size_t(f - 1)] = utf8(row, f);
        intake.Take({u"record"_s, row + 1}, utf8(row, 0), texts, false);
        progress.Update(intake.Count(), intake.Count());
    }
    return intake.Count();
}

} // namespace

namespace {

// How the source is to be read.
struct SourceKind
{
    bool native = false; // a register file
    bool access = false;
    TextForm form;
};

SourceKind KindOf(SourceFile &input)
{
    SourceKind kind;
    kind.native = input.Head(16) == QByteArrayView("SQLite format 3\0", 16);
    kind.access = input.IsRegular() && IsAccessFile(input.Path());
    if (!kind.access && !kind.native)
        kind.form = DetectTextForm(input);
    return kind;
}

qint64 ReadSource(SourceFile &input, const SourceKind &kind, Intake &intake)
{
    return kind.native ? ImportRegister(input.Path(), intake)
        : kind.access  ? ImportAccess(input.Path(), intake)
                       : ImportCsv(input, kind.form, intake);
}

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
// transaction, as import fills a new one: the source's IDs kept.
void FillEmptyRegister(const QString &path, const std::function<void(TEngine &, ImportDates &)> &fill,
                       ImportDates &dates)
{
    const QString doing = u"cannot import into"_s;
    const std::unique_ptr<TEngine> engine = OpenForWriting(path, doing);
    WithEngine(doing, path, [&] {
        engine->Begin(TEngine::TTransaction::Write);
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

void PrintSummary(const QString &done, qint64 count, const QString &target, qint64 longTexts)
{
    QString summary = done.arg(count).arg(count == 1 ? u"customer"_s : u"customers"_s, DisplayName(target));
    if (longTexts > 0) {
        summary += u"; %1 longer than %2 characters, kept whole"_s
                       .arg(longTexts == 1 ? u"1 text is"_s : u"%1 texts are"_s.arg(longTexts))
                       .arg(RegisterTextSize);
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
    WithEngine(doing, target, [&] {
        engine->Begin(TEngine::TTransaction::Write);
        dates.TakeFormat(FindRegisterDateFormat(*engine).pattern);
        RecordWriter writer(*engine, target, RecordWriter::Ids::New);
        Intake intake(source, dates, &writer, nullptr, true);
        count = ReadSource(input, kind, intake);
        longTexts = intake.LongTexts();
        dates.Store(*engine);
        engine->Commit();
    });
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
    // A register file without customers yet, as the program makes at its
    // first start, is filled instead.
    const bool existing = IsRegisterFileAt(target);
    if (!existing && !IsServerRegister(target))
        RequireNothingAt(target);
    SourceFile input(source);
    const SourceKind kind = KindOf(input);
    // A register file moves to a server through import; to another file by a copy.
    if (kind.native && !IsServerRegister(target))
        throw Failure{ExitFailure, source + u" is a register already; copy the file instead"_s};

    qint64 count = 0, longTexts = 0;
    ImportDates dates(keepDates);
    const auto fill = [&](TEngine &engine, ImportDates &into) {
        RecordWriter writer(engine, target);
        Intake intake(source, into, &writer, nullptr, false);
        count = ReadSource(input, kind, intake);
        into.Store(engine);
        longTexts = writer.LongTexts();
    };
    if (existing)
        FillEmptyRegister(target, fill, dates);
    else
        MakeRegister(target, [&](TEngine &engine) { fill(engine, dates); });
    PrintSummary(u"Imported %1 %2 into %3"_s, count, target, longTexts);
    return 0;
}
