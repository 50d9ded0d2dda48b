// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file import reads: by ordinary reads, never mapped (a file cut short
// meanwhile must give an error, not a SIGBUS), from a pipe too.

#include <QByteArray>
#include <QString>

#include <ctime>
#include <memory>

class SourceFile
{
public:
    // Takes a regular file, a FIFO or a pipe; refuses directories, devices
    // and sockets. A pipe is read whole at once, since it is read twice.
    explicit SourceFile(const QString &path);
    ~SourceFile();
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    const QString &Path() const { return m_path; }
    bool IsRegular() const { return m_regular; }
    qint64 Size() const { return m_size; }
    // How much the current pass has read.
    qint64 Done() const { return m_done; }

    // The first bytes, whatever has been read.
    QByteArray Head(qsizetype size);
    // Starts a pass from the first byte.
    void Rewind();
    // The next piece; false at the end, where it fails if the file is no
    // longer what it was when opened.
    bool Read(QByteArray &piece);

private:
    [[noreturn]] void fail(int error) const;

    QString m_path;
    int m_fd = -1;
    bool m_regular = false;
    qint64 m_size = 0;
    timespec m_modified{};
    QByteArray m_contents; // a pipe's
    qint64 m_done = 0;
};

// How a CSV file's text is written.
struct TextForm
{
    enum Encoding { Utf8, Windows1250 } encoding = Utf8;
    bool byteOrderMark = false;
};

// Reads the whole source to tell UTF-8 (with or without a byte order mark)
// from Windows-1250; fails, naming a line, when it is neither.
TextForm DetectTextForm(SourceFile &source);

// The source's text as UTF-8, piece by piece, from the start.
class TextDecoder
{
public:
    TextDecoder(SourceFile &source, TextForm form);
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    bool Pull(QByteArray &utf8);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
