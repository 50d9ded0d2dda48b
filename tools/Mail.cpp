// SPDX-License-Identifier: GPL-3.0-or-later
#include "Mail.h"

#include "AdminSupport.h"

#include <QFile>
#include <QLocale>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

// Returns what is wrong, or an empty string for a usable address. The tests run from the most
// telling to the most general: two addresses joined by a comma and a space are reported as more
// than one address, not as a space.
QString MailAddressProblem(const QString &address)
{
    // Deliberately narrower than RFC 5321: what a register holds is typed by
    // hand, and anything odd must not reach a header or a command.
    static const QRegularExpression plain(
        u"\\A[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*\\z"_s);
    if (address.isEmpty())
        return u"no e-mail address"_s;
    if (address.count(u'@') > 1 || address.contains(u',') || address.contains(u';'))
        return u"more than one address"_s;
    for (QChar c : address) {
        // isSpace also covers tabs and line breaks, so the next test is left with the other
        // control characters and DEL.
        if (c.isSpace())
            return u"a space in the address"_s;
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return u"a control character in the address"_s;
    }
    if (!address.contains(u'@'))
        return u"no @ in the address"_s;
    // The pattern wants each part of the domain to begin and end with a letter or digit, and
    // allows only ASCII. A domain of one part, such as localhost, passes. An address of 254
    // characters is still taken, 255 is not.
    if (address.size() > 254 || !plain.match(address).hasMatch())
        return u"not a plain address (name@domain)"_s;
    return {};
}

bool IsMailAddress(const QString &address)
{
    return MailAddressProblem(address).isEmpty();
}

namespace {

// What passes can go through toLatin1 without loss, which the callers below rely on.
bool PrintableAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// A line break left in a name or subject would end the header field and start another. Controls
// become spaces, then simplified() trims the ends and joins runs, so "a\r\nb" gives "a b", and
// splitting at spaces yields no empty words.
QString WithoutControls(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        if (IsControl(c))
            c = u' ';
    }
    return clean.simplified();
}

// RFC 2047 encoded words (UTF-8, base64) of 39 bytes at most, 64
// characters, so that one fits a line of 78 after "Subject: "; a
// character's bytes stay in one word.
QList<QByteArray> EncodedWords(const QString &text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is one character in two QChars; converted one at a time, each half
        // would be invalid. Taking both keeps its four UTF-8 bytes together.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        // 39 bytes make 52 base64 characters without padding, and the 12 of "=?UTF-8?B?" and "?="
        // bring the word to 64. Mail readers drop the space between two neighbouring encoded
        // words, so the pieces join up again.
        if (chunk.size() + bytes.size() > 39) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
        i += length;
    }
    if (!chunk.isEmpty())
        words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    return words;
}

// The longest word kept as it is: with the field's name and a space it
// still fits a line of 78.
constexpr qsizetype LongestPlainWord = 66;

bool FoldsAsItIs(const QString &text)
{
    // Plain text holding "=?" could be taken for an encoded word by the reader's mail program, so
    // it is encoded too.
    if (!PrintableAscii(text) || text.contains(u"=?"_s))
        return false;
    const QStringList words = text.split(u' ');
    return std::all_of(words.cbegin(), words.cend(), [](const QString &w) { return w.size() <= LongestPlainWord; });
}

// A Subject's words.
QList<QByteArray> UnstructuredWords(const QString &text)
{
    // Cleaned before the choice between plain and encoded, since encoding would carry a control
    // character through to the reader.
    const QString clean = WithoutControls(text);
    if (clean.isEmpty())
        return {};
    if (!FoldsAsItIs(clean))
        return EncodedWords(clean);
    QList<QByteArray> words;
    for (const QString &word : clean.split(u' '))
        words << word.toLatin1();
    return words;
}

// A display name's words: as they are, quoted when they hold specials, or
// encoded words.
QList<QByteArray> PhraseWords(const QString &name)
{
    // The name must hold more than spaces and controls; MailboxWords sees to that before it calls.
    const QString clean = WithoutControls(name);
    if (!FoldsAsItIs(clean))
        return EncodedWords(clean);
    // A dot, comma or parenthesis is not among these characters, so a name with one is quoted
    // whole. Quotes and backslashes inside are escaped first, or they would end the quoted string
    // early.
    static const QRegularExpression atoms(u"\\A[A-Za-z0-9!#$%&'*+/=?^_`{|}~ -]*\\z"_s);
    const bool quote = !atoms.match(clean).hasMatch();
    QString text = clean;
    if (quote)
        text.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
    QList<QByteArray> words;
    for (const QString &word : text.split(u' '))
        words << word.toLatin1();
    if (quote) {
        // The quotes go on the first and last words after splitting, so a long quoted name can
        // still be folded at its spaces. `Smith, J.` becomes the words `"Smith,` and `J."`.
        words.first().prepend('"');
        words.last().append('"');
    }
    return words;
}

// One header field, folded before a word that would take its line past 78
// characters; a word itself is never split.
QByteArray HeaderField(const QByteArray &name, const QList<QByteArray> &words)
{
    QByteArray field = name + ':';
    qsizetype line = field.size();
    bool first = true;
    for (const QByteArray &word : words) {
        // After "Subject:" (8) a word of 40 brings the line to 49; one of 30 would make it 80, so
        // it starts a new line. The space put before each word is also what marks that line as a
        // continuation. The first word stays beside the name whatever its length.
        if (!first && line + 1 + word.size() > 78) {
            field += "\r\n";
            line = 0;
        }
        field += ' ' + word;
        line += 1 + word.size();
        first = false;
    }
    return field + "\r\n";
}

QList<QByteArray> MailboxWords(const QString &name, const QString &address)
{
    QList<QByteArray> words;
    // A name of nothing but spaces or controls counts as none, and the address stands alone in its
    // brackets.
    if (!WithoutControls(name).isEmpty())
        words = PhraseWords(name);
    words << "<" + address.toLatin1() + ">";
    return words;
}

} // namespace

// Takes a bare address, which gives an empty name, or a name followed by an address in angle
// brackets. Spaces around the whole are dropped, but spaces inside the brackets make the address
// fail.
TMailbox ParseMailbox(const QString &text, const QString &option)
{
    const QString given = text.trimmed();
    auto wrong = [&] {
        return UsageError(option + u" takes one e-mail address, or a name and one in angle brackets, not '"_s + text
                          + u"'"_s);
    };
    if (IsMailAddress(given))
        return {{}, given};
    const qsizetype open = given.lastIndexOf(u'<');
    if (open < 0 || !given.endsWith(u'>'))
        throw wrong();
    // The last '<' opens the address, and the 2 taken off are the brackets themselves: in "A <x>",
    // 5 long with '<' at 2, one character is left, the x.
    const QString address = given.mid(open + 1, given.size() - open - 2);
    QString name = given.left(open).trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) {
        name = name.mid(1, name.size() - 2);
        // Inside quotes a backslash stands for the character after it, so `\"` becomes a plain
        // quote. PhraseWords puts quotes and backslashes back when the header is written.
        static const QRegularExpression escaped(u"\\\\(.)"_s);
        name.replace(escaped, u"\\1"_s);
    }
    const bool controls = std::any_of(name.cbegin(), name.cend(), IsControl);
    // Checked after unquoting, so an angle bracket is refused even in a quoted name.
    if (!IsMailAddress(address) || controls || name.contains(u'<') || name.contains(u'>'))
        throw wrong();
    return {name, address};
}

QByteArray MailDate(const QDateTime &when)
{
    // Qt writes the date without the day of the week; both names are the
    // C locale's English, whatever the user's locale.
    return (QLocale::c().toString(when, u"ddd, ") + when.toString(Qt::RFC2822Date)).toLatin1();
}

QByteArray NewMessageId(const QString &fromAddress, const QDateTime &when)
{
    // 128 random bits, 32 hexadecimal digits, keep IDs apart when several mails are composed with
    // the same time.
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray unique = QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex();
    const QString domain = fromAddress.section(u'@', -1);
    return "<" + QByteArray::number(when.toMSecsSinceEpoch()) + "." + unique + "@" + domain.toLatin1() + ">";
}

// Header fields come first, then one empty line, then the body. Each HeaderField ends its own
// line; the lines written by hand have to bring their "\r\n".
QByteArray ComposeMail(const TMailMessage &message, const QDateTime &when)
{
    QByteArray mail;
    mail += "Date: " + MailDate(when) + "\r\n";
    mail += HeaderField("From", MailboxWords(message.from.name, message.from.address));
    mail += HeaderField("To", MailboxWords(message.toName, message.toAddress));
    mail += HeaderField("Subject", UnstructuredWords(message.subject));
    mail += "Message-ID: " + NewMessageId(message.from.address, when) + "\r\n";
    mail += "MIME-Version: 1.0\r\n";
    mail += "Content-Type: text/plain; charset=UTF-8\r\n";
    mail += "Content-Transfer-Encoding: base64\r\n";
    mail += "\r\n";
    QString text = message.text;
    // All line ends are brought to "\n" first and only then to "\r\n". Replacing "\n" straight
    // away would turn an existing "\r\n" into "\r\r\n".
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    // Base64 keeps the body in ASCII however long the text's own lines are, and matches the
    // Content-Transfer-Encoding named above.
    const QByteArray body = text.replace(u'\n', u"\r\n"_s).toUtf8().toBase64();
    for (qsizetype i = 0; i < body.size(); i += 76)
        mail += body.mid(i, 76) + "\r\n";
    return mail;
}

// Four texts for four cases: the next inspection is still ahead, its date has passed, a visit is
// booked, or no inspection is on record. The last one uses neither {date} nor {next}, as there
// would be nothing to fill in.
TReminderTemplate BuiltInTemplate()
{
    // The customer's words: when it was, when the next is due; never the
    // overview's band names, which read wrongly outside it.
    const QString closing = u"\n"
                            "Ozvěte se nám prosím a domluvíme termín, který Vám bude vyhovovat.\n"
                            "\n"
                            "S pozdravem\n"
                            "{sweep}\n"
                            "{phone}\n"_s;
    TReminderTemplate words;
    words.subject = u"Připomínka pravidelné kontroly komína"_s;
    words.text = u"Dobrý den,\n"
                 "\n"
                 "Vaše poslední kontrola komína byla {date}; další je třeba provést do {next}.\n"_s
        + closing;
    words.overdueText = u"Dobrý den,\n"
                        "\n"
                        "Vaše poslední kontrola komína byla {date}; další měla proběhnout do {next}.\n"_s
        + closing;
    // Has an ending of its own, because the shared closing asks the customer to arrange a date,
    // and here one is already arranged.
    words.bookedText = u"Dobrý den,\n"
                       "\n"
                       "připomínáme kontrolu Vašeho komína: návštěvu u Vás máme objednanou na {objednano}.\n"
                       "\n"
                       "S pozdravem\n"
                       "{sweep}\n"
                       "{phone}\n"_s;
    words.firstText = u"Dobrý den,\n"
                      "\n"
                      "kontrolu Vašeho komína zatím nemáme zaznamenanou; komín má být kontrolován jednou za rok.\n"_s
        + closing;
    return words;
}

namespace {

const QStringList &PlaceholderNames()
{
    // FillTemplate repeats these names in its pattern and its map. A name added only here would
    // pass the check and then reach the customer with its braces.
    static const QStringList names{u"name"_s, u"address"_s, u"date"_s,  u"next"_s,
                                   u"band"_s, u"sweep"_s,   u"phone"_s, u"objednano"_s};
    return names;
}

// Every "{" opens a known placeholder that closes: a typo would otherwise
// reach every customer as it stands.
void CheckPlaceholders(const QString &text, const QString &path)
{
    for (qsizetype open = text.indexOf(u'{'); open >= 0; open = text.indexOf(u'{', open + 1)) {
        const qsizetype close = text.indexOf(u'}', open);
        const qsizetype next = text.indexOf(u'{', open + 1);
        const qsizetype lineEnd = text.indexOf(u'\n', open);
        // The closing brace must come before the next '{' and before the end of the line, so
        // "{name {date}" is refused at its first brace. A '}' on its own is left alone.
        if (close < 0 || (next >= 0 && next < close) || (lineEnd >= 0 && lineEnd < close))
            throw Failure{ExitFailure,
                          u"the template "_s + path + u" has a '{' that is not closed: '"_s
                              + text.mid(open, 20).section(u'\n', 0, 0) + u"'"_s};
        const QString name = text.mid(open + 1, close - open - 1);
        // The name must match exactly: spaces inside the braces or capital letters make it
        // unknown.
        if (!PlaceholderNames().contains(name))
            throw Failure{ExitFailure,
                          u"the template "_s + path + u" has an unknown placeholder {"_s + name + u"}; it knows {"_s
                              + PlaceholderNames().join(u"}, {"_s) + u"}"_s};
    }
}

} // namespace

TReminderTemplate ReadTemplate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure{ExitFailure, u"cannot read the template "_s + path + u": "_s + file.errorString()};
    // Reads at most 1 MiB; if anything is left after that, the file is too large. One of exactly
    // 1048576 bytes is accepted.
    const QByteArray bytes = file.read(1 << 20);
    if (!file.atEnd())
        throw Failure{ExitFailure, u"the template "_s + path + u" is larger than 1 MiB"_s};
    // NUL is valid UTF-8, so the decoder below would not object to it.
    if (bytes.contains('\0'))
        throw Failure{ExitFailure, u"the template "_s + path + u" holds a NUL character; it is not a text file"_s};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to a QString does the decoding, so hasError() can be asked only after this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw Failure{ExitFailure, u"the template "_s + path + u" is not UTF-8 text"_s};
    // Has to go before the subject line is looked for, as the text would otherwise not start with
    // it.
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    text.replace(u"\r\n"_s, u"\n"_s);

    TReminderTemplate result;
    result.subject = BuiltInTemplate().subject;
    static const QString subjectLine = u"Předmět:"_s;
    if (text.startsWith(subjectLine)) {
        const qsizetype end = text.indexOf(u'\n');
        // The subject is the rest of the first line, and empty lines after it are dropped:
        // "Předmět: Kontrola\n\nDobrý den" gives the subject "Kontrola" and the text "Dobrý den".
        // Without a line end, all of it is subject and the text is empty.
        result.subject = text.mid(subjectLine.size(), end < 0 ? -1 : end - subjectLine.size()).trimmed();
        text = end < 0 ? QString() : text.mid(end + 1);
        while (text.startsWith(u'\n'))
            text.remove(0, 1);
    }
    CheckPlaceholders(result.subject, path);
    CheckPlaceholders(text, path);
    // Only the subject and this text are set; the texts for overdue, booked and first inspections
    // keep their defaults.
    result.text = text;
    return result;
}

QString FillTemplate(const QString &text, const TReminderFields &fields)
{
    // One pass, so that a customer's text holding "{band}" stays as typed.
    static const QRegularExpression placeholder(u"\\{(name|address|date|next|band|sweep|phone|objednano)\\}"_s);
    const QMap<QString, QString> values{
        {u"name"_s, fields.name},   {u"address"_s, fields.address},  {u"date"_s, fields.date},
        {u"next"_s, fields.next},   {u"band"_s, fields.band},        {u"sweep"_s, fields.sweep},
        {u"phone"_s, fields.phone}, {u"objednano"_s, fields.booked},
    };
    QString filled;
    qsizetype last = 0;
    // Copies what lies between matches and puts the value in place of each. In "Do {next}." the
    // match runs from 3 to 9: "Do " is copied, the date added, and the final "." follows after the
    // loop. An empty field leaves nothing in its place.
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        filled += QStringView(text).mid(last, match.capturedStart() - last);
        filled += values.value(match.captured(1));
        last = match.capturedEnd();
    }
    filled += QStringView(text).mid(last);
    return filled;
}
