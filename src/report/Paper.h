// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QPdfWriter>
#include <QString>

#include <optional>

// What every page the program writes shares: the font, and texts made fit
// for one line of print.

// DejaVu Sans: it has every Czech letter on any Debian machine.
QFont TextFont(qreal points, bool bold = false);

// A register's text may hold line breaks and control characters; on paper
// they would only break the lines.
QString OneLine(const QString &text);

// A PDF in memory, so that the caller decides where and how it is stored.
class PdfInMemory
{
public:
    PdfInMemory()
        : m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::WriteOnly);
        m_writer.emplace(&m_buffer);
        m_writer->setResolution(300);
        m_writer->setCreator(QStringLiteral("Vorbany"));
    }
    QPdfWriter &Writer() { return *m_writer; }
    QByteArray Finish()
    {
        m_writer.reset(); // writes the end of the file
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::optional<QPdfWriter> m_writer;
};
