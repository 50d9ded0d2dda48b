// export: the register as CSV that import reads back into the same register.

#include "AdminSupport.h"
#include "Commands.h"
#include "Csv.h"
#include "FieldDefs.h"

#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

int Export(const QStringList &args)
{
    const QStringList operands = Operands(u"export"_s, args, {u"the register FILE"_s, u"the CSV file OUT to make"_s});
    const QString &source = operands[0];
    const QString &target = operands[1];

    // Read first: nothing is made when the register cannot be opened.
    RegisterReader reader(source);
    TADOTable &table = reader.Table();

    QFile out(target);
    ClaimNewFile(out);
    try {
        const auto write = [&](const QByteArray &line) {
            if (out.write(line) != line.size())
                throw Failure{ExitFailure, u"cannot write "_s + target + u": "_s + out.errorString()};
        };

        QByteArray line;
        for (int i = 0; i < RegisterFieldCount; ++i) {
            if (i > 0)
                line += ',';
            AppendCsvField(line, RegisterFields[i].FieldName.toUtf8());
        }
        write(line + "\r\n");

        for (int row = 0; row < table.RecordCount(); ++row) {
            line.clear();
            for (int i = 0; i < RegisterFieldCount; ++i) {
                if (i > 0)
                    line += ',';
                const std::optional<QString> value = table.RowValue(row, i);
                AppendCsvField(line, value ? std::optional<QByteArray>(value->toUtf8()) : std::nullopt);
            }
            write(line + "\r\n");
        }
        if (!out.flush())
            throw Failure{ExitFailure, u"cannot write "_s + target + u": "_s + out.errorString()};
        out.close();
    } catch (...) {
        out.close();
        QFile::remove(target);
        throw;
    }

    const int count = table.RecordCount();
    std::printf("Exported %d %s to %s.\n", count, count == 1 ? "customer" : "customers", qUtf8Printable(target));
    return 0;
}
