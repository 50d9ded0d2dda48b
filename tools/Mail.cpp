// SPDX-License-Identifier: GPL-3.0-or-later
#include "Mail.h"

#include "AdminSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

bool IsMailAddress(const QString &address)
{
    // Deliberately narrower than RFC 5321: what a register holds is typed by
    // hand, and anything odd must not reach a header or a command.
    static const QRegularExpression plain(
        u"\\A[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*\\z"_s);
    return address.size() <= 254 && plain.match(address).hasMatch();
}

namespace {

bool PrintableAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

QString WithoutControls(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        if (IsControl(c))
            c = u' ';
    }
    return clean.simplified();
}

} // namespace

QByteArray EncodedHeaderText(const QString &text)
{
    const QString clean = WithoutControls(text);
    if (PrintableAscii(clean))
        return clean.toLatin1();
    // "=?UTF-8?B?" + base64 + "?=" within 75 characters leaves 63 for base64,
    // 45 bytes; a character's bytes stay in one word.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < clean.size();) {
        const qsizetype length = clean[i].isHighSurrogate() && i + 1 < clean.size() ? 2 : 1;
        const QByteArray bytes = clean.mid(i, length).toUtf8();
        if (chunk.size() + bytes.size() > 45) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
        i += length;
    }
    if (!chunk.isEmpty())
        words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    return words.join("\r\n ");
}

QByteArray MailDate(const QDateTime &when)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[]
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = when.date();
    const QTime time = when.time();
    const int offset = when.offsetFromUtc() / 60;
    return QString::asprintf("%s, %d %s %d %02d:%02d:%02d %c%02d%02d", days[date.dayOfWeek() - 1], date.day(),
                             months[date.month() - 1], date.year(), time.hour(), time.minute(), time.second(),
                             offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60)
        .toLatin1();
}

QByteArray NewMessageId(const QString &fromAddress)
{
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray unique = QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex();
    const QString domain = fromAddress.section(u'@', -1);
    return "<" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "." + unique + "@" + domain.toLatin1() + ">";
}

QByteArray ComposeMail(const TMailMessage &message, const QDateTime &when)
{
    QByteArray mail;
    mail += "Date: " + MailDate(when) + "\r\n";
    mail += "From: <" + message.from.toLatin1() + ">\r\n";
    const QString name = WithoutControls(message.toName);
    if (name.isEmpty()) {
        mail += "To: <" + message.toAddress.toLatin1() + ">\r\n";
    } else if (PrintableAscii(name)) {
        QString quoted = name;
        quoted.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
        mail += "To: \"" + quoted.toLatin1() + "\" <" + message.toAddress.toLatin1() + ">\r\n";
    } else {
        mail += "To: " + EncodedHeaderText(name) + " <" + message.toAddress.toLatin1() + ">\r\n";
    }
    mail += "Subject: " + EncodedHeaderText(message.subject) + "\r\n";
    mail += "Message-ID: " + NewMessageId(message.from) + "\r\n";
    mail += "MIME-Version: 1.0\r\n";
    mail += "Content-Type: text/plain; charset=UTF-8\r\n";
    mail += "Content-Transfer-Encoding: base64\r\n";
    mail += "\r\n";
    QString text = message.text;
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    const QByteArray body = text.replace(u'\n', u"\r\n"_s).toUtf8().toBase64();
    for (qsizetype i = 0; i < body.size(); i += 76)
        mail += body.mid(i, 76) + "\r\n";
    return mail;
}

TReminderTemplate BuiltInTemplate()
{
    return {u"Připomínka pravidelné kontroly komína"_s,
            u"Dobrý den,\n"
            "\n"
            "blíží se čas pravidelné roční kontroly komína na adrese {address}.\n"
            "Poslední kontrola: {date} ({band}).\n"
            "\n"
            "Ozvěte se nám prosím a domluvíme termín, který Vám bude vyhovovat.\n"
            "\n"
            "S pozdravem\n"
            "Váš kominík\n"_s};
}

TReminderTemplate ReadTemplate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure{ExitFailure, u"cannot read the template "_s + path + u": "_s + file.errorString()};
    const QByteArray bytes = file.read(1 << 20);
    if (!file.atEnd())
        throw Failure{ExitFailure, u"the template "_s + path + u" is larger than 1 MiB"_s};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw Failure{ExitFailure, u"the template "_s + path + u" is not UTF-8 text"_s};
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    text.replace(u"\r\n"_s, u"\n"_s);

    TReminderTemplate result = BuiltInTemplate();
    static const QString subjectLine = u"Předmět:"_s;
    if (text.startsWith(subjectLine)) {
        const qsizetype end = text.indexOf(u'\n');
        result.subject = text.mid(subjectLine.size(), end < 0 ? -1 : end - subjectLine.size()).trimmed();
        text = end < 0 ? QString() : text.mid(end + 1);
        while (text.startsWith(u'\n'))
            text.remove(0, 1);
    }
    result.text = text;
    return result;
}

QString FillTemplate(const QString &text, const QString &name, const QString &address, const QString &date,
                     const QString &band)
{
    // One pass, so that a customer's text holding "{band}" stays as typed.
    static const QRegularExpression placeholder(u"\\{(name|address|date|band)\\}"_s);
    QString filled;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        filled += QStringView(text).mid(last, match.capturedStart() - last);
        const QStringView key = match.capturedView(1);
        filled += key == u"name"_s ? name : key == u"address"_s ? address : key == u"date"_s ? date : band;
        last = match.capturedEnd();
    }
    filled += QStringView(text).mid(last);
    return filled;
}
