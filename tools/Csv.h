#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// CSV as RFC 4180 has it: fields separated by commas, records by CR LF (LF
// alone is taken too); a field in double quotes may hold commas, line
// breaks and quotes, each quote doubled. An empty unquoted field is a field
// nobody filled in (NULL, std::nullopt); "" is the empty text.
using CsvRecord = std::vector<std::optional<QByteArray>>;

// A malformed record, with the line it is on.
struct CsvError
{
    qint64 line;
    QString message;
};

class CsvReader
{
public:
    // Skips a UTF-8 byte order mark at the start.
    explicit CsvReader(QByteArrayView data);

    // The next record; false at the end. Blank lines are skipped. Throws
    // CsvError on a malformed record or one that is not UTF-8.
    bool Next(CsvRecord &record);
    // The line on which the last record read begins, counting from 1.
    qint64 Line() const { return m_recordLine; }
    // How far the reading has come, for a progress bar.
    qint64 Offset() const { return m_pos; }
    qint64 Size() const { return m_data.size(); }

private:
    [[noreturn]] void fail(qint64 line, const QString &message) const;

    QByteArrayView m_data;
    qint64 m_pos = 0;
    qint64 m_line = 1;
    qint64 m_recordLine = 0;
};

// One field as CsvReader reads it back: NULL empty and unquoted, the empty
// text as "", quotes where a comma, quote or line break needs them.
void AppendCsvField(QByteArray &line, const std::optional<QByteArray> &utf8);
