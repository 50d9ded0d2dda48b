// SPDX-License-Identifier: GPL-3.0-or-later
#include "Source.h"

#include "AdminSupport.h"
#include "Files.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Reads text from a file or pipe in pieces and hands it on as UTF-8. DetectTextForm makes one pass
// over a SourceFile to settle the encoding; TextDecoder then rewinds the same source and converts
// it in a second pass. Both move the source's single read position, so one pass must be over
// before another starts. The second pass relies on what the first found, and bytes that no longer
// fit are reported as a change to the file.
constexpr qsizetype PieceSize = 1 << 16;

// Strict UTF-8, one byte at a time, so that a character may span pieces:
// no overlong forms, no surrogates, nothing above U+10FFFF.
class Utf8Check
{
public:
    // m_need counts the continuation bytes still owed, and m_low and m_high bound the next one. E2
    // 82 AC takes it from 0 to 2, 1 and back to 0. A refusal does not reset the state, so after
    // false the caller must stop or start with a new object.
    bool Feed(uchar b)
    {
        if (m_need == 0) {
            if (b < 0x80)
                return true;
            m_low = 0x80;
            m_high = 0xBF;
            // C0 and C1 could only begin overlong forms, hence C2. The narrowed bounds do the
            // rest: E0 80 fails as overlong, ED A0 as a surrogate, F4 90 as beyond U+10FFFF.
            if (b >= 0xC2 && b <= 0xDF)
                m_need = 1;
            else if (b == 0xE0)
                m_need = 2, m_low = 0xA0;
            else if (b == 0xED)
                m_need = 2, m_high = 0x9F;
            else if (b >= 0xE1 && b <= 0xEF)
                m_need = 2;
            else if (b == 0xF0)
                m_need = 3, m_low = 0x90;
            else if (b >= 0xF1 && b <= 0xF3)
                m_need = 3;
            else if (b == 0xF4)
                m_need = 3, m_high = 0x8F;
            else
                return false;
            return true;
        }
        if (b < m_low || b > m_high)
            return false;
        --m_need;
        // Only the second byte of a character has special bounds; later ones may be anything from
        // 80 to BF.
        m_low = 0x80;
        m_high = 0xBF;
        return true;
    }
    bool Complete() const { return m_need == 0; }

private:
    int m_need = 0;
    uchar m_low = 0x80;
    uchar m_high = 0xBF;
};

// The five bytes Windows-1250 leaves undefined.
bool IsWindows1250(uchar b)
{
    return b != 0x81 && b != 0x83 && b != 0x88 && b != 0x90 && b != 0x98;
}

bool SameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

Failure NotAFileToImport(const QString &path, mode_t mode)
{
    return {ExitFailure, path + u" is "_s + Fs::FileKind(mode) + u", not a file to import"_s};
}

// Whatever changed the file meanwhile, the records read may not be all of
// it, or not the ones checked before.
Failure ChangedWhileRead(const QString &path)
{
    return {ExitFailure, path + u" changed while it was being read; try again once nothing writes to it"_s};
}

// A file whose lines disagree: `line` is in one encoding, `before` in the
// other.
Failure MixedEncodings(const QString &path, qsizetype line, qsizetype before, bool lineIsUtf8)
{
    // The arguments go into the literal alone, before the path is joined to it, so a percent sign
    // in the path is left as it is.
    return {ExitFailure,
            path
                + u" line %1: the text is %2UTF-8, though line %3 before it is%4; a file must be in one encoding, "
                  "save it as UTF-8"_s.arg(QString::number(line), lineIsUtf8 ? QString() : u"not "_s,
                                           QString::number(before), lineIsUtf8 ? u" not"_s : QString())};
}

} // namespace

SourceFile::SourceFile(const QString &path)
    : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // A FIFO is opened (and waits for its writer); what else is not a file
    // is refused before it is opened.
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
        throw NotAFileToImport(path, st.st_mode);
    do
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        throw Failure{ExitFailure, u"cannot open "_s + path + u": "_s + Fs::SystemReason(errno)};
    if (fstat(m_fd, &st) != 0)
        fail(errno);
    // Judged by the open descriptor, since the path may have come to name something else after the
    // first stat.
    m_regular = S_ISREG(st.st_mode);
    if (m_regular) {
        m_size = st.st_size;
        m_modified = st.st_mtim;
        return;
    }
    if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode))
        throw NotAFileToImport(path, st.st_mode);
    for (;;) {
        const qsizetype before = m_contents.size();
        m_contents.resize(before + PieceSize);
        const ssize_t got = ::read(m_fd, m_contents.data() + before, size_t(PieceSize));
        // Cuts the buffer back to what arrived: a pipe may give less than a piece, and an
        // interrupted read (-1) counts as nothing and is tried again.
        m_contents.resize(before + std::max<ssize_t>(got, 0));
        if (got == 0)
            break;
        if (got < 0 && errno != EINTR)
            fail(errno);
    }
    m_size = m_contents.size();
}

SourceFile::~SourceFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

void SourceFile::fail(int error) const
{
    throw Failure{ExitFailure, u"cannot read "_s + m_path + u": "_s + Fs::SystemReason(error)};
}

// Uses pread, which leaves the file offset alone, so a pass under way is not disturbed. The result
// is shorter than asked when the source is.
QByteArray SourceFile::Head(qsizetype size)
{
    if (!m_regular)
        return m_contents.left(size);
    QByteArray head(size, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::pread(m_fd, head.data() + got, size_t(size - got), got);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        got += n;
    }
    head.truncate(got);
    return head;
}

void SourceFile::Rewind()
{
    // For a pipe this is the read position itself; for a regular file it is only a count, and the
    // descriptor has to be moved as well.
    m_done = 0;
    if (m_regular && ::lseek(m_fd, 0, SEEK_SET) != 0)
        fail(errno);
}

bool SourceFile::Read(QByteArray &piece)
{
    if (!m_regular) {
        piece = m_contents.mid(m_done, PieceSize);
        m_done += piece.size();
        return !piece.isEmpty();
    }
    piece.resize(PieceSize);
    ssize_t got;
    do
        got = ::read(m_fd, piece.data(), size_t(PieceSize));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        fail(errno);
    piece.resize(got);
    m_done += got;
    if (got > 0)
        return true;

    struct stat st;
    if (fstat(m_fd, &st) != 0)
        fail(errno);
    // This is known only at the end, when earlier pieces have already been handed out. A caller
    // must not treat them as final until Read has returned false.
    if (m_done != m_size || st.st_size != m_size || !SameTime(st.st_mtim, m_modified))
        throw ChangedWhileRead(m_path);
    return false;
}

TextForm DetectTextForm(SourceFile &source)
{
    TextForm form;
    const QByteArray head = source.Head(3);
    form.byteOrderMark = head == "\xEF\xBB\xBF";
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        throw Failure{ExitFailure, source.Path() + u" is UTF-16 text; save it as CSV in UTF-8 or Windows-1250"_s};

    // Each line is judged alone: a file whose lines disagree was put
    // together from several, and read as either it would garble some.
    Utf8Check utf8;
    // Each of the last three holds the number of the first line of its kind, 0 meaning none.
    qint64 line = 1, notUtf8 = 0, notWindows1250 = 0, utf8Letters = 0;
    bool lineBroken = false, lineLetters = false;
    // A line of plain ASCII fits both encodings and is not counted for either. A character cut off
    // by the line's end breaks that line, and the fresh checker keeps it from spoiling the next.
    const auto endLine = [&] {
        lineBroken = lineBroken || !utf8.Complete();
        if (lineBroken && notUtf8 == 0)
            notUtf8 = line;
        else if (!lineBroken && lineLetters && utf8Letters == 0)
            utf8Letters = line;
        utf8 = Utf8Check();
        lineBroken = lineLetters = false;
    };
    source.Rewind();
    QByteArray piece;
    while (source.Read(piece)) {
        for (const char c : std::as_const(piece)) {
            const uchar b = uchar(c);
            if (c == '\n') {
                endLine();
                ++line;
                continue;
            }
            if (!lineBroken && !utf8.Feed(b))
                lineBroken = true;
            lineLetters = lineLetters || b >= 0x80;
            if (notWindows1250 == 0 && !IsWindows1250(b))
                notWindows1250 = line;
        }
    }
    // The last line may lack a newline. After a final newline this judges an empty line, which
    // changes nothing.
    endLine();

    if (form.byteOrderMark && notUtf8 != 0)
        throw Failure{ExitFailure,
                      source.Path()
                          + u" begins with the UTF-8 byte order mark, but line %1 is not UTF-8"_s.arg(notUtf8)};
    if (notUtf8 == 0)
        return form;
    if (utf8Letters != 0 && utf8Letters < notUtf8)
        throw MixedEncodings(source.Path(), notUtf8, utf8Letters, false);
    if (utf8Letters != 0)
        throw MixedEncodings(source.Path(), utf8Letters, notUtf8, true);
    if (notWindows1250 != 0)
        throw Failure{
            ExitFailure,
            source.Path()
                + u" is neither UTF-8 (line %1 is not) nor Windows-1250 (line %2 is not); save it as CSV in UTF-8"_s
                      .arg(notUtf8)
                      .arg(notWindows1250)};
    form.encoding = TextForm::Windows1250;
    return form;
}

// Holds the source by reference, so the source must outlive the decoder. An iconv of -1 means no
// converter is open, which the destructor goes by.
struct TextDecoder::Private
{
    SourceFile &source;
    TextForm form;
    iconv_t iconv = iconv_t(-1);
    Utf8Check utf8;
    bool first = true;
};

TextDecoder::TextDecoder(SourceFile &source, TextForm form)
    : d(std::make_unique<Private>(Private{source, form, iconv_t(-1), Utf8Check(), true}))
{
    if (form.encoding == TextForm::Windows1250) {
        d->iconv = iconv_open("UTF-8", "WINDOWS-1250");
        if (d->iconv == iconv_t(-1))
            throw Failure{ExitFailure, u"cannot read Windows-1250 text here: "_s + Fs::SystemReason(errno)};
    }
    source.Rewind();
}

TextDecoder::~TextDecoder()
{
    if (d->iconv != iconv_t(-1))
        iconv_close(d->iconv);
}

bool TextDecoder::Pull(QByteArray &utf8)
{
    QByteArray piece;
    if (!d->source.Read(piece)) {
        // The text ended inside a character, which detection would not have passed as UTF-8.
        if (!d->utf8.Complete())
            throw ChangedWhileRead(d->source.Path());
        return false;
    }
    const auto changed = [&] { return ChangedWhileRead(d->source.Path()); };
    if (d->form.encoding == TextForm::Utf8) {
        for (const char c : std::as_const(piece)) {
            if (!d->utf8.Feed(uchar(c)))
                throw changed();
        }
        // Removed only after the checker has seen the piece. A file holding nothing but the mark
        // gives an empty piece and true, so callers must go by the result, not by emptiness.
        if (d->first && d->form.byteOrderMark)
            piece.remove(0, 3);
        d->first = false;
        utf8 = std::move(piece);
        return true;
    }
    // One byte of Windows-1250 takes at most three in UTF-8.
    utf8.resize(piece.size() * 3);
    char *in = piece.data();
    size_t inLeft = size_t(piece.size());
    char *out = utf8.data();
    size_t outLeft = size_t(utf8.size());
    // Each byte is a whole character in Windows-1250, so no piece can end in the middle of one and
    // nothing is carried over to the next call.
    if (::iconv(d->iconv, &in, &inLeft, &out, &outLeft) == size_t(-1))
        throw changed();
    // Ten bytes get room for 30; if two of them become two-byte letters, 12 are written, 18 are
    // left and the size becomes 12.
    utf8.resize(utf8.size() - qsizetype(outLeft));
    return true;
}
