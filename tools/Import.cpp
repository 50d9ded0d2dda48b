// import: a new register from the "Vorbany" table of an Access file or from
// a CSV file, keeping every record's ID, texts and NULLs.

#include "AccessFile.h"
#include "AdminSupport.h"
#include "Commands.h"
#include "Csv.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "Progress.h"

#include <QFile>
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
struct RecordError
{
    QString message;
};

QList<QStringView> AllFieldNames()
{
    QList<QStringView> names;
    for (const TFieldDef &def : RegisterFields)
        names << def.FieldName;
    return names;
}

// Writes records into the new register with the IDs they bring. A record
// without one gets the next number, as the engine would give it: one more
// than the largest so far.
class RecordWriter
{
public:
    explicit RecordWriter(Database &db)
        : m_insert(db, InsertSql(AllFieldNames()))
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

        m_insert.Bind(0, id);
        for (int i = 0; i < TextFieldCount; ++i)
            m_insert.Bind(i + 1, texts[size_t(i)]);
        m_insert.Execute();
        ++m_count;
    }

    qint64 Count() const { return m_count; }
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

    Statement m_insert;
    QSet<qint64> m_ids;
    qint64 m_count = 0;
    qint64 m_lastId = 0;
    qint64 m_maxId = 0;
    bool m_outOfOrder = false;
};

bool StartsWith(const QString &path, QByteArrayView magic)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(magic.size()) == magic;
}

qint64 ImportCsv(const QString &source, Database &db)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure{ExitFailure, u"cannot open "_s + source + u": "_s + file.errorString()};
    // Mapped, not read, so that a file of any size costs no memory.
    const qint64 size = file.size();
    const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray contents = mapped ? QByteArray() : file.readAll();
    CsvReader reader(mapped ? QByteArrayView(mapped, size) : QByteArrayView(contents));

    const auto at = [&](qint64 line) -> QString { return source + u" line "_s + QString::number(line) + u": "_s; };
    try {
        CsvRecord header;
        if (!reader.Next(header))
            throw Failure{ExitFailure, source + u" is empty; its first line must name the register's fields"_s};

        QStringList names;
        for (const std::optional<QByteArray> &name : header) {
            const QString text = QString::fromUtf8(name.value_or(QByteArray()));
            if (names.contains(text))
                throw Failure{ExitFailure, at(reader.Line()) + u"the column \""_s + text + u"\" appears twice"_s};
            names << text;
        }
        std::array<qsizetype, RegisterFieldCount> columnOf{};
        for (int f = 0; f < RegisterFieldCount; ++f) {
            const QString field = RegisterFields[f].FieldName.toString();
            columnOf[f] = names.indexOf(field);
            if (columnOf[f] < 0 && RegisterFields[f].DataType != TFieldType::ftAutoInc)
                throw Failure{ExitFailure, at(reader.Line()) + u"no column \""_s + field
                                               + u"\"; the first line must name the register's fields exactly"_s};
        }

        RecordWriter writer(db);
        Progress progress("Importing", reader.Size());
        CsvRecord record;
        Texts texts;
        while (reader.Next(record)) {
            if (record.size() != header.size())
                throw Failure{ExitFailure, at(reader.Line()) + u"%1 fields where the first line has %2"_s.arg(record.size()).arg(header.size())};
            for (int f = 1; f < RegisterFieldCount; ++f)
                texts[size_t(f - 1)] = record[size_t(columnOf[f])];
            try {
                writer.Add(columnOf[0] < 0 ? std::nullopt : record[size_t(columnOf[0])], texts);
            } catch (const RecordError &e) {
                throw Failure{ExitFailure, at(reader.Line()) + e.message};
            }
            progress.Update(reader.Offset(), writer.Count());
        }
        if (writer.OutOfOrder())
            PrintError(u"note: "_s + source + u" lists records out of ID order; the register keeps them in ID order"_s);
        return writer.Count();
    } catch (const CsvError &e) {
        throw Failure{ExitFailure, at(e.line) + e.message};
    }
}

qint64 ImportAccess(const QString &source, Database &db)
{
    const QString table = RegisterTableName.toString();
    try {
        const TAccessFile access(source);
        QList<TAccessFile::Column> columns;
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
            const auto column = std::find_if(columns.cbegin(), columns.cend(),
                                             [&](const TAccessFile::Column &c) { return c.name == field; });
            if (column == columns.cend()) {
                if (isId)
                    continue;
                throw Failure{ExitFailure, source + u": the \""_s + table + u"\" table has no field \""_s + field + u'"'};
            }
            if (isId ? !column->isInteger : !column->isText) {
                throw Failure{ExitFailure, source + u": the field \""_s + field + u"\" holds "_s + column->kindName
                                               + (isId ? u", not whole numbers"_s : u", not text"_s)};
            }
            hasId = hasId || isId;
            wanted << field;
        }

        // Counting first costs a second reading, worth it only for a bar.
        qint64 total = 0;
        if (isatty(STDERR_FILENO) == 1)
            access.ReadRows(table, {}, [&](const auto &) { ++total; });

        RecordWriter writer(db);
        Progress progress("Importing", total);
        Texts texts;
        access.ReadRows(table, wanted, [&](const std::vector<std::optional<QByteArray>> &values) {
            const size_t first = hasId ? 1 : 0;
            for (size_t i = 0; i < texts.size(); ++i)
                texts[i] = values[first + i];
            try {
                writer.Add(hasId ? values[0] : std::nullopt, texts);
            } catch (const RecordError &e) {
                throw Failure{ExitFailure, source + u" record "_s + QString::number(writer.Count() + 1) + u": "_s + e.message};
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
qint64 ImportRegister(const QString &source, Database &db)
{
    RegisterReader reader(source);
    TADOTable &table = reader.Table();
    RecordWriter writer(db);
    Progress progress("Importing", table.RecordCount());
    Texts texts;
    const auto utf8 = [&](int row, int field) {
        const std::optional<QString> value = table.RowValue(row, field);
        return value ? std::optional<QByteArray>(value->toUtf8()) : std::nullopt;
    };
    for (int row = 0; row < table.RecordCount(); ++row) {
        for (int f = 1; f < RegisterFieldCount; ++f)
            texts[size_t(f - 1)] = utf8(row, f);
        try {
            writer.Add(utf8(row, 0), texts);
        } catch (const RecordError &e) {
            throw Failure{ExitFailure, source + u" record "_s + QString::number(row + 1) + u": "_s + e.message};
        }
        progress.Update(writer.Count(), writer.Count());
    }
    return writer.Count();
}

} // namespace

int Import(const QStringList &args)
{
    const QStringList operands = Operands(u"import"_s, args, {u"the SOURCE file"_s, u"the NEW register to make"_s});
    const QString &source = operands[0];
    const QString &target = operands[1];

    // Nothing is made when the source cannot be read at all.
    QFile probe(source);
    if (!probe.open(QIODevice::ReadOnly))
        throw Failure{ExitFailure, u"cannot open "_s + source + u": "_s + probe.errorString()};
    probe.close();
    // A register file moves to a server through import; to another file by a copy.
    const bool native = StartsWith(source, QByteArrayView("SQLite format 3\0", 16));
    if (native && !IsServerRegister(target))
        throw Failure{ExitFailure, source + u" is a register already; copy the file instead"_s};
    const bool access = IsAccessFile(source);

    qint64 count = 0;
    MakeRegister(target, [&](Database &db) {
        count = native ? ImportRegister(source, db) : access ? ImportAccess(source, db) : ImportCsv(source, db);
    });

    std::printf("Imported %lld %s into %s.\n", static_cast<long long>(count), count == 1 ? "customer" : "customers",
                qUtf8Printable(DisplayName(target)));
    return 0;
}
