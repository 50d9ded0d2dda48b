// SPDX-License-Identifier: GPL-3.0-or-later
// check: whether a register is sound, by the engine's own check and by the
// rules the program relies on when it reads the records.

#include "AdminSupport.h"
#include "Commands.h"
#include "DateText.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "RegisterDates.h"
#include "RegisterEngine.h"
#include "RegisterName.h"

#include <QSet>
#include <QStringDecoder>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int InspectionDateColumn = 5; // RegisterField::InspectionDate

// A value fit for one line on a terminal.
QString Shown(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        if (IsControl(c))
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

bool IsUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

class Report
{
public:
    void Problem(const QString &line)
    {
        ++m_count;
        std::printf("%s\n", qUtf8Printable(Shown(line)));
    }
    int Count() const { return m_count; }

private:
    int m_count = 0;
};

} // namespace

int Check(const QStringList &args)
{
    const QString path = Operands(u"check"_s, args, {u"the REGISTER"_s})[0];
    const std::unique_ptr<TEngine> engine = OpenRegisterEngine(path, true);
    Report report;

    // A server looks after its own files.
    if (engine->Kind() == TEngineKind::SQLite) {
        WithEngine(u"cannot check"_s, path, [&] {
            const auto integrity = engine->Prepare(u"PRAGMA integrity_check"_s);
            while (integrity->Step()) {
                const QString line = integrity->Value(0).value_or(QString());
                if (line != u"ok"_s)
                    report.Problem(u"the file: "_s + line);
            }
        });
    }
    RequireRegisterTable(*engine, path);

    // The register's dates, in the format it writes them in.
    TFormatSettings dates;
    WithEngine(u"cannot check"_s, path,
               [&] { dates = WithDatePattern(FormatSettings(), FindRegisterDateFormat(*engine).pattern); });
    NoteDateFormat(path, dates.ShortDateFormat);

    qint64 records = 0;
    QSet<qint64> ids;
    WithEngine(u"cannot check"_s, path, [&] {
        const auto select = engine->PrepareWalk(SelectAllFieldsSql());
        while (select->Step()) {
            ++records;
            const QString idText = select->IsNull(0) ? QString() : QString::fromUtf8(select->Text(0));
            bool isNumber = false;
            const qint64 id = idText.toLongLong(&isNumber);
            const QString record = u"record ID "_s + (isNumber ? idText : u'\'' + idText + u'\'');
            if (!isNumber)
                report.Problem(record + u": the ID is not a whole number"_s);
            else if (id <= 0)
                report.Problem(record + u": the ID is not a positive number"_s);
            else if (ids.contains(id))
                report.Problem(record + u": a second record with this ID"_s);
            if (isNumber)
                ids.insert(id);

            for (int i = 1; i < RegisterFieldCount; ++i) {
                const QString field = u", \""_s + RegisterFields[i].FieldName.toString() + u"\": "_s;
                const QByteArrayView bytes = select->IsNull(i) ? QByteArrayView() : select->Text(i);
                if (!IsUtf8(bytes)) {
                    report.Problem(record + field + u"not valid UTF-8: '"_s + QString::fromUtf8(bytes) + u'\'');
                    continue;
                }
                // As the program's overview reads it; an empty date stops it too.
                if (i == InspectionDateColumn) {
                    try {
                        StrToDateTime(QString::fromUtf8(bytes), dates);
                    } catch (const EConvertError &e) {
                        report.Problem(record + field + e.Message());
                    }
                }
            }
        }
    });

    const QString name = DisplayName(path);
    const QString counted = records == 1 ? u"1 record"_s : QString::number(records) + u" records"_s;
    if (report.Count() == 0) {
        std::printf("%s is sound: %s checked.\n", qUtf8Printable(name), qUtf8Printable(counted));
        return 0;
    }
    std::printf("%s: %d %s found in %s.\n", qUtf8Printable(name), report.Count(),
                report.Count() == 1 ? "problem" : "problems", qUtf8Printable(counted));
    return ExitFailure;
}
