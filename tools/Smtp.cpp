// SPDX-License-Identifier: GPL-3.0-or-later
#include "Smtp.h"

#include "AdminSupport.h"

#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

bool IsLoopback(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    static const QRegularExpression ipv4Loopback(u"\\A127(\\.\\d{1,3}){3}\\z"_s);
    return host == u"::1"_s || ipv4Loopback.match(host).hasMatch();
}

// What the session said last, for telling a refused recipient from a lost
// server. Only the first word of what is sent is kept: AUTH carries the
// password.
struct Transcript
{
    QByteArray lastCommand;
    QByteArray lastReply;
    // The first command the server said no to, and its words; what follows
    // (QUIT) does not matter.
    QByteArray refusedCommand;
    QByteArray refusal;
    // Whether the message's text went out: a refusal after it (a content
    // filter's) is about this message alone.
    bool textSent = false;
    // How much of it, escapes included, and whether the server answered it.
    qsizetype textBytes = 0;
    bool textAnswered = false;
};

int Listen(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *transcript = static_cast<Transcript *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (type == CURLINFO_HEADER_OUT) {
        transcript->lastCommand = line.left(line.indexOf(' ')).toUpper();
    } else if (type == CURLINFO_DATA_OUT) {
        transcript->textSent = true;
        transcript->textBytes += qsizetype(size);
    } else if (type == CURLINFO_HEADER_IN && !line.isEmpty()) {
        transcript->lastReply = line;
        transcript->textAnswered = transcript->textSent;
        if (transcript->refusal.isEmpty() && (line.startsWith('4') || line.startsWith('5'))) {
            transcript->refusedCommand = transcript->textSent ? QByteArray("DATA") : transcript->lastCommand;
            transcript->refusal = line;
        }
    }
    return 0;
}

struct Upload
{
    const QByteArray *bytes;
    qsizetype sent = 0;
};

size_t Read(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const size_t length = std::min(size * count, size_t(upload->bytes->size() - upload->sent));
    std::memcpy(buffer, upload->bytes->constData() + upload->sent, length);
    upload->sent += qsizetype(length);
    return length;
}

QString Printable(const QByteArray &reply)
{
    QString text = QString::fromUtf8(reply);
    for (QChar &c : text) {
        if (IsControl(c))
            c = u' ';
    }
    return text.simplified();
}

} // namespace

SmtpSender::SmtpSender(const Settings &settings)
    : m_settings(settings)
{
    const QUrl url(settings.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"smtp"_s && scheme != u"smtps"_s) || url.host().isEmpty())
        throw UsageError(u"--smtp takes smtp://HOST[:PORT] or smtps://HOST[:PORT], not '"_s
                         + url.toDisplayString(QUrl::RemoveUserInfo) + u"'"_s);
    if (!url.userInfo().isEmpty())
        throw UsageError(
            u"give the mail server's login in ~/.netrc or by --user and VORBANY_SMTP_PASSWORD, not in the URL"_s);
    m_server = url.toDisplayString();

    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK || !(m_curl = curl_easy_init()))
        throw Failure{ExitFailure, u"cannot start libcurl"_s};

    curl_easy_setopt(m_curl, CURLOPT_URL, settings.url.toUtf8().constData());
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    // A server anywhere but this machine is only spoken to encrypted; one
    // here gets STARTTLS when it offers it. The peer is always verified.
    curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(IsLoopback(url.host()) ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.isEmpty())
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, settings.caFile.toLocal8Bit().constData());
    if (!settings.user.isEmpty()) {
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, settings.user.toUtf8().constData());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, settings.password.toUtf8().constData());
    } else {
        curl_easy_setopt(m_curl, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
    }
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that stops answering ends the run instead of hanging it.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(m_curl, CURLOPT_MAIL_FROM, ("<" + settings.from + ">").toUtf8().constData());
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, Read);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, Listen);
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
}

SmtpSender::~SmtpSender()
{
    if (m_curl)
        curl_easy_cleanup(m_curl); // says QUIT on a connection still open
}

QString SmtpSender::Send(const QString &to, const QByteArray &message)
{
    m_mayHaveSent = false;
    Transcript transcript;
    Upload upload{&message};
    char error[CURL_ERROR_SIZE] = {};
    curl_slist *recipients = curl_slist_append(nullptr, ("<" + to + ">").toUtf8().constData());
    curl_easy_setopt(m_curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, &transcript);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(recipients);
    if (result == CURLE_OK)
        return {};

    // The server said no to this recipient or this message, and the session
    // stands: the next customer may still be reached.
    if (transcript.refusedCommand == "RCPT" || transcript.refusedCommand == "DATA")
        return Printable(transcript.refusal);

    // Lost while the server had the whole text and had not answered yet.
    m_mayHaveSent = transcript.textBytes >= message.size() && !transcript.textAnswered;
    QString reason = QString::fromUtf8(*error ? error : curl_easy_strerror(result));
    if (!transcript.refusal.isEmpty())
        reason += u" ("_s + Printable(transcript.refusal) + u")"_s;
    throw Failure{ExitFailure, u"the mail server "_s + m_server + u" failed: "_s + reason};
}
