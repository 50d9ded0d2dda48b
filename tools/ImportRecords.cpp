// SPDX-License-Identifier: GPL-3.0-or-later
// import's records on their way into the register: IDs, dates, the checks
// a server's texts need, and the preview of an append.

#include "ImportRecords.h"

#include "AdminSupport.h"
#include "Csv.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "RecordSql.h"
#include "RegisterName.h"
#include "Statement.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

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
    // The unread text travels apart from the message, because a preview lists the text alone while
    // a real import fails with the whole message.
    UnreadableDate(const QString &message, const QString &text)
        : RecordError(message)
        , m_text(text)
    {
    }
    const QString &Text() const { return m_text; }

private:
    QString m_text;
};

// The names follow RegisterFields, ID first. The writer's SQL, its parameter numbers and the
// indexes into Texts all lean on that order.
QStringList AllFieldNames()
{
    QStringList names;
    for (const TFieldDef &def : RegisterFields)
        names << def.FieldName.toString();
    return names;
}

// The pattern is tried first because toLongLong alone would also take ' 5' or '+5'. It lets 19
// digits through, so a text can match and still be too large: 9223372036854775808 is one past the
// largest qint64, ok stays false and the ID is refused.
qint64 ParseId(const QByteArray &text)
{
    static const QRegularExpression number(u"^-?[0-9]{1,19}$"_s);
    bool ok = false;
    const qint64 id = number.match(QString::fromUtf8(text)).hasMatch() ? text.toLongLong(&ok) : 0;
    if (!ok)
        throw RecordError{u"the ID '"_s + QString::fromUtf8(text) + u"' is not a whole number"_s};
    return id;
}

// Where a field's text stands among a record's Texts.
size_t TextIndex(QStringView field)
{
    const auto def = std::find_if(RegisterFields.cbegin(), RegisterFields.cend(),
                                  [&](const TFieldDef &d) { return d.FieldName == field; });
    // Texts leave out the ID, so a field sits one place lower there than in RegisterFields: field
    // 3 has its text at 2. The ID has no place among them and must not be asked for.
    return size_t(def - RegisterFields.cbegin()) - 1;
}

const size_t InspectionDate = TextIndex(RegisterField::InspectionDate);
const size_t IssueDate = TextIndex(RegisterField::IssueDate);

} // namespace

// With kept IDs the ID is parameter 1 and the texts follow from 2. With new ones the ID column is
// left out, the texts start at 1, and RETURNING brings back the number the engine chose.
ImportWriter::ImportWriter(TEngine &engine, const QString &target, Ids ids, qint64 usedBefore)
    : m_insert(engine.Prepare(ids == Ids::Kept ? InsertSql(RegisterTableName, AllFieldNames())
                                               : InsertSql(RegisterTableName, AllFieldNames().mid(1)) + u" RETURNING "_s
                                      + QuoteIdentifier(RegisterFields[0].FieldName)))
    , m_server(!engine.KeepsAnyBytes())
    , m_target(target)
    , m_usedBefore(usedBefore)
    , m_newIds(ids == Ids::New)
{
}

// Defined here, where Statement.h is included: the header only declares TStatement, and unique_ptr
// needs the complete type to delete it.
ImportWriter::~ImportWriter() = default;

// With kept IDs a record is numbered, checked against those before it, then inserted at once or
// held back in m_renumber. Those held back are written only by Finish, so it has to follow the
// last Add.
void ImportWriter::Add(const std::optional<QByteArray> &idText, const Texts &texts)
{
    if (m_newIds) {
        AddNew(idText, texts);
        return;
    }
    // A number from NextId lies above every ID so far, so it cannot repeat one. A later record may
    // still bring that same number, and is then refused as the second.
    const qint64 id = idText ? ParseId(*idText) : NextId();
    if (m_given.contains(id))
        throw RecordError{u"a second record with ID %1"_s.arg(id)};
    // The comparison must come before m_lastId changes. After the IDs 5 and 3 the flag is set,
    // m_lastId is 3 and m_maxId is still 5.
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
    ++m_count;
    if (m_usedBefore > 0 && id <= m_usedBefore) {
        // Numbered once every record that keeps its ID is in: a later one
        // may bring the number this one would get.
        m_given.insert(id, 0);
        // The 0 just put into m_given holds the ID's place until Finish knows the new number, and
        // already makes a second record with this ID fail.
        m_renumber.emplace_back(id, texts);
        return;
    }
    m_given.insert(id, id);
    Insert(id, texts);
}

void ImportWriter::Finish(qint64 sourceUsed)
{
    // With m_usedBefore 10 and the IDs 3, 12 and 7, 12 went in at once; here next starts at 12, so
    // 3 becomes 13 and 7 becomes 14. A sourceUsed of 20 would make them 21 and 22.
    qint64 next = std::max({m_usedBefore, m_maxId, sourceUsed});
    for (const auto &[id, texts] : m_renumber) {
        // Tested before the increment, since signed overflow is undefined.
        if (next == std::numeric_limits<qint64>::max())
            throw RecordError{u"no ID is left for a record whose ID the register has given before"_s};
        m_given.insert(id, ++next);
        Insert(next, texts);
        ++m_renumbered;
    }
    m_renumber.clear();
}

void ImportWriter::Insert(qint64 id, const Texts &texts)
{
    m_insert->Bind(1, id);
    BindTexts(2, texts);
    // Named here: a source that reads through an engine of its own
    // would take the refusal for its own.
    try {
        m_insert->Run();
    } catch (const EOleException &e) {
        throw CannotMakeRegister(m_target, e.Message());
    }
    m_insert->Reset();
}

// A refusal names the register; the caller adds the line, where the
// file can be corrected.
void ImportWriter::AddNew(const std::optional<QByteArray> &idText, const Texts &texts)
{
    // No ID can be named in the message: the engine has not given one yet.
    for (int i = 0; m_server && i < TextFieldCount; ++i) {
        const std::optional<QByteArray> &text = texts[size_t(i)];
        if (text && (text->contains('\0') || !IsUtf8Text(*text)))
            throw RecordError{u"the field \"%1\" holds the character NUL or bytes that are not UTF-8, which a "
                              "register on a server cannot store; nothing was added"_s.arg(
                                  RegisterFields[i + 1].FieldName.toString())};
    }
    BindTexts(1, texts);
    qint64 id = 0;
    try {
        // The new ID is column 0 of the RETURNING row, so it is read while the statement stands on
        // that row, before Run and Reset.
        if (m_insert->Step())
            id = m_insert->Int64(0);
        m_insert->Run();
    } catch (const EOleException &e) {
        throw RecordError{u"the register "_s + DisplayName(m_target) + u" refused it: "_s + e.Message()
                          + u"; nothing was added"_s};
    }
    m_insert->Reset();
    // Another register's history follows its customers to their new IDs.
    bool ok = false;
    // A missing or unreadable source ID is no error here, as the engine numbers the record anyway;
    // it only leaves no entry in m_given.
    if (const qint64 was = idText ? idText->trimmed().toLongLong(&ok) : 0; ok)
        m_given.insert(was, id);
    ++m_count;
}

void ImportWriter::BindTexts(int firstColumn, const Texts &texts)
{
    for (int i = 0; i < TextFieldCount; ++i) {
        // Bytes are compared first because UTF-8 never takes fewer bytes than the QString has
        // units, so a short text needs no decoding. 200 letters 'ě' are 400 bytes but count as
        // 200.
        const std::optional<QByteArray> &text = texts[size_t(i)];
        // Longer than the program's fields take from the keyboard, which
        // the user had better know; kept whole all the same.
        if (text && text->size() > RegisterTextSize && QString::fromUtf8(*text).size() > RegisterTextSize)
            ++m_longTexts;
        m_insert->Bind(firstColumn + i, text ? std::optional<QByteArrayView>(*text) : std::nullopt);
    }
}

qint64 ImportWriter::NextId() const
{
    // After every ID the register has given or names, too.
    const qint64 largest = m_count == 0 ? m_usedBefore : std::max(m_maxId, m_usedBefore);
    if (largest == std::numeric_limits<qint64>::max())
        throw RecordError{u"no ID is left for a record without one"_s};
    // The first record of a new register gets 1, and so does one that follows only negative IDs.
    return std::max<qint64>(largest + 1, 1);
}

void ImportDates::Check(const Texts &texts)
{
    // Look comes first so that the finder has been offered this very date before the test below
    // asks for its pattern.
    Look(texts);
    const std::optional<QByteArray> &date = texts[InspectionDate];
    if (m_keep || !date || date->trimmed().isEmpty())
        return;
    const QString text = QString::fromUtf8(*date);
    // While no format is taken or found, no date passes, even if it would read in the session's
    // format that Pattern falls back on.
    if ((Taken() || m_finder.Found()) && ReadsAsDate(text, Pattern()))
        return;
    const QString form = Taken() ? DateExample(Pattern()) + u", as the register writes its dates"_s
        : m_finder.Found()       ? DateExample(Pattern()) + u", as the file's first dates are"_s
                                 : DateExample(Pattern());
    throw UnreadableDate{u"the \"%1\" '%2' is not a date like %3; correct it, or import with --keep-dates to "
                         "store the dates as they are"_s.arg(RegisterField::InspectionDate.toString(), text, form),
                         text};
}

void ImportDates::Look(const Texts &texts)
{
    // Either date counts, so a register whose records hold only issue dates still gets its format
    // stored.
    for (const size_t i : {InspectionDate, IssueDate})
        m_dates = m_dates || (texts[i] && !texts[i]->trimmed().isEmpty());
    if (const std::optional<QByteArray> &date = texts[InspectionDate]; date && m_finder.Searching())
        m_finder.Offer(QString::fromUtf8(*date));
}

QString ImportDates::Pattern() const
{
    // A taken format wins over a found one, and the session's is the last resort.
    return !m_taken.isEmpty() ? m_taken : m_finder.Found() ? m_finder.Pattern() : FormatSettings().ShortDateFormat;
}

void ImportDates::Store(TEngine &engine) const
{
    if (m_dates)
        StoreDatePattern(engine, Pattern());
}

Preview::Preview(qint64 rows)
    : m_rows(rows)
{
    // A std::array of bool starts with indeterminate values, and Name only ever sets entries to
    // true.
    m_named.fill(false);
}

void Preview::Row(const Texts &texts)
{
    // Only the first m_rows records are kept, which bounds the memory a long source takes; the
    // count goes on for all.
    if (qint64(m_first.size()) < m_rows)
        m_first.push_back(texts);
    ++m_count;
}

void Preview::Print(const QString &pattern) const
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
    // The rows below skip the same unnamed fields in the same order, so the columns of a "row"
    // line match those of this one.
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
    // These may name records beyond the rows shown, since dates are checked for the whole source.
    for (const auto &[at, text] : m_dates)
        line({"date", at.unit.toUtf8(), QByteArray::number(at.number), text.toUtf8()});
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
}

// Neither pointer is owned, and `dates` is kept by reference, so all of them must outlive the
// Intake. One of writer and preview has to be given, because Take uses the writer whenever there
// is no preview.
Intake::Intake(const QString &source, ImportDates &dates, ImportWriter *writer, Preview *preview, bool checkAllDates)
    : m_source(source)
    , m_dates(dates)
    , m_writer(writer)
    , m_preview(preview)
    , m_checkAll(checkAllDates)
{
}

void Intake::Name(size_t text)
{
    if (m_preview)
        m_preview->Name(text);
}

void Intake::NameAll()
{
    if (m_preview)
        m_preview->NameAll();
}

void Intake::Take(const Place &at, const std::optional<QByteArray> &id, const Texts &texts, bool checkDates)
{
    try {
        if (checkDates || m_checkAll) {
            // UnreadableDate is also a RecordError: without a preview the rethrow leaves this
            // inner try and is caught below, where the place is added. With one, the date is noted
            // and the record still shown and counted.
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
    // Raised only once the record is through, so inside Take, Count() is still the number of
    // records before this one.
    ++m_count;
}
