// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReminderWords.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The tool's reasons for an address it will not use, in the user's words.
QString CzechReason(const QString &reason)
{
    // The keys must equal the tool's wording letter for letter; a reason not listed here is shown
    // in English as it came.
    static const QHash<QString, QString> words{
        {u"no e-mail address"_s, u"nemá e-mail"_s},
        {u"more than one address"_s, u"víc adres v jednom poli"_s},
        {u"a space in the address"_s, u"mezera v adrese"_s},
        {u"a control character in the address"_s, u"neplatný znak v adrese"_s},
        {u"no @ in the address"_s, u"v adrese chybí zavináč"_s},
        {u"not a plain address (name@domain)"_s, u"není to adresa tvaru jmeno@domena"_s},
    };
    return words.value(reason, reason);
}

// "vorbany-admin: unconfirmed: NAME (ID n) <ADDRESS>: WHY; it is kept as
// sent and not sent again"; the name is anything the register holds.
const QRegularExpression &UnconfirmedLine()
{
    // The name's group is greedy, so a name that itself holds brackets or "(ID 3)" is still taken
    // whole, up to the last part that fits. "unconfirmed: Novák (ID 7) <a@b>: WHY; it is kept as
    // sent and not sent again" gives "Novák", "7", "a@b" and WHY. Both ends are anchored: if the
    // tool's wording changes, the line no longer matches and ToolErrors() keeps it as an error.
    static const QRegularExpression line(
        u"^(?:vorbany-admin: )?unconfirmed: (.*) \\(ID (\\d+)\\) <([^<>]*)>: (.*); it is kept as sent and not sent again$"_s);
    return line;
}

QString CzechUnconfirmedReason(const QString &why)
{
    static const QHash<QString, QString> words{
        {u"the mail server accepted the reminder, but the register cannot confirm it"_s,
         u"server připomínku přijal, ale registr nemůže zápis potvrdit"_s},
        {u"the mail server gave no answer once the reminder had gone out"_s,
         u"server po odeslání připomínky neodpověděl"_s},
        {u"the reminder was not sent, but the register cannot take back its record"_s,
         u"připomínka neodešla, ale registr nemůže vzít její zápis zpět"_s},
    };
    // This reason carries a day and a time, so it cannot be a key of the table above and is
    // matched by its shape.
    static const QRegularExpression earlier(
        u"^the reminder sent on (\\d{4}-\\d\\d-\\d\\d) (\\d\\d:\\d\\d) was never confirmed$"_s);
    if (const QRegularExpressionMatch match = earlier.match(why); match.hasMatch()) {
        // The day is parsed to be written the Czech way, without leading zeros: month 03 and day
        // 05 come out as "5.3." before the year. The time is passed on as text.
        const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
        return u"připomínka odeslaná %1 v %2 nebyla nikdy potvrzena"_s.arg(date.toString(u"d.M.yyyy"_s),
                                                                           match.captured(2));
    }
    return words.value(why, why);
}

} // namespace

namespace ReminderWords {

// Takes the statuses of the dry run; `why` matters for "invalid" alone. A status not known here is
// returned unchanged, so the customer's line still says something.
QString HowWords(const QString &status, const QString &why)
{
    if (status == u"would send"_s)
        return u"e-mailem"_s;
    if (status == u"would write"_s)
        return u"dopisem"_s;
    if (status == u"invalid"_s)
        return u"chybný e-mail: "_s + CzechReason(why);
    if (status == u"skipped"_s)
        return u"nic, nemá e-mail"_s;
    return status;
}

// The counterpart of HowWords() for a real run, where "sent" and "letter" stand in place of "would
// send" and "would write". The reason of a refusal is shown as it came, while that of an invalid
// address goes through CzechReason().
QString OutcomeWords(const QString &status, const QString &why)
{
    if (status == u"sent"_s)
        return u"odesláno e-mailem"_s;
    if (status == u"letter"_s)
        return u"dopis v PDF"_s;
    if (status == u"refused"_s)
        return u"server odmítl: "_s + why;
    if (status == u"invalid"_s)
        return u"chybný e-mail: "_s + CzechReason(why);
    if (status == u"skipped"_s)
        return u"vynecháno, nemá e-mail"_s;
    return status;
}

QString Summary(const QMap<QString, int> &counts)
{
    // The list, not the map, sets the order of the sentence, as QMap would sort by the English
    // status. A status missing here is not counted in the sentence.
    static const QList<std::pair<QString, QString>> counted{
        {u"sent"_s, u"odesláno e-mailem %1"_s},   {u"letter"_s, u"dopisů %1"_s},     {u"refused"_s, u"odmítnuto %1"_s},
        {u"invalid"_s, u"chybných e-mailů %1"_s}, {u"skipped"_s, u"vynecháno %1"_s},
    };
    QStringList parts;
    for (const auto &[status, words] : counted) {
        // value() gives 0 for a status that did not occur, and zero counts are left out: sent 3,
        // refused 1 gives "Odesláno e-mailem 3, odmítnuto 1."
        if (const int count = counts.value(status); count > 0)
            parts << words.arg(count);
    }
    if (parts.isEmpty())
        return u"Nic nebylo odesláno."_s;
    QString text = parts.join(u", "_s) + u'.';
    // Any of the phrases may come first, so they are kept in lower case and the capital is made
    // here. The text has a first letter, as empty parts returned above.
    text[0] = text[0].toUpper();
    return text;
}

QString CzechHeaders(const QString &message)
{
    QStringList lines = message.split(u'\n');
    static const QList<std::pair<QString, QString>> names{
        {u"From: "_s, u"Od: "_s}, {u"To: "_s, u"Komu: "_s}, {u"Subject: "_s, u"Předmět: "_s}};
    for (QString &line : lines) {
        // The first empty line ends the headers; going on would also translate a line of the
        // letter's body that happens to begin with "To: ".
        if (line.isEmpty())
            break;
        for (const auto &[english, czech] : names) {
            if (line.startsWith(english))
                line = czech + line.mid(english.size());
        }
    }
    return lines.join(u'\n').trimmed();
}

// An empty result means that the tool reported nothing beyond its notes and unconfirmed reminders.
// The lines left keep their order and their English words.
QString ToolErrors(const QString &errors)
{
    QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) {
        return line.startsWith(u"vorbany-admin: note:"_s) || UnconfirmedLine().match(line).hasMatch();
    });
    return lines.join(u'\n').trimmed();
}

QString Unconfirmed(const QString &errors)
{
    QStringList sentences;
    for (const QString &line : errors.split(u'\n', Qt::SkipEmptyParts)) {
        // The same pattern that ToolErrors() filters by, so a line is told either here or there,
        // not in both.
        const QRegularExpressionMatch match = UnconfirmedLine().match(line);
        if (!match.hasMatch())
            continue;
        // One arg() call with all four values fills the places in a single pass; chained calls
        // would take a "%2" inside a customer's name for a place to fill.
        sentences << u"Nepotvrzená připomínka – %1 (ID %2, %3): %4. Je zapsána jako odeslaná a znovu se neposílá; "
                     "ověřte u zákazníka, zda ji dostal."_s.arg(match.captured(1), match.captured(2), match.captured(3),
                                                                CzechUnconfirmedReason(match.captured(4)));
    }
    return sentences.join(u'\n');
}

bool OnlyRecordsPassedOver(const QString &errors)
{
    // Matches for example "record ID 12: ..." with or without the program's name before it. Notes
    // and unconfirmed lines do not match, so one of them among `errors` makes the answer false
    // unless it was filtered out before.
    static const QRegularExpression passedOver(u"^(vorbany-admin: )?record ID \\d+: "_s);
    const QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
    // all_of is true for an empty list, so empty `errors` gives true as well.
    return std::all_of(lines.cbegin(), lines.cend(),
                       [](const QString &line) { return passedOver.match(line).hasMatch(); });
}

} // namespace ReminderWords
