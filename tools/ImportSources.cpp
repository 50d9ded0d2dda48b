// SPDX-License-Identifier: GPL-3.0-or-later
// import's readers, one for each kind of file it takes.

#include "ImportSources.h"

#include "AccessFile.h"
#include "AdminSupport.h"
#include "Csv.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "ImportRecords.h"
#include "Progress.h"

#include <algorithm>
#include <array>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Quoted and joined for the messages about a header, so that the user sees every name a column may
// have.
QString FieldList()
{
    QStringList names;
    for (const TFieldDef &def : RegisterFields)
        names << u'"' + def.FieldName.toString() + u'"';
    return names.join(u", "_s);
}

// The header maps columns to register fields in whatever order they stand; each later record is
// then put into register order and handed to the intake. A column may be missing altogether, which
// leaves its field without a text in every record.
qint64 ImportCsv(SourceFile &input, TextForm form, Intake &intake)
{
    const QString &source = input.Path();
    TextDecoder decoder(input, form);
    // The reader pulls decoded text from the decoder piece by piece, so the file is not held in
    // memory as a whole. The lambda refers to `decoder`, which must therefore outlive the reader.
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
        // Indexed by register field, holding the file's column, with -1 for a field the file
        // lacks. If the ID stands in the file's third column, columnOf[0] is 2.
        columnOf.fill(-1);
        std::vector<qsizetype> unnamed;
        bool named = false;
        for (qsizetype column = 0; column < qsizetype(header.size()); ++column) {
            // A header cell without a value is treated like an empty one: its column is remembered
            // as unnamed, not refused yet.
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
            // The ID, field 0, has no place among the texts, so the preview is told only of the
            // others, each one lower.
            if (f > 0)
                intake.Name(size_t(f - 1));
            named = true;
        }
        // Reached when every header cell is empty. Without this the records would go in with no
        // field filled.
        if (!named)
            throw Failure{ExitFailure,
                          at(reader.Line()) + u"the first line names no field; the register's fields are "_s
                              + FieldList()};

        Progress progress("Importing", input.Size());
        CsvRecord record;
        Texts texts;
        while (reader.Next(record)) {
            // Tested before any cell is looked up by column: columnOf and `unnamed` hold positions
            // in the header, which are valid in a record only if it is as long.
            if (record.size() != header.size())
                throw Failure{ExitFailure,
                              at(reader.Line())
                                  + u"%1 fields where the first line has %2"_s.arg(record.size()).arg(header.size())};
            // A row of empty cells, as spreadsheets leave below a table,
            // holds no customer; no export writes one.
            if (std::all_of(record.cbegin(), record.cend(), [](const auto &field) { return !field; }))
                continue;
            // A value here would be lost without a word, so the import stops instead. The message
            // counts columns from 1, as a user does.
            for (qsizetype column : unnamed) {
                const std::optional<QByteArray> &cell = record[size_t(column)];
                if (cell && !cell->isEmpty())
                    throw Failure{ExitFailure,
                                  at(reader.Line())
                                      + u"a value in column %1, which the first line does not name"_s.arg(column + 1)};
            }
            // Undone before the values are copied into Texts, so the date check and the register
            // both see the text as it was before the export.
            if (protectedTexts) {
                for (std::optional<QByteArray> &field : record) {
                    if (field)
                        *field = UnprotectFromFormula(*field);
                }
            }
            // A field without a column gives nullopt, the same as a cell without a value.
            const auto value = [&](int f) { return columnOf[f] < 0 ? std::nullopt : record[size_t(columnOf[f])]; };
            for (int f = 1; f < RegisterFieldCount; ++f)
                texts[size_t(f - 1)] = value(f);
            // The last argument asks for the date check: a CSV file says nothing of its date
            // format, so each inspection date has to prove itself.
            intake.Take({u"line"_s, reader.Line()}, value(0), texts, true);
            // Progress is measured by input consumed against the file's size, since the number of
            // records is not known beforehand.
            progress.Update(input.Done(), intake.Count());
        }
        if (intake.OutOfOrder())
            PrintError(u"note: "_s + source + u" lists records out of ID order; the register keeps them in ID order"_s);
        return intake.Count();
    } catch (const CsvError &e) {
        // The reader's own errors carry their line, which may differ from reader.Line(), so
        // e.Line() is used.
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
            // Only this refusal gets a plainer message. The rethrown rest is caught by the outer
            // handler, which turns it into a Failure as well.
            if (e.Message().startsWith(u"no such table"_s))
                throw Failure{ExitFailure, source + u" has no \""_s + table + u"\" table"_s};
            throw;
        }

        // The same kinds the program's fields take, so that whatever comes
        // in here the program can open.
        QStringList wanted;
        // The ID is the one field a table may lack; its records are then numbered by the writer.
        // Any other missing field stops the import.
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
            // Checked for the whole table before a row is read, so a wrong column type is found
            // before anything is handed over.
            if (!ColumnTakes(*column, def.DataType)) {
                throw Failure{ExitFailure,
                              source + u": the field \""_s + field + u"\" holds "_s + column->kindName
                                  + (isId ? u", not whole numbers"_s : u", not text"_s)};
            }
            hasId = hasId || isId;
            // Columns are asked for in RegisterFields order, not the table's, which is what lets
            // the rows below be read by position.
            wanted << field;
        }

        // Counting first costs a second reading, worth it only for a bar.
        qint64 total = 0;
        // When standard error is no terminal, the total stays 0 and the table is read once.
        if (isatty(STDERR_FILENO) == 1)
            access.ReadRows(table, {}, [&](const auto &) { ++total; });

        Progress progress("Importing", total);
        Texts texts;
        intake.NameAll();
        access.ReadRows(table, wanted, [&](const std::vector<std::optional<QByteArray>> &values) {
            // With an ID column, values[0] is the ID and the texts start at 1; without one they
            // start at 0.
            const size_t first = hasId ? 1 : 0;
            for (size_t i = 0; i < texts.size(); ++i)
                texts[i] = values[first + i];
            // Count() is the number taken before this record, so adding 1 numbers the first record
            // 1.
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
    // A register has every field, so a preview shows them all.
    intake.NameAll();
    Progress progress("Importing", table.RecordCount());
    Texts texts;
    // The stored bytes, not a copy made through QString, which would alter
    // what is not UTF-8 and drop a leading U+FEFF.
    const auto utf8 = [&](int row, int field) {
        // A missing value stays nullopt and does not become an empty text. The bytes are copied,
        // so `texts` does not depend on the view.
        const std::optional<QByteArrayView> value = table.StoredBytes(row, field);
        return value ? std::optional<QByteArray>(value->toByteArray()) : std::nullopt;
    };
    for (int row = 0; row < table.RecordCount(); ++row) {
        for (int f = 1; f < RegisterFieldCount; ++f)
            texts[size_t(f - 1)] = utf8(row, f);
        // Rows are counted from 0 in the table but from 1 in messages. The ID goes as text like
        // the other fields, and the writer parses it.
        intake.Take({u"record"_s, row + 1}, utf8(row, 0), texts, false);
        progress.Update(intake.Count(), intake.Count());
    }
    return intake.Count();
}

} // namespace

SourceKind KindOf(SourceFile &input)
{
    SourceKind kind;
    // The 16 bytes that open every SQLite 3 file. The length is given because the last one is a
    // NUL, which a plain string comparison would leave out.
    kind.native = input.Head(16) == QByteArrayView("SQLite format 3\0", 16);
    // IsAccessFile is given the path, not the open input, so it is tried only for a regular file;
    // a pipe could not be read a second time.
    kind.access = input.IsRegular() && IsAccessFile(input.Path());
    // The text form matters only to the CSV reader; for the other kinds it keeps its default.
    if (!kind.access && !kind.native)
        kind.form = DetectTextForm(input);
    return kind;
}

qint64 ReadSource(SourceFile &input, const SourceKind &kind, Intake &intake)
{
    // Whatever is neither a register nor an Access file is read as CSV, so a file of some other
    // kind fails there, on its header or its text.
    return kind.native ? ImportRegister(input.Path(), intake)
        : kind.access  ? ImportAccess(input.Path(), intake)
                       : ImportCsv(input, kind.form, intake);
}
