// SPDX-License-Identifier: GPL-3.0-or-later
// import: a new register from the "Vorbany" table of an Access file or from
// a CSV file, keeping every record's ID, texts and NULLs.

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
#include "RegisterName.h"
#include "Source.h"

#include <QRegularExpression>
#include <QSet>

#include <array>
#include <cstdio>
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

QStringList AllFieldNames()
{
    QStringList names;
    for (const TFieldDef &def : RegisterFields)
        names << def.FieldName.toString();
    return names;
}

// Writes records into the new register with the IDs they bring. A record
// without one gets the next number, as the engine would give it: one more
// than the largest so far.
class RecordWriter
{
public:
    RecordWriter(TEngine &engine, const QString &target)
        : m_insert(engine.Prepare(InsertSql(RegisterTableName, AllFieldNames())))
        , m_server(!engine.KeepsAnyBytes())
        , m_target(target)
    {
    }

    void Add(const std::optional<QByteArray> &idText, const Texts &texts)
    {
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
        if (m_finder.Found() && ReadsAsDate(text, Pattern()))
            return;
        const QString form
            = m_finder.Found() ? DateExample(Pattern()) + u", as the file's first dates are"_s : DateExample(Pattern());
        throw RecordError{u"the \"%1\" '%2' is not a date like %3; correct it, or import with --keep-dates to "
                          "store the dates as they are"_s.arg(RegisterField::InspectionDate.toString(), text, form)};
    }

    // Another register's or an Access file's: taken as they are.
    void Look(const Texts &texts)
    {
        for (const size_t i : {InspectionDate, IssueDate})
            m_dates = m_dates || (texts[i] && !texts[i]->trimmed().isEmpty());
        if (const std::optional<QByteArray> &date = texts[InspectionDate]; date && m_finder.Searching())
            m_finder.Offer(QString::fromUtf8(*date));
    }

    void TakeFormat(const QString &pattern) { m_taken = pattern; }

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

qint64 ImportCsv(SourceFile &input, TextForm form, RecordWriter &writer, ImportDates &dates)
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
            try {
                dates.Check(texts);
                writer.Add(value(0), texts);
            } catch (const RecordError &e) {
                throw Failure{ExitFailure, at(reader.Line()) + e.Message()};
            }
            progress.Update(input.Done(), writer.Count());
        }
        if (writer.OutOfOrder())
            PrintError(u"note: "_s + source + u" lists records out of ID order; the register keeps them in ID order"_s);
        return writer.Count();
    } catch (const CsvError &e) {
        throw Failure{ExitFailure, at(e.Line()) + e.Message()};
    }
}

qint64 ImportAccess(const QString &source, RecordWriter &writer, ImportDates &dates)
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
        access.ReadRows(table, wanted, [&](const std::vector<std::optional<QByteArray>> &values) {
            const size_t first = hasId ? 1 : 0;
            for (size_t i = 0; i < texts.size(); ++i)
                texts[i] = values[first + i];
            dates.Look(texts);
            try {
                writer.Add(hasId ? values[0] : std::nullopt, texts);
            } catch (const RecordError &e) {
                throw Failure{ExitFailure,
                              source + u" record "_s + QString::number(writer.Count() + 1) + u": "_s + e.Message()};
            }
            progress.Update(writer.Count(), writer.Count());
        });
        if (writer.OutOfOrder())
            PrintError(u"note: "_s + source + u" lists records out of ID order; the register keeps them in ID order"_s);
        return writer.Count();
    } catch (const EOleException &e) {
        throw Failure{ExitFailure, e.Message()};
    }
}

// A native register, read as the program reads it, to a server.
qint64 ImportRegister(const QString &source, RecordWriter &writer, ImportDates &dates)
{
    RegisterReader reader(source);
    TADOTable &table = reader.Table();
    dates.TakeFormat(table.DateFormat().pattern);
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
        dates.Look(texts);
        try {
            writer.Add(utf8(row, 0), texts);
        } catch (const RecordError &e) {
            throw Failure{ExitFailure, source + u" record "_s + QString::number(row + 1) + u": "_s + e.Message()};
        }
        progress.Update(writer.Count(), writer.Count());
    }
    return writer.Count();
}

} // namespace

int Import(const QStringList &args)
{
    QStringList rest = args;
    const bool keepDates = rest.removeAll(u"--keep-dates"_s) > 0;
    const QStringList operands = Operands(u"import"_s, rest, {u"the SOURCE file"_s, u"the NEW register to make"_s});
    const QString &source = operands[0];
    const QString &target = operands[1];

    // Nothing is made when the target is taken or the source cannot be read.
    if (!IsServerRegister(target))
        RequireNothingAt(target);
    SourceFile input(source);
    // A register file moves to a server through import; to another file by a copy.
    const bool native = input.Head(16) == QByteArrayView("SQLite format 3\0", 16);
    if (native && !IsServerRegister(target))
        throw Failure{ExitFailure, source + u" is a register already; copy the file instead"_s};
    const bool access = input.IsRegular() && IsAccessFile(source);
    const TextForm form = access || native ? TextForm() : DetectTextForm(input);

    qint64 count = 0, longTexts = 0;
    MakeRegister(target, [&](TEngine &engine) {
        RecordWriter writer(engine, target);
        ImportDates dates(keepDates);
        count = native ? ImportRegister(source, writer, dates)
            : access   ? ImportAccess(source, writer, dates)
                       : ImportCsv(input, form, writer, dates);
        dates.Store(engine);
        longTexts = writer.LongTexts();
    });

    QString summary
        = u"Imported %1 %2 into %3"_s.arg(count).arg(count == 1 ? u"customer"_s : u"customers"_s, DisplayName(target));
    if (longTexts > 0) {
        summary += u"; %1 longer than %2 characters, kept whole"_s
                       .arg(longTexts == 1 ? u"1 text is"_s : u"%1 texts are"_s.arg(longTexts))
                       .arg(RegisterTextSize);
    }
    std::printf("%s.\n", qUtf8Printable(summary));
    return 0;
}
