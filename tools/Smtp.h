// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

typedef void CURL;

// Sends messages through the user's mail server with libcurl, one envelope
// per message over a connection kept open between them.
class SmtpSender
{
public:
    struct Settings
    {
        QString url;  // smtp://host[:port] or smtps://host[:port]
        QString from; // the envelope sender
        QString user; // empty: ~/.netrc, if it names the host
        QString password;
        QString caFile; // empty: the system's authorities
    };

    // Fails on a URL it will not use: another scheme, or credentials in it.
    explicit SmtpSender(const Settings &settings);
    ~SmtpSender();
    SmtpSender(const SmtpSender &) = delete;
    SmtpSender &operator=(const SmtpSender &) = delete;

    // The server's own words when it refuses the recipient or the message;
    // empty once it has accepted it. Throws Failure when the server cannot
    // be reached or the session fails otherwise (TLS, login, lost
    // connection): nothing after it can be sent either.
    QString Send(const QString &to, const QByteArray &message);

    // After Send has thrown: whether the whole text had gone out with no
    // word back, so that the server may have taken the message.
    bool MayHaveSent() const { return m_mayHaveSent; }

    // The URL fit for messages.
    QString Server() const { return m_server; }

private:
    Settings m_settings;
    QString m_server;
    CURL *m_curl = nullptr;
    bool m_mayHaveSent = false;
};
