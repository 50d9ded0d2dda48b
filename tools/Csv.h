// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// CSV as RFC 4180 has it, and as spreadsheets write it: fields separated by
// commas, semicolons or tabs (one kind per file), records by CR LF or LF; a
// field in double quotes may hold separators, line breaks and quotes, each
// quote doubled. An empty unquoted field is a field nobody filled in (NULL,
// std::nullopt); "" is the empty text.
using CsvRecord = std::vector<std::optional<QByteArray>>;

// A malformed record, with the line it is on.
class CsvError : public Exception
{
public:
    CsvError(qint64 line, const QString &message)
        : Exception(message)
        , m_line(line)
    {
    }
    qint64 Line() const { return m_line; }

private:
    qint64 m_line;
};

// Reads records from UTF-8 text that comes in pieces of any size.
class CsvReader
{
public:
    // Gives the next piece of text; false at the end.
    using Pull = std::function<bool(QByteArray &)>;
    explicit CsvReader(Pull pull);

    // The separator the first line uses: the one of comma, semicolon and tab
    // found most often outside quotes there (field names hold none of them),
    // a comma when there is none. Reads nothing away; call before Next().
    char DetectSeparator();
    void SetSeparator(char separator) { m_separator = separator; }

    // The next record; false at the end. Blank lines are skipped. Throws
    // CsvError on a malformed record.
    bool Next(CsvRecord &record);
    // The line on which the last record read begins, counting from 1.
    qint64 Line() const { return m_recordLine; }

private:
    bool fill(); // false at the end of the text
    bool atEnd() { return m_pos >= m_buffer.size() && !fill(); }
    [[noreturn]] void fail(qint64 line, const QString &message) const;

    Pull m_pull;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_ended = false;
    char m_separator = ',';
    qint64 m_line = 1;
    qint64 m_recordLine = 0;
};

// One field as CsvReader reads it back: NULL empty and unquoted, the empty
// text as "", quotes where a separator, quote or line break needs them.
void AppendCsvField(QByteArray &line, const std::optional<QByteArray> &utf8, char separator = ',');

// Spreadsheets run a cell beginning with = + - @ (or a tab or CR) as a
// formula. For them such a text is written with an apostrophe before it;
// a text that already begins with apostrophes followed by one of those gets
// one more, so that taking one away gives back every text exactly.
QByteArray ProtectFromFormula(const QByteArray &utf8);
// The reverse: one apostrophe fewer where ProtectFromFormula added one.
QByteArray UnprotectFromFormula(const QByteArray &utf8);
