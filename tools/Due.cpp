// SPDX-License-Identifier: GPL-3.0-or-later
// due: the customers due for an inspection, one per line, for scripts.

#include "AdminSupport.h"
#include "Commands.h"
#include "Csv.h"
#include "DateText.h"
#include "DueBand.h"
#include "DueList.h"
#include "Errors.h"
#include "FieldNames.h"
#include "Fields.h"
#include "Files.h"
#include "Flues.h"

#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

enum class Format { Text, Csv };

Format ParseFormat(const QString &name)
{
    if (name == u"text"_s)
        return Format::Text;
    if (name == u"csv"_s)
        return Format::Csv;
    throw UsageError(u"--format takes text or csv, not '"_s + name + u"'"_s);
}

// A CSV field may hold tabs and line breaks, quoted; other control
// characters would reach the terminal too and become the replacement
// character.
std::optional<QByteArray> CsvText(const TField &field)
{
    if (field.IsNull())
        return std::nullopt;
    QString text = field.AsString();
    for (QChar &c : text) {
        if (IsControl(c) && c != u'\t' && c != u'\r' && c != u'\n')
            c = QChar::ReplacementCharacter;
    }
    return text.toUtf8();
}

[[noreturn]] void FailWriting()
{
    throw Failure{ExitFailure, u"cannot write the list to the standard output: "_s + Fs::SystemReason(errno)};
}

void Print(const QByteArray &line)
{
    if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size()))
        FailWriting();
}

// The list on paper, for the day's route.
int DuePdf(const QString &file, const QString &out)
{
    RequireNothingAt(out);
    int skipped = 0;
    QList<TDueCustomer> due;
    {
        RegisterReader reader(file);
        due = DueCustomers(reader.Table(), [&](qint64 id, const EConvertError &e) {
            PrintError(u"record ID "_s + QString::number(id) + u": "_s + e.Message());
            ++skipped;
        });
    }
    Fs::NewFile pdf(out);
    pdf.Write(DueListPdf(due, Date().date));
    pdf.Commit();
    return skipped > 0 ? ExitSkipped : 0;
}

} // namespace

int Due(const QStringList &args)
{
    Format format = Format::Text;
    QString pdf;
    bool flues = false;
    std::optional<int> within;
    QStringList rest;
    const auto days = [](const QString &text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < 0 || value > 36500)
            throw UsageError(u"--within takes a number of days, not '"_s + text + u"'"_s);
        return value;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--flues"_s) {
            flues = true;
        } else if (args[i] == u"--within"_s) {
            if (++i == args.size())
                throw UsageError(u"--within needs a number of days"_s);
            within = days(args[i]);
        } else if (args[i].startsWith(u"--within="_s)) {
            within = days(args[i].mid(9));
        } else if (args[i] == u"--pdf"_s) {
            if (++i == args.size())
                throw UsageError(u"--pdf needs the name of the PDF file to write"_s);
            pdf = args[i];
        } else if (args[i].startsWith(u"--pdf="_s)) {
            pdf = args[i].mid(6);
        } else if (args[i] == u"--format"_s) {
            if (++i == args.size())
                throw UsageError(u"--format needs text or csv"_s);
            format = ParseFormat(args[i]);
        } else if (args[i].startsWith(u"--format="_s)) {
            format = ParseFormat(args[i].mid(9));
        } else {
            rest << args[i];
        }
    }
    const QString file = Operands(u"due"_s, rest, {u"the register FILE"_s})[0];
    if (within && !flues)
        throw UsageError(u"--within goes with --flues"_s);

    if (flues) {
        // DueFlues() gathers the same items for a list on paper.
        if (!pdf.isEmpty())
            throw UsageError(u"--flues gives text or csv; the list on paper is by customer"_s);
        return PrintDueFlues(file, within.value_or(60), format == Format::Csv);
    }
    if (!pdf.isEmpty())
        return DuePdf(file, pdf);

    RegisterReader reader(file);
    TADOTable &table = reader.Table();
    const TField &id = *table.FieldByName(RegisterField::Id);
    const TField &inspected = *table.FieldByName(RegisterField::InspectionDate);
    const TField &name = *table.FieldByName(RegisterField::Name);
    const TField &phone = *table.FieldByName(RegisterField::Contact);
    const TField &email = *table.FieldByName(RegisterField::Email);

    if (format == Format::Csv) {
        QByteArray header = "Months";
        for (const TField *field : {&name, &phone, &email}) {
            header += ',';
            AppendCsvField(header, field->FieldName().toUtf8());
        }
        Print(header + "\r\n");
    }

    // The same walk and the same test as the overview in the main window,
    // except that a record whose date cannot be read is reported and passed
    // over: a script should get the rest of the list.
    int skipped = 0;
    const TDateTime today = Date();
    for (table.First(); !table.Eof(); table.Next()) {
        int months = 0;
        try {
            months = DueBand(inspected.AsDateTime(), today);
        } catch (const EConvertError &e) {
            PrintError(u"record ID "_s + id.AsString() + u": "_s + e.Message());
            ++skipped;
            continue;
        }
        if (months == 0)
            continue;

        QByteArray line = QByteArray::number(months);
        for (const TField *field : {&name, &phone, &email}) {
            if (format == Format::Csv) {
                line += ',';
                AppendCsvField(line, CsvText(*field));
            } else {
                line += '\t' + Flat(field->AsString());
            }
        }
        Print(line + (format == Format::Csv ? "\r\n" : "\n"));
    }
    if (std::fflush(stdout) != 0)
        FailWriting();
    return skipped > 0 ? ExitSkipped : 0;
}
