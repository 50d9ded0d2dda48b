// SPDX-License-Identifier: GPL-3.0-or-later
// remind: e-mails and letters to the customers who are due, each customer
// reminded once for each inspection date.

#include "AdminSupport.h"
#include "Commands.h"
#include "DateText.h"
#include "DueList.h"
#include "Letters.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "Files.h"
#include "Mail.h"
#include "PgEngine.h"
#include "RegisterName.h"
#include "Smtp.h"
#include "SqliteEngine.h"

#include <QDateTime>

#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Options
{
    QString smtp, from, letters, templateFile, user, caFile;
    bool dryRun = false;
    QString file;
};

Options ParseOptions(const QStringList &args)
{
    Options options;
    const QList<std::pair<QString, QString *>> valued{
        {u"--smtp"_s, &options.smtp},       {u"--from"_s, &options.from},
        {u"--letters"_s, &options.letters}, {u"--template"_s, &options.templateFile},
        {u"--user"_s, &options.user},       {u"--cacert"_s, &options.caFile},
    };
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--dry-run"_s) {
            options.dryRun = true;
            continue;
        }
        bool taken = false;
        for (const auto &[name, value] : valued) {
            if (arg == name) {
                if (++i == args.size())
                    throw UsageError(name + u" needs a value"_s);
                *value = args[i];
            } else if (arg.startsWith(name + u'=')) {
                *value = arg.mid(name.size() + 1);
            } else {
                continue;
            }
            taken = true;
            break;
        }
        if (!taken)
            rest << arg;
    }
    options.file = Operands(u"remind"_s, rest, {u"the register FILE"_s})[0];
    if (!options.dryRun && options.smtp.isEmpty())
        throw UsageError(u"remind needs --smtp URL"_s);
    if (!options.dryRun && options.from.isEmpty())
        throw UsageError(u"remind needs --from ADDRESS"_s);
    if (!options.from.isEmpty() && !IsMailAddress(options.from))
        throw UsageError(u"--from takes one e-mail address, not '"_s + options.from + u"'"_s);
    return options;
}

// The reminders sent, in a table beside the register's own, which the
// program and the other commands never read.
class ReminderLog
{
public:
    static constexpr QStringView Table = u"Připomínky";
    static constexpr QStringView CustomerId = u"ID";
    static constexpr QStringView About = u"Datum kontroly:";
    static constexpr QStringView When = u"Kdy";
    static constexpr QStringView How = u"Jak";

    ReminderLog(const QString &register_, bool dryRun)
    {
        try {
            if (IsServerRegister(register_))
                m_engine = std::make_unique<TPgEngine>(register_, dryRun);
            else
                m_engine = std::make_unique<TSqliteEngine>(Fs::PlainPath(register_), dryRun, 3000);
            if (!dryRun) {
                m_engine->Execute(u"CREATE TABLE IF NOT EXISTS "_s + QuoteIdentifier(Table) + u" ("_s
                                  + QuoteIdentifier(CustomerId) + u" INTEGER NOT NULL, "_s + QuoteIdentifier(About)
                                  + u" TEXT NOT NULL, "_s + QuoteIdentifier(When) + u" TEXT NOT NULL, "_s
                                  + QuoteIdentifier(How) + u" TEXT NOT NULL, PRIMARY KEY ("_s
                                  + QuoteIdentifier(CustomerId) + u", "_s + QuoteIdentifier(About) + u"))"_s);
                emptyLog();
            }
            m_exists = m_engine->TableExists(Table.toString());
        } catch (const EOleException &e) {
            throw Failure{ExitFailure,
                          u"cannot keep the reminders in "_s + DisplayName(register_) + u": "_s + e.Message()};
        }
        m_register = register_;
    }

private:
    template <typename F> auto guarded(F f)
    {
        try {
            return f();
        } catch (const EOleException &e) {
            throw Failure{ExitFailure,
                          u"cannot keep the reminders in "_s + DisplayName(m_register) + u": "_s + e.Message()};
        }
    }

public:
    bool Reminded(const TDueCustomer &customer)
    {
        if (!m_exists)
            return false;
        return guarded([&] {
            if (!m_lookup)
                m_lookup = m_engine->Prepare(u"SELECT 1 FROM "_s + QuoteIdentifier(Table) + u" WHERE "_s
                                             + QuoteIdentifier(CustomerId) + u" = ? AND "_s + QuoteIdentifier(About)
                                             + u" = ?"_s);
            m_lookup->Bind(1, customer.id);
            m_lookup->Bind(2, std::optional<QString>(customer.inspected));
            const bool found = m_lookup->Step();
            m_lookup->Reset();
            return found;
        });
    }

    // Stored at once, so that a run stopped later keeps what was sent.
    void Record(const TDueCustomer &customer, const QString &how)
    {
        guarded([&] {
            if (!m_insert)
                m_insert = m_engine->Prepare(u"INSERT INTO "_s + QuoteIdentifier(Table) + u" ("_s
                                             + QuoteIdentifier(CustomerId) + u", "_s + QuoteIdentifier(About) + u", "_s
                                             + QuoteIdentifier(When) + u", "_s + QuoteIdentifier(How)
                                             + u") VALUES (?, ?, ?, ?)"_s);
            m_insert->Bind(1, customer.id);
            m_insert->Bind(2, std::optional<QString>(customer.inspected));
            m_insert->Bind(3, std::optional<QString>(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)));
            m_insert->Bind(4, std::optional<QString>(how));
            try {
                m_insert->Run();
            } catch (...) {
                m_insert->Reset();
                throw;
            }
            m_insert->Reset();
            emptyLog();
            return true;
        });
    }

private:
    // The program empties the write-ahead log after each write; so does this.
    void emptyLog() { m_engine->EmptyLog(3000); }

    QString m_register;
    std::unique_ptr<TEngine> m_engine;
    std::unique_ptr<TStatement> m_lookup, m_insert;
    bool m_exists = false;
};

void Say(const QString &what, const TDueCustomer &customer, const QString &where, const QString &why = {})
{
    QByteArray line = what.toUtf8() + '\t' + Flat(customer.name) + '\t' + Flat(where);
    if (!why.isEmpty())
        line += '\t' + Flat(why);
    line += '\n';
    if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size())
        || std::fflush(stdout) != 0)
        throw Failure{ExitFailure, u"cannot write to the standard output: "_s + Fs::SystemReason(errno)};
}

} // namespace

int Remind(const QStringList &args)
{
    const Options options = ParseOptions(args);
    SmtpSender::Settings smtp{options.smtp, options.from, options.user, {}, options.caFile};
    if (!options.user.isEmpty()) {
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
    if (!options.dryRun)
        sender.emplace(smtp);

    int failed = 0;
    QList<TDueCustomer> due;
    {
        RegisterReader reader(options.file);
        due = DueCustomers(reader.Table(), [&](qint64 id, const EConvertError &e) {
            PrintError(u"record ID "_s + QString::number(id) + u": "_s + e.Message());
            ++failed;
        });
    }
    ReminderLog log(options.file, options.dryRun);

    QList<TDueCustomer> mails, letters;
    for (const TDueCustomer &customer : std::as_const(due)) {
        if (log.Reminded(customer))
            continue;
        const QString email = customer.email.trimmed();
        if (IsMailAddress(email)) {
            mails << customer;
            mails.last().email = email;
            if (options.dryRun)
                Say(u"would send"_s, customer, email);
        } else if (!options.letters.isEmpty()) {
            letters << customer;
            if (options.dryRun)
                Say(u"would write"_s, customer, customer.address);
        } else if (email.isEmpty()) {
            Say(u"skipped"_s, customer, customer.address, u"no e-mail address"_s);
        } else {
            Say(u"skipped"_s, customer, customer.email, u"not one e-mail address"_s);
            ++failed;
        }
    }
    if (options.dryRun)
        return failed > 0 ? ExitFailure : 0;

    auto fill = [&](const TDueCustomer &customer) {
        return FillTemplate(words.text, customer.name, customer.address, customer.inspected,
                            BandWords(customer.months));
    };

    // Letters first: they need no server, and one lost midway must not
    // hold them up.
    if (!letters.isEmpty()) {
        QList<TLetter> pages;
        for (const TDueCustomer &customer : std::as_const(letters))
            pages << TLetter{customer.name, customer.address, words.subject, fill(customer)};
        Fs::NewFile pdf(options.letters);
        pdf.Write(LettersPdf(pages, Date().date));
        pdf.Commit();
        for (const TDueCustomer &customer : std::as_const(letters)) {
            log.Record(customer, u"dopis"_s);
            Say(u"letter"_s, customer, customer.address);
        }
    }

    for (qsizetype i = 0; i < mails.size(); ++i) {
        const TDueCustomer &customer = mails[i];
        const QByteArray message = ComposeMail(
            {options.from, customer.name, customer.email, words.subject, fill(customer)}, QDateTime::currentDateTime());
        QString refusal;
        try {
            refusal = sender->Send(customer.email, message);
        } catch (const Failure &failure) {
            throw Failure{ExitFailure,
                          failure.Message() + u"; "_s + QString::number(mails.size() - i)
                              + u" e-mail reminders not sent"_s};
        }
        if (!refusal.isEmpty()) {
            Say(u"refused"_s, customer, customer.email, refusal);
            ++failed;
            continue;
        }
        log.Record(customer, u"e-mail"_s);
        Say(u"sent"_s, customer, customer.email);
    }
    return failed > 0 ? ExitFailure : 0;
}
