// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReminderText.h"

#include "Errors.h"
#include "Flues.h"

using namespace Qt::StringLiterals;

// Builds the Czech wording of reminders and the keys under which flue tasks are logged. The
// functions share no state and work from their arguments alone. A visit's time goes through
// BookedText first and is then handed to FlueBody as finished text.
QString CustomerBand(const TDueCustomer &customer)
{
    if (customer.inspected.trimmed().isEmpty())
        return u"kontrola dosud neproběhla"_s;
    // Only months 10 to 12 have a wording; other counts give an empty string.
    switch (customer.months) {
    case 12: return u"termín kontroly už uplynul"_s;
    case 11: return u"kontrola je na řadě do měsíce"_s;
    case 10: return u"kontrola je na řadě do dvou měsíců"_s;
    }
    return {};
}

std::pair<QString, QString> CustomerDates(const TDueCustomer &customer, const TFormatSettings &dates)
{
    try {
        const TDateTime last = StrToDateTime(customer.inspected, dates);
        const TDateTime next = IncMonth(last, 12);
        return {last.date.toString(u"d.M.yyyy"_s), next.date.toString(u"d.M.yyyy"_s)};
    } catch (const EConvertError &) {
        // Stored text that cannot be read as a date is shown as it stands, with the next date left
        // empty.
        return {customer.inspected, QString()};
    }
}

// The log compares this key as exact text, so a change to DueWhatText's wording or to the date
// format would make tasks already logged look new. A task due on 18 December 2026 ends in
// |2026-12-18, one never done in a bare bar.
QString FlueTaskKey(const TFlueRegister::TDueItem &item)
{
    return QString::number(item.flueId) + u'|' + DueWhatText(item.what) + u'|'
        + (item.due.never ? QString() : item.due.date.toString(Qt::ISODate));
}

QString FlueWhat(const TReminder &reminder)
{
    QStringList lines;
    for (const TFlueRegister::TDueItem &item : reminder.flues)
        lines << FlueDueLine(item);
    return lines.join(u"; "_s);
}

QString BookedText(const QDateTime &start)
{
    return start.toString(u"d. M. yyyy 'v' H:mm"_s);
}

QString FlueBody(const TReminder &reminder, const TSweep &sweep, const QString &booked)
{
    QString text = u"Dobrý den,\n\nblíží se termíny u Vašich spalinových cest:\n\n"_s;
    for (const TFlueRegister::TDueItem &item : reminder.flues)
        text += FlueDueLine(item) + u'\n';
    text += (booked.isEmpty() ? u"\nOzvěte se nám prosím, domluvíme se na termínu.\n"_s
                              : u"\nNávštěvu u Vás máme objednanou na "_s + booked + u".\n"_s)
        + u"\nS pozdravem\n"_s + (sweep.name.isEmpty() ? u"Váš kominík"_s : sweep.name) + u'\n';
    if (!sweep.phone.isEmpty())
        text += u"tel. "_s + sweep.phone + u'\n';
    return text;
}
