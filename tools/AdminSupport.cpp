// SPDX-License-Identifier: GPL-3.0-or-later
#include "AdminSupport.h"

#include "Errors.h"
#include "FieldDefs.h"
#include "Files.h"
#include "NewRegister.h"
#include "PgEngine.h"
#include "RegisterDates.h"
#include "RegisterName.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

// Helpers shared by the admin commands: they make text fit for a terminal or a CSV field, parse
// IDs, report errors, and create or open registers. MakeRegister takes one of two routes, a
// transaction on a server or a new file, and on both the caller's fill runs before the single
// commit that makes the result last. RegisterReader opens an existing register read-only. Text
// from outside passes through IsControl before it is shown.
bool IsControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
}

QByteArray Flat(const QString &text)
{
    QString flat = text;
    for (QChar &c : flat) {
        // Tested before IsControl, which also matches these three and would turn them into
        // replacement characters. Each character is replaced singly, so "\r\n" gives two spaces.
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
        else if (IsControl(c))
            c = QChar::ReplacementCharacter;
    }
    return flat.toUtf8();
}

qint64 ParseId(const QString &option, const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // Text such as "12a" or a number too big for 64 bits clears ok; "0" and "-5" parse but are
    // refused by the second test.
    if (!ok || id <= 0)
        throw UsageError(option + u" takes a whole positive ID, not '"_s + text + u"'"_s);
    return id;
}

void PrintError(QString message)
{
    static const QRegularExpression lineBreaks(u"\\s*[\\r\\n]+\\s*"_s);
    // Must come before the loop below, which would turn the line breaks into replacement
    // characters. "a \r\n\r\n b" becomes "a b".
    message.replace(lineBreaks, u" "_s);
    // Texts from a register or a file name must not drive the terminal.
    for (QChar &c : message) {
        if (IsControl(c))
            c = QChar::ReplacementCharacter;
    }
    std::fprintf(stderr, "vorbany-admin: %s\n", qUtf8Printable(message.trimmed()));
}

Failure CannotMakeRegister(const QString &path, const QString &reason)
{
    return {ExitFailure, u"cannot make the register "_s + DisplayName(path) + u": "_s + reason};
}

namespace {

void MakeServerRegister(const QString &uri, const std::function<void(TEngine &)> &fill)
{
    const QString shown = DisplayName(uri);
    try {
        TPgEngine engine(uri, false); // closing rolls back anything not committed
        engine.Begin(TEngine::TTransaction::Write);
        // Two imports into one database at once would both find no register
        // and the second fail on the server's catalogue: one at a time per
        // schema, the other is told what it met.
        const QString taken = shown + u" already holds a register; not overwriting it"_s;
        // The try form answers at once instead of waiting, and the lock lasts until the
        // transaction ends. The schema is part of the key, so registers in different schemas do
        // not block each other.
        auto first = engine.Prepare(u"SELECT pg_try_advisory_xact_lock(hashtext('vorbany register ' || "
                                    "current_schema()))"_s);
        if (!first->Step() || first->Text(0) != "t")
            throw Failure{ExitFailure, taken + u" (another program is making one there now)"_s};
        // Ends the statement only; the lock belongs to the transaction and stays held.
        first.reset();
        if (engine.TableExists(RegisterTableName.toString()))
            throw Failure{ExitFailure, taken};
        engine.CreateRegisterTable();
        fill(engine);
        // Has to follow fill, whose rows decide which ID is the largest.
        engine.ContinueIdsAfterLargest();
        engine.Commit();
    } catch (const EOleException &e) {
        throw CannotMakeRegister(uri, e.Message());
    }
}

} // namespace

void MakeRegister(const QString &path, const std::function<void(TEngine &)> &fill)
{
    // A transaction not committed dies with its connection: nothing is left.
    if (IsServerRegister(path)) {
        MakeServerRegister(path, fill);
        return;
    }

    RequireNothingAt(path);
    Fs::NewFile file(path);
    try {
        WriteNewRegister(file, fill);
    } catch (const EOleException &e) {
        throw CannotMakeRegister(path, e.Message());
    }
    file.Commit();
}

void NoteDateFormat(const QString &path, const QString &pattern)
{
    const QString session = FormatSettings().ShortDateFormat;
    if (SameDateForm(pattern, session))
        return;
    PrintError(u"note: "_s + DisplayName(path) + u" writes its dates as "_s + DateExample(pattern)
               + u", not as this system's "_s + DateExample(session)
               + u"; they are read as the register writes them"_s);
}

RegisterReader::RegisterReader(const QString &path)
{
    if (!IsServerRegister(path))
        RequireRegularOrMissing(path, u"a register file"_s);
    m_connection.setObjectName(u"ADOConnection1"_s);
    m_table.setObjectName(u"ADOTable1"_s);
    m_connection.SetRegister({path});
    m_connection.Mode = cmRead;
    // The table keeps a pointer to the connection, which is declared first in the class and so
    // outlives it.
    m_table.SetConnection(&m_connection);
    try {
        m_table.Open();
    } catch (const Exception &e) {
        throw Failure{ExitFailure, u"cannot read the register "_s + DisplayName(path) + u": "_s + e.Message()};
    }
    NoteDateFormat(path, m_table.DateFormat().pattern);
}

QByteArray CsvText(QString text)
{
    for (QChar &c : text) {
        if (IsControl(c) && c != u'\t' && c != u'\r' && c != u'\n')
            c = QChar::ReplacementCharacter;
    }
    return text.toUtf8();
}

void FailWriting()
{
    throw Failure{ExitFailure, u"cannot write to the standard output: "_s + Fs::SystemReason(errno)};
}

void Print(const QByteArray &line)
{
    // Output is buffered, so a full disk may show only at a later flush; callers that must know
    // flush stdout themselves.
    if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size()))
        FailWriting();
}
