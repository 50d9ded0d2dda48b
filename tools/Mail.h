// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// E-mail messages as RFC 5322 and MIME have them, for the reminders.

// One plain address (local@domain) that is safe in a header and in an SMTP
// command: no spaces, angle brackets, quotes, commas or control characters.
bool IsMailAddress(const QString &address);

// Text for a header: as it is when it is printable ASCII, else RFC 2047
// encoded words (UTF-8, base64), none longer than 75 characters.
QByteArray EncodedHeaderText(const QString &text);

// "Tue, 15 Dec 2026 14:05:00 +0100", in English whatever the locale.
QByteArray MailDate(const QDateTime &when);

// A new unique Message-ID at the sender's domain, angle brackets included.
QByteArray NewMessageId(const QString &fromAddress);

struct TMailMessage
{
    QString from;
    QString toName, toAddress;
    QString subject, text;
};

// The whole message with CR LF line ends: headers, then the text as UTF-8
// in base64, which passes any server unchanged.
QByteArray ComposeMail(const TMailMessage &message, const QDateTime &when);

// The reminder's words: a subject and a text with placeholders.
struct TReminderTemplate
{
    QString subject, text;
};

TReminderTemplate BuiltInTemplate();
// A UTF-8 file; a first line "Předmět: ..." gives the subject, else the
// built-in subject stands. Throws Failure when it cannot be read.
TReminderTemplate ReadTemplate(const QString &path);

// The placeholders {name}, {address}, {date} and {band} filled in.
QString FillTemplate(const QString &text, const QString &name, const QString &address, const QString &date,
                     const QString &band);
