#include "Csv.h"

#include <algorithm>

using namespace Qt::StringLiterals;

CsvReader::CsvReader(QByteArrayView data)
    : m_data(data)
{
    if (m_data.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
}

void CsvReader::fail(qint64 line, const QString &message) const
{
    throw CsvError{line, message};
}

bool CsvReader::Next(CsvRecord &record)
{
    record.clear();
    const qint64 size = m_data.size();
    const char *data = m_data.data();

    // Blank lines hold no record: no register has a one-column header.
    while (m_pos < size && (data[m_pos] == '\n' || (data[m_pos] == '\r' && m_pos + 1 < size && data[m_pos + 1] == '\n'))) {
        m_pos += data[m_pos] == '\r' ? 2 : 1;
        ++m_line;
    }
    if (m_pos >= size)
        return false;
    m_recordLine = m_line;

    for (;;) {
        std::optional<QByteArray> field;
        if (m_pos < size && data[m_pos] == '"') {
            const qint64 fieldLine = m_line;
            QByteArray text("");
            ++m_pos;
            for (;;) {
                const qint64 quote = m_data.indexOf('"', m_pos);
                if (quote < 0)
                    fail(fieldLine, u"a quoted field is not closed by the end of the file"_s);
                const QByteArrayView part = m_data.sliced(m_pos, quote - m_pos);
                text += part;
                m_line += part.count('\n');
                m_pos = quote + 1;
                if (m_pos < size && data[m_pos] == '"') {
                    text += '"';
                    ++m_pos;
                } else {
                    break;
                }
            }
            field = text;
            if (m_pos < size && data[m_pos] != ',' && data[m_pos] != '\n' && data[m_pos] != '\r')
                fail(m_line, u"text after the closing quote of a field"_s);
        } else {
            qint64 end = m_pos;
            while (end < size && data[end] != ',' && data[end] != '\n' && data[end] != '\r') {
                if (data[end] == '"')
                    fail(m_line, u"a quote inside an unquoted field (quote the whole field and double the quote)"_s);
                ++end;
            }
            if (end > m_pos)
                field = QByteArray(data + m_pos, end - m_pos);
            m_pos = end;
        }
        if (field && !field->isValidUtf8())
            fail(m_line, u"the text is not UTF-8 (save the file as UTF-8)"_s);
        record.push_back(std::move(field));

        if (m_pos >= size)
            return true;
        const char c = data[m_pos++];
        if (c == ',')
            continue;
        if (c == '\r') {
            if (m_pos >= size || data[m_pos] != '\n')
                fail(m_line, u"a carriage return without a line feed outside quotes"_s);
            ++m_pos;
        }
        ++m_line;
        return true;
    }
}

void AppendCsvField(QByteArray &line, const std::optional<QByteArray> &utf8)
{
    if (!utf8)
        return;
    const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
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
