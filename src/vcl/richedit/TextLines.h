// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>

#include <limits>
#include <vector>

// Lines of text, each with its own colour, for a box that lists a million
// names: the texts lie back to back in one UTF-16 buffer (what the layout
// and the caret count in), each line an offset, a length and a colour.
// An edited line is written anew at the buffer's end and the old text left
// behind until there is as much left behind as in use.
//
// Positions in the whole text count UTF-16 units with one '\n' between
// lines, as the box's plain text reads.
class TTextLines
{
public:
    TTextLines();

    // One empty line without a colour, which the next Append() fills.
    void Clear();
    bool IsBlank() const { return m_blank; }
    // The text's line breaks (LF, CR LF, CR, U+2028, U+2029) start new
    // lines, all of `colour` (invalid: the palette's text colour) and all
    // with the caller's `key` (NoKey: none).
    void Append(QStringView text, const QColor &colour, qint64 key = NoKey);
    void Append(QUtf8StringView text, const QColor &colour, qint64 key = NoKey);

    qsizetype Count() const { return qsizetype(m_lines.size()); }
    QStringView Text(qsizetype line) const
    {
        const Line &l = m_lines[size_t(line)];
        return QStringView(m_buffer).mid(l.at, l.length);
    }
    int Length(qsizetype line) const { return m_lines[size_t(line)].length; }
    QColor Colour(qsizetype line) const;
    void SetColour(qsizetype line, const QColor &colour);
    // What the line was appended for. It goes with the line as lines are
    // inserted or removed around it; a line whose text is edited, and every
    // line typed or pasted, has none.
    static constexpr qint64 NoKey = std::numeric_limits<qint64>::min();
    qint64 Key(qsizetype line) const { return m_lines[size_t(line)].key; }

    // Replaces the text from (line, column) to (line, column) with
    // `text`, whose line breaks make new lines of the first line's colour.
    // Returns the line and column just after the inserted text.
    std::pair<qsizetype, int> Replace(qsizetype fromLine, int fromColumn, qsizetype toLine, int toColumn,
                                      QStringView text);

    // The whole text, and conversions between its offsets and lines.
    qsizetype CharacterCount() const;
    qsizetype LineStart(qsizetype line) const;
    qsizetype LineAt(qsizetype offset) const;
    QString Slice(qsizetype from, qsizetype to) const;

private:
    struct Line
    {
        qsizetype at;
        int length;
        QRgb colour; // 0 (transparent): the palette's
        qint64 key;
    };

    void pushLines(qsizetype from, QRgb colour, qint64 key);
    void forgetStartsFrom(qsizetype line);
    void ensureStarts(qsizetype upTo) const;
    void compactIfWasteful();

    QString m_buffer;
    std::vector<Line> m_lines;
    qsizetype m_unused = 0;
    // Offsets of line starts in the whole text, valid for the first
    // m_validStarts lines; an edit forgets those after it.
    mutable std::vector<qsizetype> m_starts;
    mutable qsizetype m_validStarts = 0;
    bool m_blank = true;
};
