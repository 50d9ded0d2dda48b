// SPDX-License-Identifier: GPL-3.0-or-later
// remind: e-mails and letters to the customers who are due, each customer
// reminded once for each inspection date.

#include "AdminSupport.h"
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
#include "PgEngine.h"
#include "RegisterName.h"
#include "Smtp.h"
#include "SqliteEngine.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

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
        if (!ok || options.withinDays < 0 || options.withinDays > 36500)
            throw UsageError(u"--within takes a number of days, not '"_s + within + u"'"_s);
        if (!options.flues)
            throw UsageError(u"--within goes with --flues"_s);
    }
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
    if (!from.isEmpty())
        options.from = ParseMailbox(from, u"--from"_s);
    return options;
}

// One thing reminded of, as its row in the log: the customer's inspection
// date in "Připomínky", or a flue's task and due date in the flues' table.
struct TReminded
{
    bool flue = false;
    qint64 customerId = 0;
    QString about;
};

// One run at a time per register: two at once would both find a customer
// not yet reminded and both write. A lock file beside a register file,
// never removed (removing it would race with the next run), held by
// flock() until the process ends; a register on a server is locked there.
class RunLock
{
public:
    explicit RunLock(const QString &register_)
    {
        if (IsServerRegister(register_))
            return;
        m_path = register_ + u".remind-lock"_s;
        m_fd = ::open(QFile::encodeName(Fs::PlainPath(m_path)).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                      0666);
        if (m_fd < 0)
            throw Failure{ExitFailure, u"cannot make the lock file "_s + m_path + u": "_s + Fs::SystemReason(errno)};
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            throw Failure{ExitFailure, m_path + u" is not a regular file"_s};
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK)
                throw Failure{ExitFailure,
                              u"another remind is running on "_s + register_ + u" (it holds "_s + m_path
                                  + u"); try again once it has ended"_s};
            throw Failure{ExitFailure, u"cannot lock "_s + m_path + u": "_s + Fs::SystemReason(error)};
        }
    }
    ~RunLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

private:
    QString m_path;
    int m_fd = -1;
};

// The reminders sent, in a table beside the register's own, which the
// program and the other commands never read.
//
// A letter is recorded by the same step that puts its PDF in place: its
// rows go in first, in one transaction with a note of the PDF still
// unfinished (its path and the identity of its temporary file); then the
// PDF is renamed into place, the one moment that decides; then the note
// goes. A run ended anywhere in between (SIGKILL, a crash, a power cut)
// leaves the note, and the next run settles it: the rows stay when the PDF
// under that path is the file they were written with, and go when it is
// not, so the customers get letters again.
class ReminderLog
{
public:
    static constexpr QStringView Table = u"Připomínky";
    static constexpr QStringView CustomerId = u"ID";
    static constexpr QStringView About = u"Datum kontroly:";
    static constexpr QStringView When = u"Kdy";
    static constexpr QStringView How = u"Jak";
    static constexpr QStringView Unfinished = u"Připomínky v nedokončeném PDF";
    static constexpr QStringView File = u"Soubor";
    static constexpr QStringView Device = u"Zařízení";
    static constexpr QStringView Inode = u"Uzel";
    // The flues' tasks reminded of, "flue ID|task|due date" in Task (the
    // date empty for a task never done, which is due every day); the
    // unfinished letters' note keeps that in its About.
    static constexpr QStringView FlueTable = u"Připomínky spalinových cest";
    static constexpr QStringView Task = u"Úkon";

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

    template <typename F> void inTransaction(F f)
    {
        m_engine->Begin(TEngine::TTransaction::Write);
        try {
            f();
            m_engine->Commit();
        } catch (...) {
            try {
                m_engine->Rollback();
            } catch (const EOleException &) {
            }
            throw;
        }
        emptyLog();
    }

public:
    ReminderLog(const QString &register_, bool dryRun, bool flues)
        : m_register(register_)
    {
        guarded([&] {
            if (IsServerRegister(register_))
                m_engine = std::make_unique<TPgEngine>(register_, dryRun);
            else
                m_engine = std::make_unique<TSqliteEngine>(Fs::PlainPath(register_), dryRun, 3000);
            if (!dryRun) {
                lockServer();
                m_engine->Execute(u"CREATE TABLE IF NOT EXISTS "_s + Q(Table) + u" ("_s + Q(CustomerId)
                                  + u" INTEGER NOT NULL, "_s + Q(About) + u" TEXT NOT NULL, "_s + Q(When)
                                  + u" TEXT NOT NULL, "_s + Q(How) + u" TEXT NOT NULL, PRIMARY KEY ("_s + Q(CustomerId)
                                  + u", "_s + Q(About) + u"))"_s);
                m_engine->Execute(u"CREATE TABLE IF NOT EXISTS "_s + Q(Unfinished) + u" ("_s + Q(File)
                                  + u" TEXT NOT NULL, "_s + Q(Device) + u" BIGINT NOT NULL, "_s + Q(Inode)
                                  + u" BIGINT NOT NULL, "_s + Q(CustomerId) + u" INTEGER NOT NULL, "_s + Q(About)
                                  + u" TEXT NOT NULL)"_s);
                if (flues)
                    m_engine->Execute(u"CREATE TABLE IF NOT EXISTS "_s + Q(FlueTable) + u" ("_s + Q(CustomerId)
                                      + u" INTEGER NOT NULL, "_s + Q(Task) + u" TEXT NOT NULL, "_s + Q(When)
                                      + u" TEXT NOT NULL, "_s + Q(How) + u" TEXT NOT NULL, PRIMARY KEY ("_s
                                      + Q(CustomerId) + u", "_s + Q(Task) + u"))"_s);
                proveWritable(Table);
                if (flues)
                    proveWritable(FlueTable);
                emptyLog();
            }
            m_exists = m_engine->TableExists(Table.toString());
            m_flueExists = m_engine->TableExists(FlueTable.toString());
            return true;
        });
    }

    TEngine &Engine() { return *m_engine; }

    bool Reminded(const TReminded &what)
    {
        if (!(what.flue ? m_flueExists : m_exists))
            return false;
        return guarded([&] {
            std::unique_ptr<TStatement> &lookup = what.flue ? m_flueLookup : m_lookup;
            if (!lookup)
                lookup = m_engine->Prepare(u"SELECT 1 FROM "_s + Q(what.flue ? FlueTable : Table) + u" WHERE "_s
                                           + Q(CustomerId) + u" = ? AND "_s + Q(AboutIn(what.flue)) + u" = ?"_s);
            lookup->Bind(1, what.customerId);
            lookup->Bind(2, std::optional<QString>(what.about));
            const bool found = lookup->Step();
            lookup->Reset();
            return found;
        });
    }

    // Stored at once, in one transaction, so that a run stopped later keeps
    // what was sent.
    void Record(const QList<TReminded> &what, const QString &how)
    {
        guarded([&] {
            inTransaction([&] {
                for (const TReminded &one : what)
                    insert(one, how);
            });
            return true;
        });
    }

    // The letters' rows with the note of their unfinished PDF, in one
    // transaction, before the PDF is put in place.
    void RecordLetters(const QList<TReminded> &customers, const QString &pdf, const Fs::TFileIdentity &identity)
    {
        guarded([&] {
            inTransaction([&] {
                std::unique_ptr<TStatement> note = m_engine->Prepare(
                    u"INSERT INTO "_s + Q(Unfinished) + u" ("_s + Q(File) + u", "_s + Q(Device) + u", "_s + Q(Inode)
                    + u", "_s + Q(CustomerId) + u", "_s + Q(About) + u") VALUES (?, ?, ?, ?, ?)"_s);
                for (const TReminded &customer : customers) {
                    insert(customer, u"dopis"_s);
                    note->Bind(1, std::optional<QString>(pdf));
                    note->Bind(2, qint64(identity.device));
                    note->Bind(3, qint64(identity.inode));
                    note->Bind(4, customer.customerId);
                    note->Bind(5, std::optional<QString>(customer.about));
                    note->Run();
                    note->Reset();
                }
            });
            return true;
        });
    }

    // Every unfinished PDF noted, settled by whether it is in place: once
    // the PDF is (the run that wrote it goes on, or the next one comes),
    // its note goes and its rows stay; else both go.
    void Settle()
    {
        guarded([&] {
            std::unique_ptr<TStatement> files = m_engine->Prepare(u"SELECT DISTINCT "_s + Q(File) + u", "_s + Q(Device)
                                                                  + u", "_s + Q(Inode) + u" FROM "_s + Q(Unfinished));
            QList<std::tuple<QString, qint64, qint64>> notes;
            while (files->Step())
                notes.append({files->Value(0).value_or(QString()), files->Int64(1), files->Int64(2)});
            files.reset();
            for (const auto &[file, device, inode] : notes) {
                const std::optional<Fs::TFileIdentity> found = Fs::FileIdentityOf(file);
                const bool inPlace = found && *found == Fs::TFileIdentity{quint64(device), quint64(inode)};
                const QString which = Q(File) + u" = ? AND "_s + Q(Device) + u" = ? AND "_s + Q(Inode) + u" = ?"_s;
                inTransaction([&] {
                    if (!inPlace) {
                        for (const QStringView table : {Table, FlueTable}) {
                            if (!m_engine->TableExists(table.toString()))
                                continue;
                            std::unique_ptr<TStatement> drop = m_engine->Prepare(
                                u"DELETE FROM "_s + Q(table) + u" WHERE EXISTS (SELECT 1 FROM "_s + Q(Unfinished)
                                + u" n WHERE n."_s + which.split(u" AND "_s).join(u" AND n."_s) + u" AND n."_s
                                + Q(CustomerId) + u" = "_s + Q(table) + u"."_s + Q(CustomerId) + u" AND n."_s + Q(About)
                                + u" = "_s + Q(table) + u"."_s + Q(table == Table ? About : Task) + u")"_s);
                            bindNote(*drop, file, device, inode);
                            drop->Run();
                        }
                    }
                    std::unique_ptr<TStatement> done
                        = m_engine->Prepare(u"DELETE FROM "_s + Q(Unfinished) + u" WHERE "_s + which);
                    bindNote(*done, file, device, inode);
                    done->Run();
                });
            }
            return true;
        });
    }

    // The sweep's own details, for the sender; empty when none are on record.
    TSweep Sweep()
    {
        return guarded([&] { return TFlueRegister(*m_engine).Sweep(); });
    }

private:
    static QString Q(QStringView name) { return QuoteIdentifier(name); }
    static QStringView AboutIn(bool flue) { return flue ? Task : About; }

    void insert(const TReminded &what, const QString &how)
    {
        std::unique_ptr<TStatement> &statement = what.flue ? m_flueInsert : m_insert;
        if (!statement)
            statement = m_engine->Prepare(u"INSERT INTO "_s + Q(what.flue ? FlueTable : Table) + u" ("_s + Q(CustomerId)
                                          + u", "_s + Q(AboutIn(what.flue)) + u", "_s + Q(When) + u", "_s + Q(How)
                                          + u") VALUES (?, ?, ?, ?)"_s);
        const TDateTime now = Now();
        statement->Bind(1, what.customerId);
        statement->Bind(2, std::optional<QString>(what.about));
        statement->Bind(3, std::optional<QString>(QDateTime(now.date, now.time).toString(Qt::ISODate)));
        statement->Bind(4, std::optional<QString>(how));
        try {
            statement->Run();
        } catch (...) {
            statement->Reset();
            throw;
        }
        statement->Reset();
    }

    static void bindNote(TStatement &statement, const QString &file, qint64 device, qint64 inode)
    {
        statement.Bind(1, std::optional<QString>(file));
        statement.Bind(2, device);
        statement.Bind(3, inode);
    }

    // A register that can be read but not written (a read-only file, a
    // table made by someone else as a view, a server that grants only
    // reading) is found out before anything is sent, not after.
    void proveWritable(QStringView table)
    {
        m_engine->Begin(TEngine::TTransaction::Write);
        try {
            std::unique_ptr<TStatement> probe = m_engine->Prepare(
                u"INSERT INTO "_s + Q(table) + u" ("_s + Q(CustomerId) + u", "_s + Q(table == Table ? About : Task)
                + u", "_s + Q(When) + u", "_s + Q(How) + u") VALUES (-1, '', '', '')"_s);
            probe->Run();
            probe.reset();
        } catch (...) {
            try {
                m_engine->Rollback();
            } catch (const EOleException &) {
            }
            throw;
        }
        m_engine->Rollback();
    }

    // A session lock on the server, held while this connection lasts.
    void lockServer()
    {
        // "remind" in ASCII: one number for every vorbany-admin. A file has
        // its lock file instead (RunLock).
        if (!m_engine->TrySessionLock(0x72656d696e64))
            throw Failure{ExitFailure,
                          u"another remind is running on "_s + DisplayName(m_register)
                              + u"; try again once it has ended"_s};
    }

    // The program empties the write-ahead log after each write; so does this.
    void emptyLog() { m_engine->EmptyLog(3000); }

    QString m_register;
    std::unique_ptr<TEngine> m_engine;
    std::unique_ptr<TStatement> m_lookup, m_insert, m_flueLookup, m_flueInsert;
    bool m_exists = false;
    bool m_flueExists = false;
};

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
        if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size())
            || std::fflush(stdout) != 0) {
            m_gone = true;
            // A reader gone away is no failure; a full disk under a log is.
            if (errno != EPIPE)
                m_error = errno;
        }
    }

    bool m_gone = false;
    int m_error = 0;
};

// How urgent it is, in the customer's words.
QString CustomerBand(const TDueCustomer &customer)
{
    if (customer.inspected.trimmed().isEmpty())
        return u"kontrola dosud neproběhla"_s;
    switch (customer.months) {
    case 12: return u"termín kontroly už uplynul"_s;
    case 11: return u"kontrola je na řadě do měsíce"_s;
    case 10: return u"kontrola je na řadě do dvou měsíců"_s;
    }
    return {};
}

// A stored date as a customer reads it, "20.10.2025", and the day a year on.
std::pair<QString, QString> CustomerDates(const TDueCustomer &customer, const TFormatSettings &dates)
{
    try {
        const TDateTime last = StrToDateTime(customer.inspected, dates);
        const TDateTime next = IncMonth(last, 12);
        return {last.date.toString(u"d.M.yyyy"_s), next.date.toString(u"d.M.yyyy"_s)};
    } catch (const EConvertError &) {
        return {customer.inspected, QString()};
    }
}

// A customer to remind: of the inspection date by the yearly rule, or of
// the flues' tasks in `flues`, each with its row in the log.
struct TReminder
{
    TDueCustomer customer;
    QList<TFlueRegister::TDueItem> flues;
    QList<TReminded> reminded;
};

// A flue's task and due date as the log keeps them; a task never done has
// no date, so that it is not reminded of again each day.
QString FlueTaskKey(const TFlueRegister::TDueItem &item)
{
    return QString::number(item.flueId) + u'|' + DueWhatText(item.what) + u'|'
        + (item.due.never ? QString() : item.due.date.toString(Qt::ISODate));
}

// The flues' lines for the output, "; " between them; empty for the yearly
// rule.
QString FlueWhat(const TReminder &reminder)
{
    QStringList lines;
    for (const TFlueRegister::TDueItem &item : reminder.flues)
        lines << FlueDueLine(item);
    return lines.join(u"; "_s);
}

QString FlueBody(const TReminder &reminder, const TSweep &sweep)
{
    QString text = u"Dobrý den,\n\nblíží se termíny u Vašich spalinových cest:\n\n"_s;
    for (const TFlueRegister::TDueItem &item : reminder.flues)
        text += FlueDueLine(item) + u'\n';
    text += u"\nOzvěte se nám prosím, domluvíme se na termínu.\n\nS pozdravem\n"_s
        + (sweep.name.isEmpty() ? u"Váš kominík"_s : sweep.name) + u'\n';
    if (!sweep.phone.isEmpty())
        text += u"tel. "_s + sweep.phone + u'\n';
    return text;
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
    std::optional<RunLock> lock;
    if (!options.dryRun) {
        sender.emplace(smtp);
        lock.emplace(options.file);
    }

    int failed = 0;
    QList<TDueCustomer> due;
    QList<TFlueRegister::TDueItem> flueItems;
    QHash<qint64, TDueCustomer> flueCustomers;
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
            TADOTable &table = reader.Table();
            const TField &id = *table.FieldByName(RegisterField::Id);
            const TField &name = *table.FieldByName(RegisterField::Name);
            const TField &address = *table.FieldByName(RegisterField::Address);
            const TField &phone = *table.FieldByName(RegisterField::Contact);
            const TField &email = *table.FieldByName(RegisterField::Email);
            const TField &inspected = *table.FieldByName(RegisterField::InspectionDate);
            for (table.First(); !table.Eof(); table.Next()) {
                const qint64 customerId = id.AsString().toLongLong();
                if (!wanted.contains(customerId))
                    continue;
                TDueCustomer &customer = flueCustomers[customerId];
                customer.id = customerId;
                customer.name = name.AsString();
                customer.address = address.AsString();
                customer.phone = phone.AsString();
                customer.email = email.AsString();
                customer.inspected = inspected.AsString();
            }
        }
    }
    ReminderLog log(options.file, options.dryRun, options.flues);
    if (!options.dryRun)
        log.Settle();
    const TSweep sweep = log.Sweep();
    Report report;

    // Who is to be reminded, and of what.
    QList<TReminder> reminders;
    if (!options.flues) {
        for (const TDueCustomer &customer : std::as_const(due)) {
            const TReminded yearly{false, customer.id, customer.inspected};
            if (!log.Reminded(yearly))
                reminders.append({customer, {}, {yearly}});
        }
    } else {
        QHash<qint64, TDueCustomer> yearlyDue;
        for (const TDueCustomer &customer : std::as_const(due))
            yearlyDue.insert(customer.id, customer);
        QHash<qint64, qsizetype> at;
        QSet<qint64> done;
        for (const TFlueRegister::TDueItem &item : std::as_const(flueItems)) {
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
            TReminder &reminder = reminders[at[item.customerId]];
            reminder.flues.append(item);
            reminder.reminded.append(task);
        }
    }

    auto fill = [&](const TDueCustomer &customer, const QString &text) -> QString {
        const auto [last, next] = CustomerDates(customer, dates);
        return FillTemplate(text,
                            {customer.name, customer.address, last, next, CustomerBand(customer),
                             sweep.name.isEmpty() ? u"Váš kominík"_s : sweep.name,
                             sweep.phone.isEmpty() ? QString() : u"tel. "_s + sweep.phone});
    };
    auto body = [&](const TReminder &reminder) -> QString {
        const TDueCustomer &customer = reminder.customer;
        if (!reminder.flues.isEmpty())
            return FlueBody(reminder, sweep);
        const QString &text = customer.inspected.trimmed().isEmpty() && !words.firstText.isEmpty() ? words.firstText
            : customer.months == 12 && !words.overdueText.isEmpty()                                ? words.overdueText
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
        const QString problem = MailAddressProblem(email);
        if (problem.isEmpty()) {
            mails << reminder;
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
            reminded << reminder.reminded;
        }
        Fs::NewFile pdf(options.letters);
        pdf.Write(LettersPdf(pages, {sweep.name, sweep.address, sweep.phone, sweep.email, sweep.ico}, Date().date));
        if (options.dryRun) {
            // A preview: the file, and nothing recorded.
            pdf.Commit();
        } else {
            struct stat st;
            if (::fstat(pdf.Descriptor(), &st) != 0)
                throw Failure{ExitFailure, u"cannot write "_s + options.letters + u": "_s + Fs::SystemReason(errno)};
            const QString where = QFileInfo(options.letters).absoluteFilePath();
            const Fs::TFileIdentity identity{quint64(st.st_dev), quint64(st.st_ino)};
            log.RecordLetters(reminded, where, identity);
            try {
                pdf.Commit();
            } catch (const Exception &) {
                // Not in place: the rows go now rather than at the next run.
                try {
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
    if (const int signal = Fs::EndSignal())
        StopBySignal(signal, mails.size());
    for (qsizetype i = 0; i < mails.size(); ++i) {
        const TReminder &reminder = mails[i];
        const TDueCustomer &customer = reminder.customer;
        const TDateTime now = Now();
        const QByteArray message
            = ComposeMail({mailFrom, customer.name, customer.email, subject(reminder), body(reminder)},
                          QDateTime(now.date, now.time));
        QString refusal;
        try {
            refusal = sender->Send(customer.email, message);
        } catch (const Failure &failure) {
            throw Failure{ExitFailure,
                          failure.Message() + u"; "_s + QString::number(mails.size() - i)
                              + u" e-mail reminders not sent"_s};
        }
        if (!refusal.isEmpty()) {
            report.Say(u"refused"_s, customer, customer.email, refusal);
            ++failed;
        } else {
            log.Record(reminder.reminded, u"e-mail"_s);
            report.Say(u"sent"_s, customer, customer.email, FlueWhat(reminder));
        }
        if (const int signal = Fs::EndSignal())
            StopBySignal(signal, mails.size() - i - 1);
    }
    return report.Finish(failed > 0 ? ExitFailure : 0);
}
