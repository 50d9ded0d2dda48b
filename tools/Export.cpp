// SPDX-License-Identifier: GPL-3.0-or-later
// export: the register as CSV that import reads back into the same register;
// with --excel in the form a Czech spreadsheet opens by a double click.

#include "AdminSupport.h"
#include "Commands.h"
#include "Csv.h"
#include "FieldDefs.h"
#include "Files.h"
#include "Flues.h"
#include "RegisterName.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype FlushSize = 1 << 16;

QString IdOf(const TADOTable &table, int row)
{
    const std::optional<QByteArrayView> id = table.StoredBytes(row, 0);
    return id ? QString::fromUtf8(*id) : u"(none)"_s;
}

} // namespace

int Export(const TArguments &args)
{
    const bool excel = args.IsSet(u"excel"_s);
    const QString visits = args.Value(u"visits"_s);
    if (!visits.isEmpty())
        return ExportVisits(args.Operands(u"export --visits"_s, {u"the register FILE"_s})[0], visits, excel);
    const QStringList operands = args.Operands(u"export"_s, {u"the register FILE"_s, u"the CSV file OUT to make"_s});
    const QString &source = operands[0];
    const QString &target = operands[1];

    // Read first: nothing is made when the register cannot be opened.
    RequireNothingAt(target);
    RegisterReader reader(source);
    TADOTable &table = reader.Table();

    // A spreadsheet in a Czech locale takes semicolons, since the comma is
    // its decimal separator, and UTF-8 only after a byte order mark.
    const char separator = excel ? ';' : ',';
    const auto field = [excel](const QByteArray &utf8) { return excel ? ProtectFromFormula(utf8) : utf8; };

    Fs::NewFile out(target);
    QByteArray buffer = excel ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (int i = 0; i < RegisterFieldCount; ++i) {
        if (i > 0)
            buffer += separator;
        AppendCsvField(buffer, field(RegisterFields[i].FieldName.toUtf8()), separator);
    }
    buffer += "\r\n";

    for (int row = 0; row < table.RecordCount(); ++row) {
        for (int i = 0; i < RegisterFieldCount; ++i) {
            if (i > 0)
                buffer += separator;
            // What is stored goes out as it is, a leading U+FEFF included;
            // bytes that are not UTF-8 cannot travel in a UTF-8 file, and
            // replacing them would alter the text unseen.
            const std::optional<QByteArrayView> value = table.StoredBytes(row, i);
            if (value && !IsUtf8Text(*value)) {
                throw Failure{ExitFailure,
                              u"cannot export %1: the record with ID %2 holds bytes that are not UTF-8 in the field "
                              "\"%3\"; nothing was written"_s.arg(DisplayName(source), IdOf(table, row),
                                                                  RegisterFields[i].FieldName.toString())};
            }
            AppendCsvField(buffer, value ? std::optional<QByteArray>(field(value->toByteArray())) : std::nullopt,
                           separator);
        }
        buffer += "\r\n";
        if (buffer.size() >= FlushSize) {
            out.Write(buffer);
            buffer.clear();
        }
    }
    out.Write(buffer);
    out.Commit();

    const int count = table.RecordCount();
    std::printf("Exported %d %s to %s.\n", count, count == 1 ? "customer" : "customers", qUtf8Printable(target));
    return 0;
}
