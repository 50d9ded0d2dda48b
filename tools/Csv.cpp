// SPDX-License-Identifier: GPL-3.0-or-later
#include "Csv.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

// Turns CSV text that arrives in pieces into records, and writes single fields back in the same
// form. DetectSeparator() may look ahead first; Next() then walks m_buffer from m_pos, and atEnd()
// fetches another piece through fill() once the buffer is used up, so a field, a doubled quote or
// a CR LF may be split between pieces. m_line follows the line breaks consumed, for the error
// messages. The formula functions stand apart: neither the reader nor AppendCsvField() calls them.
CsvReader::CsvReader(Pull pull)
    : m_pull(std::move(pull))
{
}

// Replaces the buffer, so it may run only when m_pos has reached the end, and pointers into the
// old piece are invalid afterwards. Once the source has reported the end it is not asked again.
bool CsvReader::fill()
{
    if (m_ended)
        return false;
    QByteArray piece;
    while (m_pull(piece)) {
        if (piece.isEmpty())
            continue;
        m_buffer = std::move(piece);
        m_pos = 0;
        return true;
    }
    m_ended = true;
    return false;
}

void CsvReader::fail(qint64 line, const QString &message) const
{
    throw CsvError{line, message};
}

char CsvReader::DetectSeparator()
{
    // The first line may end in a later piece: gather it without consuming.
    int counts[3] = {};
    static constexpr char Candidates[3] = {',', ';', '\t'};
    bool quoted = false;
    bool started = false; // blank lines before the header are no header
    for (qsizetype i = m_pos;; ++i) {
        if (i >= m_buffer.size()) {
            QByteArray piece;
            while (!m_ended && piece.isEmpty())
                m_ended = !m_pull(piece);
            if (piece.isEmpty())
                break;
            // Appended, not swapped in as fill() does, and m_pos stays put, so Next() still reads
            // the first line from its start.
            m_buffer += piece;
        }
        const char c = m_buffer[i];
        if (c == '"') {
            // A doubled quote flips this twice and so leaves the state as it was.
            quoted = !quoted;
            started = true;
        } else if (!quoted) {
            if (c == '\n' || c == '\r') {
                if (started)
                    break;
                continue;
            }
            started = true;
            for (int k = 0; k < 3; ++k)
                counts[k] += c == Candidates[k];
        }
    }
    int best = 0;
    for (int k = 1; k < 3; ++k) {
        // Strictly greater, so a tie goes to the earlier candidate. The line a;b;"c,d" counts 0,
        // 2, 0 and picks the semicolon.
        if (counts[k] > counts[best])
            best = k;
    }
    m_separator = Candidates[best];
    return m_separator;
}

bool CsvReader::Next(CsvRecord &record)
{
    record.clear();

    // Blank lines hold no record: a header names at least one column.
    for (;;) {
        if (atEnd())
            return false;
        const char c = m_buffer[m_pos];
        if (c == '\n') {
            ++m_pos;
            ++m_line;
        } else if (c == '\r') {
            ++m_pos;
            if (atEnd() || m_buffer[m_pos] != '\n')
                fail(m_line, u"a carriage return without a line feed outside quotes"_s);
            ++m_pos;
            ++m_line;
        } else {
            break;
        }
    }
    m_recordLine = m_line;

    const char separator = m_separator;
    for (;;) {
        std::optional<QByteArray> field;
        if (!atEnd() && m_buffer[m_pos] == '"') {
            // Line breaks inside the quotes move m_line on; an unclosed field is reported where it
            // opened.
            const qint64 fieldLine = m_line;
            QByteArray text("");
            ++m_pos;
            for (;;) {
                if (atEnd())
                    fail(fieldLine, u"a quoted field is not closed by the end of the file"_s);
                const char *start = m_buffer.constData() + m_pos;
                const qsizetype left = m_buffer.size() - m_pos;
                const char *quote = static_cast<const char *>(std::memchr(start, '"', size_t(left)));
                const qsizetype length = quote ? quote - start : left;
                const QByteArrayView part(start, length);
                text += part;
                m_line += part.count('\n');
                m_pos += length;
                if (!quote)
                    continue;
                ++m_pos;
                // The quote may be the last byte of a piece, so atEnd() must fetch the next piece
                // before a doubled quote can be told from a closing one.
                if (!atEnd() && m_buffer[m_pos] == '"') {
                    text += '"';
                    ++m_pos;
                } else {
                    break;
                }
            }
            field = std::move(text);
            if (!atEnd()) {
                const char c = m_buffer[m_pos];
                if (c != separator && c != '\n' && c != '\r')
                    fail(m_line, u"text after the closing quote of a field"_s);
            }
        } else {
            QByteArray text;
            while (!atEnd()) {
                const char *start = m_buffer.constData() + m_pos;
                const char *end = m_buffer.constData() + m_buffer.size();
                const char *stop = start;
                while (stop < end && *stop != separator && *stop != '\n' && *stop != '\r' && *stop != '"')
                    ++stop;
                text.append(start, stop - start);
                m_pos += stop - start;
                // Only the piece has ended here, perhaps not the field: the loop goes on
                // collecting from the next piece.
                if (stop == end)
                    continue;
                if (*stop == '"')
                    fail(m_line, u"a quote inside an unquoted field (quote the whole field and double the quote)"_s);
                break;
            }
            // Left unset when nothing was read, which is what makes the field NULL: a,,"" gives a,
            // NULL and the empty text.
            if (!text.isEmpty())
                field = std::move(text);
        }
        record.push_back(std::move(field));

        if (atEnd())
            return true;
        const char c = m_buffer[m_pos++];
        // Another field follows even if the text ends here, so "a," is two fields, the second
        // NULL.
        if (c == separator)
            continue;
        if (c == '\r') {
            if (atEnd() || m_buffer[m_pos] != '\n')
                fail(m_line, u"a carriage return without a line feed outside quotes"_s);
            ++m_pos;
        }
        ++m_line;
        return true;
    }
}

void AppendCsvField(QByteArray &line, const std::optional<QByteArray> &utf8, char separator)
{
    if (!utf8)
        return;
    const auto special = [separator](char c) { return c == separator || c == '"' || c == '\r' || c == '\n'; };
    // The empty text must take the quoted path, or it would read back as NULL.
    if (!utf8->isEmpty() && std::none_of(utf8->cbegin(), utf8->cend(), special)) {
        line += *utf8;
        return;
    }
    line += '"';
    for (char c : *utf8) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

namespace {

// Apostrophes, then a character a spreadsheet starts a formula with.
bool LooksLikeFormulaAfterApostrophes(const QByteArray &utf8, qsizetype apostrophes)
{
    qsizetype i = 0;
    while (i < utf8.size() && utf8[i] == '\'')
        ++i;
    // Protecting asks for no apostrophe, unprotecting for at least one, so '=1 becomes ''=1 and
    // comes back as '=1, while 'abc is left alone both ways.
    if (i < apostrophes || i >= utf8.size())
        return false;
    const char c = utf8[i];
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

} // namespace

QByteArray ProtectFromFormula(const QByteArray &utf8)
{
    return LooksLikeFormulaAfterApostrophes(utf8, 0) ? '\'' + utf8 : utf8;
}

QByteArray UnprotectFromFormula(const QByteArray &utf8)
{
    return LooksLikeFormulaAfterApostrophes(utf8, 1) ? utf8.mid(1) : utf8;
}
