// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// E-mail messages as RFC 5322 and MIME have them, for the reminders.

// Why `address` is not one plain address (local@domain) that is safe in a
// header and in an SMTP command, in a few words for the user ("a space in
// the address", "more than one address"); empty when it is one.
QString MailAddressProblem(const QString &address);
bool IsMailAddress(const QString &address);

// A sender as --from takes it: "kominik@example.cz" or
// "Jan Kominík <kominik@example.cz>" (the name may be quoted).
struct TMailbox
{
    QString name, address;
};
// Throws UsageError naming the option when `text` is not one of those.
TMailbox ParseMailbox(const QString &text, const QString &option);

// "Tue, 15 Dec 2026 14:05:00 +0100", in English whatever the locale.
QByteArray MailDate(const QDateTime &when);

// A new unique Message-ID at the sender's domain, angle brackets included.
QByteArray NewMessageId(const QString &fromAddress, const QDateTime &when);

struct TMailMessage
{
    TMailbox from;
    QString toName, toAddress;
    QString subject, text;
};

// The whole message with CR LF line ends: headers folded at spaces within
// 78 characters where they can be (a word too long for that, or text that
// is not ASCII, goes as RFC 2047 encoded words, which can), then the text
// as UTF-8 in base64, which passes any server unchanged.
QByteArray ComposeMail(const TMailMessage &message, const QDateTime &when);

// The reminder's words: a subject and a text with placeholders.
struct TReminderTemplate
{
    QString subject, text;
    // The built-in words for a customer whose next inspection is already
    // past, and for one never inspected; empty: `text` serves.
    QString overdueText, firstText;
    // The built-in words for a customer with a visit booked; empty: the
    // others serve.
    QString bookedText;
};

TReminderTemplate BuiltInTemplate();
// A UTF-8 file; a first line "Předmět: ..." gives the subject, else the
// built-in subject stands. Throws Failure when it cannot be read or holds
// an unknown or unclosed placeholder or a NUL, so that nothing is sent.
TReminderTemplate ReadTemplate(const QString &path);

// What the placeholders stand for: {name}, {address}, {date} (the last
// inspection), {next} (when the next is due), {band} (how urgent, in the
// customer's words), {sweep} and {phone} (the sender's), {objednano} (the
// customer's next booked visit, "18. 12. 2026 v 8:00"; empty when none).
struct TReminderFields
{
    QString name, address, date, next, band, sweep, phone, booked;
};
QString FillTemplate(const QString &text, const TReminderFields &fields);
