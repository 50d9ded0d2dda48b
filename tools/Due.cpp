// SPDX-License-Identifier: GPL-3.0-or-later
// due: the customers due for an inspection, one per line, for scripts, or
// on paper for the day's route.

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

#include <QHash>
#include <QIODevice>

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

[[noreturn]] void FailWritingList()
{
    throw Failure{ExitFailure, u"cannot write the list to the standard output: "_s + Fs::SystemReason(errno)};
}

void PrintListLine(const QByteArray &line)
{
    if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size()))
        FailWritingList();
}

// A date that does not read is named with its record's ID; the rest of the
// list still follows.
void ReportUnreadable(qint64 id, const EConvertError &e)
{
    PrintError(u"record ID "_s + QString::number(id) + u": "_s + e.Message());
}

// The PDF written into the new file as it is painted, in large writes. A
// failed write keeps the system's reason for the caller instead of
// throwing through the painting.
class PdfStream : public QIODevice
{
public:
    explicit PdfStream(Fs::NewFile &file)
        : m_file(file)
    {
        open(QIODevice::WriteOnly);
    }
    void Flush() { flushBuffer(); }
    void ThrowFailure() const
    {
        if (!m_failure.isEmpty())
            throw Failure{ExitFailure, m_failure};
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (!m_failure.isEmpty())
            return -1;
        m_buffer.append(data, size);
        if (m_buffer.size() >= BufferSize)
            flushBuffer();
        return m_failure.isEmpty() ? size : -1;
    }

private:
    static constexpr qsizetype BufferSize = 64 * 1024;
    void flushBuffer()
    {
        try {
            m_file.Write(m_buffer);
        } catch (const Exception &e) {
            m_failure = e.Message();
        }
        m_buffer.clear();
    }

    Fs::NewFile &m_file;
    QByteArray m_buffer;
    QString m_failure;
};

// The list on paper, for the day's route, written straight to the file so
// that a large register does not need the whole PDF in memory.
void WriteDuePdf(const QString &out, QList<TDueCustomer> due)
{
    Fs::NewFile pdf(out);
    {
        PdfStream stream(pdf);
        try {
            WriteDueListPdf(stream, std::move(due), Date().date);
            stream.Flush();
        } catch (const Exception &) {
            // The painting stops at the file's failure: name that instead.
            stream.ThrowFailure();
            throw;
        }
        stream.ThrowFailure();
    }
    pdf.Commit();
}

int DuePdf(const QString &file, const QString &out)
{
    RequireNothingAt(out);
    int unreadable = 0;
    QList<TDueCustomer> due;
    {
        RegisterReader reader(file);
        due = DueCustomers(reader.Table(), [&](qint64 id, const EConvertError &e) {
            ReportUnreadable(id, e);
            ++unreadable;
        });
    }
    WriteDuePdf(out, std::move(due));
    return unreadable > 0 ? ExitFailure : 0;
}

// The customers with a flue task due, each with every task due and its
// date, on paper for a round.
int DueFluesPdf(const QString &file, int withinDays, const QString &out)
{
    RequireNothingAt(out);
    int skipped = 0;
    const QList<TFlueRegister::TDueItem> items = DueFlues(file, withinDays, skipped);
    QHash<qint64, qsizetype> at;
    QList<TDueCustomer> due;
    for (const TFlueRegister::TDueItem &item : items) {
        if (!at.contains(item.customerId)) {
            at.insert(item.customerId, due.size());
            due.append(TDueCustomer{});
            due.last().id = item.customerId;
        }
        TDueCustomer &customer = due[at[item.customerId]];
        if (!customer.flues.isEmpty())
            customer.flues += u"; "_s;
        customer.flues += FlueDueLine(item);
    }
    {
        RegisterReader reader(file);
        ReadFlueCustomers(reader.Table(), [&](qint64 id) {
            const auto found = at.constFind(id);
            return found == at.cend() ? nullptr : &due[*found];
        });
    }
    WriteDuePdf(out, std::move(due));
    return skipped > 0 ? ExitFailure : 0;
}

} // namespace

int Due(const TArguments &args)
{
    const auto days = [](const QString &text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < 0 || value > 36500)
            throw UsageError(u"--within takes a number of days, not '"_s + text + u"'"_s);
        return value;
    };
    std::optional<int> within;
    if (args.IsSet(u"within"_s))
        within = days(args.Value(u"within"_s));
    const Format format = args.IsSet(u"format"_s) ? ParseFormat(args.Value(u"format"_s)) : Format::Text;
    const QString pdf = args.Value(u"pdf"_s);
    const bool flues = args.IsSet(u"flues"_s);
    const QString file = args.Operands(u"due"_s, {u"the register FILE"_s})[0];
    if (within && !flues)
        throw UsageError(u"--within goes with --flues"_s);

    if (flues) {
        // DueFlues() gathers the same items for a list on paper.
        if (!pdf.isEmpty())
            return DueFluesPdf(file, within.value_or(60), pdf);
        return PrintDueFlues(file, within.value_or(60), format == Format::Csv);
    }
    if (!pdf.isEmpty())
        return DuePdf(file, pdf);

    RegisterReader reader(file);
    TADOTable &table = reader.Table();
    const TField &name = *table.FieldByName(RegisterField::Name);
    const TField &phone = *table.FieldByName(RegisterField::Contact);
    const TField &email = *table.FieldByName(RegisterField::Email);

    if (format == Format::Csv) {
        QByteArray header = "Months";
        for (const TField *field : {&name, &phone, &email}) {
            header += ',';
            AppendCsvField(header, field->FieldName().toUtf8());
        }
        PrintListLine(header + "\r\n");
    }

    // The overview's walk and test, except that a customer never inspected
    // is listed in words of their own and a record whose date cannot be
    // read is reported and passed over: a script should get the rest of
    // the list.
    int unreadable = 0;
    WalkDue(
        table, Date(),
        [&](TDueBand band) {
        QByteArray line
            = band == TDueBand::NeverInspected ? BandWords(band).toUtf8() : QByteArray::number(DueMonths(band));
        for (const TField *field : {&name, &phone, &email}) {
            if (format == Format::Csv) {
                line += ',';
                AppendCsvField(line, CsvText(*field));
            } else {
                line += '\t' + Flat(field->AsString());
            }
        }
        PrintListLine(line + (format == Format::Csv ? "\r\n" : "\n"));
        },
        [&](qint64 id, const EConvertError &e) {
        ReportUnreadable(id, e);
        ++unreadable;
    });
    if (std::fflush(stdout) != 0)
        FailWritingList();
    return unreadable > 0 ? ExitFailure : 0;
}
