// SPDX-License-Identifier: GPL-3.0-or-later
// remind: e-mails and letters to the customers who are due, each customer
// reminded once for each inspection date.

#include "AdminSupport.h"
#include "Bookings.h"
#include "Commands.h"
#include "DateText.h"
#include "DueList.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "Files.h"
#include "FlueStore.h"
#include "Flues.h"
#include "Letters.h"
#include "Mail.h"
#include "ReminderLog.h"
#include "ReminderText.h"
#include "RunLock.h"
#include "Smtp.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Finds the customers who are due, drops what the log already holds as reminded, and turns the
// rest into e-mails and letters, or into a preview on a dry run. Remind checks the options, reads
// the register and closes it, then takes the run lock and opens the ReminderLog. Letters are
// written and recorded first; mails then go one at a time, each recorded, sent, and confirmed or
// forgotten. Trouble with a single customer adds to `failed` and the run goes on, while a Failure
// ends it.
struct Options
{
    QString smtp, letters, templateFile, user, caFile;
    TMailbox from;
    bool dryRun = false;
    bool showMessages = false;
    bool lettersForInvalid = false;
    bool flues = false;
    int withinDays = 60;
    QString file;
};

Options ParseOptions(const TArguments &args)
{
    Options options;
    options.smtp = args.Value(u"smtp"_s);
    options.letters = args.Value(u"letters"_s);
    options.templateFile = args.Value(u"template"_s);
    options.user = args.Value(u"user"_s);
    options.caFile = args.Value(u"cacert"_s);
    options.dryRun = args.IsSet(u"dry-run"_s);
    options.showMessages = args.IsSet(u"show-messages"_s);
    options.lettersForInvalid = args.IsSet(u"letters-for-invalid"_s);
    options.flues = args.IsSet(u"flues"_s);
    const QString from = args.Value(u"from"_s);
    const QString within = args.Value(u"within"_s);
    options.file = args.Operands(u"remind"_s, {u"the register FILE"_s})[0];
    if (args.IsSet(u"within"_s)) {
        bool ok = false;
        options.withinDays = within.toInt(&ok);
        // toInt gives 0 for text that is no number, so `ok` is what tells "abc" from a real 0.
        // Both 0 and 36500 are accepted.
        if (!ok || options.withinDays < 0 || options.withinDays > 36500)
            throw UsageError(u"--within takes a number of days, not '"_s + within + u"'"_s);
        if (!options.flues)
            throw UsageError(u"--within goes with --flues"_s);
    }
    // An empty name would otherwise pass for no --letters at all, and the letters would be left
    // out without a word.
    if (args.IsSet(u"letters"_s) && options.letters.isEmpty())
        throw UsageError(u"--letters needs a file name, not an empty one"_s);
    if (options.lettersForInvalid && options.letters.isEmpty())
        throw UsageError(u"--letters-for-invalid needs --letters FILE"_s);
    if (options.showMessages && !options.dryRun)
        throw UsageError(u"--show-messages goes with --dry-run"_s);
    if (!options.dryRun && options.smtp.isEmpty())
        throw UsageError(u"remind needs --smtp URL"_s);
    if (!options.dryRun && from.isEmpty())
        throw UsageError(u"remind needs --from ADDRESS"_s);
    // A dry run may go without --from, but one that is given is still parsed, so a bad sender
    // shows up in the preview.
    if (!from.isEmpty())
        options.from = ParseMailbox(from, u"--from"_s);
    return options;
}

// The standard output, which a reader may close early (`| head`): the run
// goes on and records all it does all the same.
class Report
{
public:
    void Say(const QString &what, const TDueCustomer &customer, const QString &where, const QString &why = {})
    {
        if (m_gone)
            return;
        QByteArray line = what.toUtf8() + '\t' + Flat(customer.name) + '\t' + Flat(where);
        if (!why.isEmpty())
            line += '\t' + Flat(why);
        line += '\n';
        write(line);
    }
    // A message as its customer will read it, each of its lines after a
    // tab: a reader tells it from the customers' lines, which never start
    // with one.
    void Show(const QString &message)
    {
        if (m_gone)
            return;
        QByteArray block;
        for (const QString &line : message.split(u'\n'))
            block += '\t' + line.toUtf8() + '\n';
        write(block);
    }
    // The status to end with, told on stderr when the output was lost.
    int Finish(int status) const
    {
        if (m_error == 0)
            return status;
        PrintError(u"cannot write to the standard output: "_s + Fs::SystemReason(m_error)
                   + u"; every reminder sent or written is recorded"_s);
        return ExitFailure;
    }

private:
    void write(const QByteArray &text)
    {
        // Flushed after each piece, so a lost output is noticed at the line that failed and not at
        // exit. From then on m_gone makes Say and Show do nothing.
        if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size())
            || std::fflush(stdout) != 0) {
            m_gone = true;
            // A reader gone away is no failure; a full disk under a log is.
            if (errno != EPIPE)
                m_error = errno;
        }
    }

    bool m_gone = false;
    // Stays 0 when the reader merely closed the pipe, so Finish keeps the run's own status.
    // Another write error makes Finish return ExitFailure, even if no customer failed.
    int m_error = 0;
};

// A customer whose e-mail went out, or may have, and stays recorded as sent
// without the register having confirmed it: named for the sweep to check.
void TellUnconfirmed(qint64 id, const QString &name, const QString &email, const QString &why)
{
    PrintError(u"unconfirmed: "_s + name + u" (ID "_s + QString::number(id) + u") <"_s + email + u">: "_s + why
               + u"; it is kept as sent and not sent again"_s);
}

// Starts with a semicolon because it is joined to the end of a failure's message.
QString NotSent(qsizetype count)
{
    return u"; "_s + QString::number(count) + u" e-mail reminders not sent"_s;
}

[[noreturn]] void StopBySignal(int signal, qsizetype left)
{
    PrintError(u"stopped by signal "_s + QString::number(signal) + u"; "_s + QString::number(left)
               + u" e-mail reminders not sent; everything sent is recorded"_s);
    Fs::EndBySignal(signal);
}

} // namespace

int Remind(const TArguments &args)
{
    // A reader that closes the output must not end the run between a send
    // and its record.
    std::signal(SIGPIPE, SIG_IGN);
    const Options options = ParseOptions(args);
    SmtpSender::Settings smtp{options.smtp, options.from.address, options.user, {}, options.caFile};
    if (!options.user.isEmpty()) {
        // The variable has to exist, but may be empty: only a missing one is an error.
        if (!qEnvironmentVariableIsSet("VORBANY_SMTP_PASSWORD"))
            throw UsageError(u"--user needs the password in VORBANY_SMTP_PASSWORD"_s);
        smtp.password = qEnvironmentVariable("VORBANY_SMTP_PASSWORD");
    }
    const TReminderTemplate words
        = options.templateFile.isEmpty() ? BuiltInTemplate() : ReadTemplate(options.templateFile);
    if (!options.letters.isEmpty())
        RequireNothingAt(options.letters);
    // Checked before anything is sent.
    std::optional<SmtpSender> sender;
    // Stays empty on a dry run, which returns before the loop that uses it.
    if (!options.dryRun)
        sender.emplace(smtp);

    // Counts flues skipped, records that could not be read, unconfirmed reminders, invalid
    // addresses and refusals. None of these stops the run, but one is enough for ExitFailure at
    // the end.
    int failed = 0;
    QList<TDueCustomer> due;
    QList<TFlueRegister::TDueItem> flueItems;
    QHash<qint64, TDueCustomer> flueCustomers;
    QHash<qint64, QString> nextBooked; // as BookedText has it
    // The register's own date format, for the dates the texts give.
    TFormatSettings dates = FormatSettings();
    if (options.flues) {
        int skipped = 0;
        flueItems = DueFlues(options.file, options.withinDays, skipped);
        failed += skipped;
    }
    {
        RegisterReader reader(options.file);
        dates = reader.Table().DateSettings();
        // Each customer's next visit booked and not yet past.
        const QDateTime now(Now().date, Now().time);
        for (const TBooking &booking : TBookings(reader.Connection()).Since(now.date())) {
            // Since is asked by day, so a visit at 8:00 today still has to be dropped here when it
            // is 9:00. The first match for a customer is kept, so it is the nearest visit as long
            // as the bookings come in order of their start.
            if (booking.state == TBookingState::Booked && booking.start >= now
                && !nextBooked.contains(booking.customerId))
                nextBooked.insert(booking.customerId, BookedText(booking.start));
        }
        due = DueCustomers(reader.Table(), [&](qint64 id, const EConvertError &e) {
            // due --flues has named it already.
            if (options.flues)
                return;
            PrintError(u"record ID "_s + QString::number(id) + u": "_s + e.Message());
            ++failed;
        });
        if (options.flues) {
            QSet<qint64> wanted;
            for (const TFlueRegister::TDueItem &item : std::as_const(flueItems))
                wanted.insert(item.customerId);
            ReadFlueCustomers(reader.Table(),
                              [&](qint64 id) { return wanted.contains(id) ? &flueCustomers[id] : nullptr; });
        }
    }
    // Taken with no connection to the register open, and let go after the
    // log's (RunLock).
    std::optional<RunLock> lock;
    if (!options.dryRun)
        lock.emplace(options.file);
    ReminderLog log(options.file, options.dryRun, options.flues);
    if (!options.dryRun) {
        // Has to come before the log is asked who was reminded: it deals with rows an earlier run
        // left behind, such as those of a letters file that was never put in place.
        log.Settle();
        const QList<TUnconfirmed> unconfirmed = log.Unconfirmed();
        for (const TUnconfirmed &customer : unconfirmed) {
            // The stored time has a T between date and time; it becomes a space, and 16 characters
            // keep the date, hours and minutes.
            TellUnconfirmed(customer.customerId, customer.name, customer.email,
                            u"the reminder sent on "_s + QString(customer.when).replace(u'T', u' ').left(16)
                                + u" was never confirmed"_s);
            ++failed;
        }
        // Done after all of them have been named, so a run that ends during the loop has not
        // settled customers the sweep was never told about.
        if (!unconfirmed.isEmpty())
            log.SettleUnconfirmed();
    }
    const TSweep sweep = log.Sweep();
    Report report;

    // Who is to be reminded, and of what.
    QList<TReminder> reminders;
    if (!options.flues) {
        for (const TDueCustomer &customer : std::as_const(due)) {
            // The inspection date is part of the key, so a customer inspected again counts as not
            // yet reminded when next due.
            const TReminded yearly{false, customer.id, customer.inspected};
            if (!log.Reminded(yearly))
                reminders.append({customer, {}, {yearly}});
        }
    } else {
        QHash<qint64, TDueCustomer> yearlyDue;
        for (const TDueCustomer &customer : std::as_const(due))
            yearlyDue.insert(customer.id, customer);
        // Customer ID to position in `reminders`, so that a customer's due flues share one
        // reminder: two flues give one message that carries two items and two log keys. Positions
        // stay right while the list grows, where pointers might not.
        QHash<qint64, qsizetype> at;
        QSet<qint64> done;
        for (const TFlueRegister::TDueItem &item : std::as_const(flueItems)) {
            // `done` keeps a second such item from adding the customer twice. A customer missing
            // from yearlyDue is not due under the yearly rule and is passed over.
            if (item.flueId == 0) {
                // No flue on record: the yearly rule, as without --flues.
                if (done.contains(item.customerId) || !yearlyDue.contains(item.customerId))
                    continue;
                done.insert(item.customerId);
                const TDueCustomer &customer = yearlyDue[item.customerId];
                const TReminded yearly{false, customer.id, customer.inspected};
                if (!log.Reminded(yearly))
                    reminders.append({customer, {}, {yearly}});
                continue;
            }
            const TReminded task{true, item.customerId, FlueTaskKey(item)};
            if (log.Reminded(task))
                continue;
            if (!at.contains(item.customerId)) {
                at.insert(item.customerId, reminders.size());
                reminders.append({flueCustomers.value(item.customerId), {}, {}});
            }
            // Taken after the append above, which may move the list's elements.
            TReminder &reminder = reminders[at[item.customerId]];
            reminder.flues.append(item);
            reminder.reminded.append(task);
        }
    }

    auto fill = [&](const TDueCustomer &customer, const QString &text) -> QString {
        const auto [last, next] = CustomerDates(customer, dates);
        // The values go in by position, in the order of TReminderFields. A customer with no visit
        // booked gives an empty {objednano}.
        return FillTemplate(text,
                            {customer.name, customer.address, last, next, CustomerBand(customer),
                             sweep.name.isEmpty() ? u"Váš kominík"_s : sweep.name,
                             sweep.phone.isEmpty() ? QString() : u"tel. "_s + sweep.phone,
                             nextBooked.value(customer.id)});
    };
    auto body = [&](const TReminder &reminder) -> QString {
        const TDueCustomer &customer = reminder.customer;
        if (!reminder.flues.isEmpty())
            return FlueBody(reminder, sweep, nextBooked.value(customer.id));
        // The first case that fits wins: a visit booked, then no inspection on record, then
        // `months` of 12, then the plain text. A case whose words are empty is passed over, so a
        // customer with a booking but no bookedText may still get firstText. A template with
        // `text` alone uses it for everyone.
        const QString &text = nextBooked.contains(customer.id) && !words.bookedText.isEmpty() ? words.bookedText
            : customer.inspected.trimmed().isEmpty() && !words.firstText.isEmpty()            ? words.firstText
            : customer.months == 12 && !words.overdueText.isEmpty()                           ? words.overdueText
                                                                                              : words.text;
        return fill(customer, text).trimmed() + u"\n"_s;
    };
    auto subject = [&](const TReminder &reminder) -> QString {
        if (!reminder.flues.isEmpty())
            return u"Připomínka kontroly a čištění spalinových cest"_s;
        return fill(reminder.customer, words.subject);
    };

    // The sender as the mail's From has it; a letter's is its letterhead.
    const TMailbox mailFrom = options.from.name.isEmpty() ? TMailbox{sweep.name, options.from.address} : options.from;
    auto show = [&](const TReminder &reminder, bool mail) {
        if (!options.showMessages)
            return;
        const TDueCustomer &customer = reminder.customer;
        const auto mailbox = [](const QString &name, const QString &address) {
            return name.isEmpty() ? address : address.isEmpty() ? name : name + u" <"_s + address + u'>';
        };
        // Without --from a dry run knows no sender's address, and says none.
        const QString from
            = mail ? mailbox(mailFrom.name, mailFrom.address) : (sweep.name.isEmpty() ? u"Váš kominík"_s : sweep.name);
        QString text = from.isEmpty() ? QString() : u"From: "_s + from + u'\n';
        text += u"To: "_s
            + (mail ? mailbox(customer.name, customer.email.trimmed())
                    : QStringList{customer.name, customer.address}.join(u", "_s));
        text += u"\nSubject: "_s + subject(reminder) + u"\n\n"_s + body(reminder);
        report.Show(text.trimmed());
    };
    QList<TReminder> mails, letters;
    for (const TReminder &reminder : std::as_const(reminders)) {
        const TDueCustomer &customer = reminder.customer;
        const QString email = customer.email.trimmed();
        // An empty address is a problem too, so customers without e-mail also pass this test by
        // and are told apart below with isEmpty.
        const QString problem = MailAddressProblem(email);
        if (problem.isEmpty()) {
            mails << reminder;
            // The trimmed address replaces the stored one, so the address that was checked is the
            // one mailed and recorded.
            mails.last().customer.email = email;
            if (options.dryRun) {
                report.Say(u"would send"_s, customer, email, FlueWhat(reminder));
                show(mails.last(), true);
            }
            continue;
        }
        if (!email.isEmpty()) {
            report.Say(u"invalid"_s, customer, customer.email, problem);
            ++failed;
        }
        // An invalid address gets a letter only with --letters-for-invalid, and still counts as
        // failed. Without it the customer has had the "invalid" line and gets no "skipped" one.
        if (!options.letters.isEmpty() && (email.isEmpty() || options.lettersForInvalid)) {
            letters << reminder;
            if (options.dryRun) {
                report.Say(u"would write"_s, customer, customer.address, FlueWhat(reminder));
                show(reminder, false);
            }
        } else if (email.isEmpty()) {
            report.Say(u"skipped"_s, customer, customer.address, u"no e-mail address"_s);
        }
    }

    // Letters first: they need no server, and one lost midway must not
    // hold them up.
    if (!letters.isEmpty()) {
        QList<TLetter> pages;
        QList<TReminded> reminded;
        for (const TReminder &reminder : std::as_const(letters)) {
            pages << TLetter{reminder.customer.name, reminder.customer.address, subject(reminder), body(reminder)};
            // Appends all keys of the reminder, so a letter about three flues adds three.
            reminded << reminder.reminded;
        }
        Fs::NewFile pdf(options.letters);
        pdf.Write(LettersPdf(pages, {sweep.name, sweep.address, sweep.phone, sweep.email, sweep.ico}, Date().date));
        if (options.dryRun) {
            // A preview: the file, and nothing recorded.
            pdf.Commit();
        } else {
            // The identity is read from the open file before Commit, because the log has to hold
            // it before the file is in place. Together with the path it says which file the
            // recorded rows belong to.
            struct stat st;
            if (::fstat(pdf.Descriptor(), &st) != 0)
                throw Failure{ExitFailure, u"cannot write "_s + options.letters + u": "_s + Fs::SystemReason(errno)};
            // Made absolute, since a later run may start in another directory.
            const QString where = QFileInfo(options.letters).absoluteFilePath();
            const Fs::TFileIdentity identity{quint64(st.st_dev), quint64(st.st_ino)};
            // Recorded first, then put in place, then settled. The other way round, a run ended
            // after Commit would leave finished letters with no record, and the next run would
            // write them again.
            log.RecordLetters(reminded, where, identity);
            try {
                pdf.Commit();
            } catch (const Exception &) {
                // Not in place: the rows go now rather than at the next run.
                try {
                    // A failure here is swallowed so that the `throw` below passes on the reason
                    // the file could not be put in place.
                    log.Settle();
                } catch (const Exception &) {
                }
                throw;
            }
            log.Settle();
            for (const TReminder &reminder : std::as_const(letters))
                report.Say(u"letter"_s, reminder.customer, reminder.customer.address, FlueWhat(reminder));
        }
    }
    if (options.dryRun)
        return report.Finish(failed > 0 ? ExitFailure : 0);

    // From here a first Ctrl+C or SIGTERM lets the message in flight finish
    // and be recorded; a second one ends the run at once.
    Fs::DeferEndSignals();
    // Covers a signal that came before the first message; the loop looks again after each one.
    if (const int signal = Fs::EndSignal())
        StopBySignal(signal, mails.size());
    for (qsizetype i = 0; i < mails.size(); ++i) {
        const TReminder &reminder = mails[i];
        const TDueCustomer &customer = reminder.customer;
        const TDateTime now = Now();
        const QByteArray message
            = ComposeMail({mailFrom, customer.name, customer.email, subject(reminder), body(reminder)},
                          QDateTime(now.date, now.time));
        // Counts the current message. With five mails and i at 2 it is 3: a failure before this
        // one went out reports 3 not sent, and one after it went, or may have, reports 2.
        const qsizetype left = mails.size() - i;
        const auto unconfirmed
            = [&](const QString &why) { TellUnconfirmed(customer.id, customer.name, customer.email, why); };
        // Recorded before it goes, so that no failure after can send it twice.
        try {
            log.RecordSending(reminder.reminded, customer.name, customer.email);
        } catch (const Failure &failure) {
            throw Failure{ExitFailure, failure.Message() + NotSent(left)};
        }
        // For a message that did not go out: its record is taken back so that a later run tries
        // again. If that fails, the customer stays recorded as sent and has to be named, and the
        // run ends.
        const auto forget = [&] {
            try {
                log.ForgetUnsent(reminder.reminded);
            } catch (const Failure &failure) {
                unconfirmed(u"the reminder was not sent, but the register cannot take back its record"_s);
                throw Failure{ExitFailure, failure.Message() + NotSent(left)};
            }
        };
        QString refusal;
        try {
            // There are three outcomes. An empty string means accepted, a text is the server's
            // refusal of this message and the run goes on, and a Failure ends the run.
            refusal = sender->Send(customer.email, message);
        } catch (const Failure &failure) {
            // After a lost answer the record is kept, since forgetting it could send the reminder
            // twice. Where the message cannot have gone, it is forgotten.
            if (sender->MayHaveSent()) {
                unconfirmed(u"the mail server gave no answer once the reminder had gone out"_s);
                throw Failure{ExitFailure, failure.Message() + NotSent(left - 1)};
            }
            forget();
            throw Failure{ExitFailure, failure.Message() + NotSent(left)};
        }
        if (!refusal.isEmpty()) {
            // Forgotten before it is reported, so a refused customer is not held as reminded and
            // comes up again in the next run.
            forget();
            report.Say(u"refused"_s, customer, customer.email, refusal);
            ++failed;
        } else {
            try {
                log.ConfirmSent(reminder.reminded);
            } catch (const Failure &failure) {
                // Sent, and its rows are in: only the note could not go.
                report.Say(u"sent"_s, customer, customer.email, FlueWhat(reminder));
                unconfirmed(u"the mail server accepted the reminder, but the register cannot confirm it"_s);
                throw Failure{ExitFailure, failure.Message() + NotSent(left - 1)};
            }
            report.Say(u"sent"_s, customer, customer.email, FlueWhat(reminder));
        }
        // Looked at only here, once the message has been confirmed or forgotten, so a stop by
        // signal does not leave its record half done.
        if (const int signal = Fs::EndSignal())
            StopBySignal(signal, mails.size() - i - 1);
    }
    return report.Finish(failed > 0 ? ExitFailure : 0);
}
