// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextLines.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// Stores lines as ranges of one shared buffer that only grows at its end: appending splits new
// text into ranges, and editing writes the changed lines anew and drops the old ranges. m_unused
// counts the buffer's units that no line covers, and once there are too many, an edit packs the
// buffer. Offsets in the whole text are not stored with the lines but summed up on demand into
// m_starts, of which an edit keeps the part before it. There is always at least one line.
bool IsBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// 0 stands for no colour, so transparent black is stored as none too.
QRgb Packed(const QColor &colour)
{
    return colour.isValid() ? colour.rgba() : 0;
}

} // namespace

TTextLines::TTextLines()
{
    Clear();
}

void TTextLines::Clear()
{
    m_buffer.clear();
    m_lines.assign(1, Line{0, 0, 0, NoKey});
    m_unused = 0;
    m_starts.clear();
    m_validStarts = 0;
    m_blank = true;
}

void TTextLines::Append(QStringView text, const QColor &colour, qint64 key)
{
    if (m_blank)
        m_lines.clear();
    const qsizetype from = m_buffer.size();
    // Growing to at least double keeps many small appends from copying the whole buffer each time.
    if (from + text.size() > m_buffer.capacity())
        m_buffer.reserve(qMax(from + text.size(), 2 * m_buffer.capacity()));
    m_buffer.append(text);
    // No starts need forgetting: earlier lines do not move, and the placeholder's start of 0 also
    // fits the line that takes its place.
    pushLines(from, Packed(colour), key);
}

void TTextLines::Append(QUtf8StringView text, const QColor &colour, qint64 key)
{
    if (m_blank)
        m_lines.clear();
    // A UTF-8 byte never makes more than one UTF-16 unit.
    const qsizetype from = m_buffer.size();
    if (from + text.size() > m_buffer.capacity())
        m_buffer.reserve(qMax(from + text.size(), 2 * m_buffer.capacity()));
    m_buffer.resize(from + text.size());
    // A leading U+FEFF stays, as it does in the field's own text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QChar *end = decoder.appendToBuffer(m_buffer.data() + from, QByteArrayView(text.data(), text.size()));
    // The buffer was grown for the worst case; a two-byte "é" makes one unit, and the spare one is
    // cut off here.
    m_buffer.truncate(end - m_buffer.constData());
    pushLines(from, Packed(colour), key);
}

// The buffer's text from `from` on becomes lines, split at its breaks.
void TTextLines::pushLines(qsizetype from, QRgb colour, qint64 key)
{
    m_blank = false;
    const QChar *data = m_buffer.constData();
    const qsizetype end = m_buffer.size();
    qsizetype start = from;
    for (qsizetype i = from; i < end; ++i) {
        if (!IsBreak(data[i]))
            continue;
        m_lines.push_back(Line{start, int(i - start), colour, key});
        if (data[i] == u'\r' && i + 1 < end && data[i + 1] == u'\n')
            ++i;
        // Breaks stay in the buffer but in no line: for "ab\r\ncd" i is now 3, and 4 - 2 counts
        // two units.
        m_unused += i + 1 - (start + m_lines.back().length);
        start = i + 1;
    }
    m_lines.push_back(Line{start, int(end - start), colour, key});
}

QColor TTextLines::Colour(qsizetype line) const
{
    const QRgb rgba = m_lines[size_t(line)].colour;
    return rgba == 0 ? QColor() : QColor::fromRgba(rgba);
}

void TTextLines::SetColour(qsizetype line, const QColor &colour)
{
    m_lines[size_t(line)].colour = Packed(colour);
}

// Replacing columns 2 to 4 of "hello" with "X\nY" joins the head "he" and the tail "o" to the new
// pieces, giving "heX" and "Yo", and returns the second line and column 1. `text` must not be a
// view into this buffer, which grows while it is read.
std::pair<qsizetype, int> TTextLines::Replace(qsizetype fromLine, int fromColumn, qsizetype toLine, int toColumn,
                                              QStringView text)
{
    // The new lines are made whole before the buffer grows under the views.
    const QString head = Text(fromLine).left(fromColumn).toString();
    const QString tail = Text(toLine).mid(toColumn).toString();
    const QRgb colour = m_lines[size_t(fromLine)].colour;
    for (qsizetype i = fromLine; i <= toLine; ++i)
        m_unused += m_lines[size_t(i)].length;
    m_lines.erase(m_lines.begin() + fromLine, m_lines.begin() + toLine + 1);

    std::vector<Line> fresh;
    qsizetype pieceStart = 0;
    int column = 0;
    // Runs one past the end so that the last piece, or an empty text, still makes a line to carry
    // the tail.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsBreak(text[i]))
            continue;
        const bool first = fresh.empty(), last = i == text.size();
        const qsizetype at = m_buffer.size();
        if (first)
            m_buffer += head;
        m_buffer += text.mid(pieceStart, i - pieceStart);
        column = int(m_buffer.size() - at);
        if (last)
            m_buffer += tail;
        fresh.push_back(Line{at, int(m_buffer.size() - at), colour, NoKey});
        if (!last && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        pieceStart = i + 1;
    }
    m_lines.insert(m_lines.begin() + fromLine, fresh.begin(), fresh.end());
    m_blank = false;
    forgetStartsFrom(fromLine);
    compactIfWasteful();
    return {fromLine + qsizetype(fresh.size()) - 1, column};
}

void TTextLines::forgetStartsFrom(qsizetype line)
{
    // The edited line's own start depends only on the lines before it and stays valid.
    m_validStarts = qMin(m_validStarts, line + 1);
    m_starts.resize(size_t(m_validStarts));
}

// Continues from the last valid start, counting one for each break: lengths 3, 0 and 5 start at 0,
// 4 and 5.
void TTextLines::ensureStarts(qsizetype upTo) const
{
    if (upTo < m_validStarts)
        return;
    m_starts.resize(m_lines.size());
    qsizetype i = m_validStarts;
    qsizetype start = i == 0 ? 0 : m_starts[size_t(i - 1)] + m_lines[size_t(i - 1)].length + 1;
    for (; i <= upTo; ++i) {
        m_starts[size_t(i)] = start;
        start += m_lines[size_t(i)].length + 1;
    }
    m_validStarts = upTo + 1;
}

qsizetype TTextLines::CharacterCount() const
{
    return LineStart(Count() - 1) + m_lines.back().length;
}

qsizetype TTextLines::LineStart(qsizetype line) const
{
    ensureStarts(line);
    return m_starts[size_t(line)];
}

qsizetype TTextLines::LineAt(qsizetype offset) const
{
    ensureStarts(Count() - 1);
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return qMax<qsizetype>(0, after - m_starts.begin() - 1);
}

// Offsets are clamped, and a `to` before `from` gives an empty text. For "abc", "" and "hello", 2
// to 6 gives "c\n\nh".
QString TTextLines::Slice(qsizetype from, qsizetype to) const
{
    from = qBound<qsizetype>(0, from, CharacterCount());
    to = qBound(from, to, CharacterCount());
    QString result;
    result.reserve(to - from);
    for (qsizetype line = LineAt(from); line < Count(); ++line) {
        const qsizetype start = LineStart(line);
        if (start > to)
            break;
        const qsizetype begin = qMax(from, start) - start;
        const qsizetype end = qMin(to, start + Length(line)) - start;
        if (end > begin)
            result += Text(line).mid(begin, end - begin);
        if (start + Length(line) < to)
            result += u'\n';
    }
    return result;
}

void TTextLines::compactIfWasteful()
{
    // A buffer of 10000 units is packed from 5000 unused ones on; small buffers are left alone.
    if (m_unused < 4096 || m_unused < m_buffer.size() / 2)
        return;
    QString packed;
    packed.reserve(m_buffer.size() - m_unused);
    for (Line &line : m_lines) {
        const qsizetype at = packed.size();
        packed += QStringView(m_buffer).mid(line.at, line.length);
        line.at = at;
    }
    // The old buffer must last until every line is copied. Views from Text() do not outlive this.
    m_buffer = std::move(packed);
    m_unused = 0;
}
