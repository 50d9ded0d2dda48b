// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReminderLog.h"

#include "DateText.h"
#include "Errors.h"
#include "Failure.h"
#include "FieldDefs.h"
#include "FlueStore.h"
#include "PgEngine.h"
#include "RegisterName.h"
#include "SqliteEngine.h"
#include "Statement.h"

#include <QDateTime>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Keeps the log of sent reminders inside the register's database and settles what an interrupted
// run left behind. The constructor opens the engine, makes the tables and probes them. Writing
// methods then go through guarded, which turns database errors into Failure, and inTransaction,
// which commits rows and notes together. An e-mail runs through RecordSending, then ConfirmSent or
// ForgetUnsent; a letter runs through RecordLetters, then Settle. Customer and flue reminders have
// separate tables, chosen by the flue flag, but share the two note tables, where About holds
// either kind of key.
QString Q(QStringView name)
{
    return QuoteIdentifier(name);
}

// Binds the placeholders in the order in which Settle's condition names them: file, device, inode.
// A change of order has to be made in both places.
void bindNote(TStatement &statement, const QString &file, qint64 device, qint64 inode)
{
    statement.Bind(1, std::optional<QString>(file));
    statement.Bind(2, device);
    statement.Bind(3, inode);
}

// Gives local time as ISO text without an offset, such as 2026-12-18T08:00:00. Text of this form
// sorts in time order, which Unconfirmed relies on for min and ORDER BY.
QString NowText()
{
    const TDateTime now = Now();
    return QDateTime(now.date, now.time).toString(Qt::ISODate);
}

void bindText(TStatement &statement, int at, const QString &text)
{
    statement.Bind(at, std::optional<QString>(text));
}

} // namespace

QStringView ReminderLog::AboutIn(bool flue)
{
    return flue ? Task : About;
}

// The return type is deduced, so this template has to stand above its first use, in the
// constructor. Only EOleException is translated; other exceptions pass through unchanged.
template <typename F> auto ReminderLog::guarded(F f)
{
    try {
        return f();
    } catch (const EOleException &e) {
        throw Failure{ExitFailure,
                      u"cannot keep the reminders in "_s + DisplayName(m_register) + u": "_s + e.Message()};
    }
}

template <typename F> void ReminderLog::inTransaction(F f)
{
    m_engine->Begin(TEngine::TTransaction::Write);
    try {
        f();
        m_engine->Commit();
    } catch (...) {
        // A failing rollback is swallowed so that the caller gets the first error, not its
        // consequence.
        try {
            m_engine->Rollback();
        } catch (const EOleException &) {
        }
        throw;
    }
    // This stands after the commit and outside the try, so an error here cannot start a rollback
    // of a transaction that has already ended.
    emptyLog();
}

ReminderLog::ReminderLog(const QString &register_, bool dryRun, bool flues)
    : m_register(register_)
{
    guarded([&] {
        if (IsServerRegister(register_))
            m_engine = std::make_unique<TPgEngine>(register_, dryRun);
        else
            m_engine = std::make_unique<TSqliteEngine>(Fs::PlainPath(register_), dryRun, 3000);
        // A dry run makes no tables and takes no lock. Otherwise the lock comes first, so that a
        // second run on the same server stops before it touches the tables.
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
            m_engine->Execute(u"CREATE TABLE IF NOT EXISTS "_s + Q(Sending) + u" ("_s + Q(CustomerId)
                              + u" INTEGER NOT NULL, "_s + Q(About) + u" TEXT NOT NULL, "_s + Q(Name)
                              + u" TEXT NOT NULL, "_s + Q(Email) + u" TEXT NOT NULL, "_s + Q(When)
                              + u" TEXT NOT NULL)"_s);
            if (flues)
                m_engine->Execute(u"CREATE TABLE IF NOT EXISTS "_s + Q(FlueTable) + u" ("_s + Q(CustomerId)
                                  + u" INTEGER NOT NULL, "_s + Q(Task) + u" TEXT NOT NULL, "_s + Q(When)
                                  + u" TEXT NOT NULL, "_s + Q(How) + u" TEXT NOT NULL, PRIMARY KEY ("_s + Q(CustomerId)
                                  + u", "_s + Q(Task) + u"))"_s);
            // CREATE TABLE IF NOT EXISTS passes without writing when the name is already taken,
            // even by a view, so it takes a real insert to show that rows can be stored.
            proveWritable(Table);
            if (flues)
                proveWritable(FlueTable);
            emptyLog();
        }
        // Asked after the creation above, so that a normal run finds the tables it has just made.
        // A dry run on a fresh register leaves both flags false. The flues' table may exist from
        // an earlier run even when flues is false.
        m_exists = m_engine->TableExists(Table.toString());
        m_flueExists = m_engine->TableExists(FlueTable.toString());
        return true;
    });
}

// Defaulted here because the header only forward-declares TEngine and TStatement, and unique_ptr
// needs the full types to delete them. Members are destroyed in reverse order, so the kept
// statements go before m_engine; it has to stay declared ahead of them.
ReminderLog::~ReminderLog() = default;

bool ReminderLog::Reminded(const TReminded &what)
{
    // Without the table nothing has been recorded, and preparing a query on it would fail.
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
        // The statement is kept for the next lookup, so it is reset at once; on SQLite a stepped
        // statement can otherwise hold its read open.
        lookup->Reset();
        return found;
    });
}

// Each entry gets a row and a note, so a mail about three flue tasks writes three of both. The
// primary key refuses an entry already logged, and the exception then rolls back the whole mail.
// Send only after this has returned normally.
void ReminderLog::RecordSending(const QList<TReminded> &what, const QString &name, const QString &email)
{
    guarded([&] {
        inTransaction([&] {
            std::unique_ptr<TStatement> note = m_engine->Prepare(
                u"INSERT INTO "_s + Q(Sending) + u" ("_s + Q(CustomerId) + u", "_s + Q(About) + u", "_s + Q(Name)
                + u", "_s + Q(Email) + u", "_s + Q(When) + u") VALUES (?, ?, ?, ?, ?)"_s);
            const QString now = NowText();
            for (const TReminded &one : what) {
                insert(one, u"e-mail"_s);
                note->Bind(1, one.customerId);
                bindText(*note, 2, one.about);
                bindText(*note, 3, name);
                bindText(*note, 4, email);
                bindText(*note, 5, now);
                note->Run();
                note->Reset();
            }
        });
        return true;
    });
}

void ReminderLog::ConfirmSent(const QList<TReminded> &what)
{
    guarded([&] {
        inTransaction([&] { dropNotes(what); });
        return true;
    });
}

void ReminderLog::ForgetUnsent(const QList<TReminded> &what)
{
    guarded([&] {
        inTransaction([&] {
            for (const TReminded &one : what) {
                // Prepared anew for each entry, because the table and its key column depend on
                // that entry's flue flag.
                std::unique_ptr<TStatement> drop
                    = m_engine->Prepare(u"DELETE FROM "_s + Q(one.flue ? FlueTable : Table) + u" WHERE "_s
                                        + Q(CustomerId) + u" = ? AND "_s + Q(AboutIn(one.flue)) + u" = ?"_s);
                drop->Bind(1, one.customerId);
                bindText(*drop, 2, one.about);
                drop->Run();
            }
            dropNotes(what);
        });
        return true;
    });
}

QList<TUnconfirmed> ReminderLog::Unconfirmed()
{
    return guarded([&] {
        QList<TUnconfirmed> customers;
        // A dry run does not make this table; where it is missing there are no notes to report.
        if (!m_engine->TableExists(Sending.toString()))
            return customers;
        // Grouping folds the notes of one mail together: three tasks sent to one address give one
        // entry with the earliest time. A customer with notes under two addresses appears twice.
        // ORDER BY 4, 1 counts the selected columns, so it sorts by that time, then by customer.
        std::unique_ptr<TStatement> notes
            = m_engine->Prepare(u"SELECT "_s + Q(CustomerId) + u", "_s + Q(Name) + u", "_s + Q(Email) + u", min("_s
                                + Q(When) + u") FROM "_s + Q(Sending) + u" GROUP BY "_s + Q(CustomerId) + u", "_s
                                + Q(Name) + u", "_s + Q(Email) + u" ORDER BY 4, 1"_s);
        while (notes->Step())
            customers.append({notes->Int64(0), notes->Value(1).value_or(QString()), notes->Value(2).value_or(QString()),
                              notes->Value(3).value_or(QString())});
        return customers;
    });
}

void ReminderLog::SettleUnconfirmed()
{
    guarded([&] {
        inTransaction([&] {
            // The rows are marked before the notes are deleted, since the EXISTS finds them
            // through the notes. The flues' table is skipped when no run has made it.
            for (const QStringView table : {Table, FlueTable}) {
                if (!m_engine->TableExists(table.toString()))
                    continue;
                const QString about = Q(table == Table ? About : Task);
                std::unique_ptr<TStatement> mark = m_engine->Prepare(
                    u"UPDATE "_s + Q(table) + u" SET "_s + Q(How) + u" = ? WHERE EXISTS (SELECT 1 FROM "_s + Q(Sending)
                    + u" n WHERE n."_s + Q(CustomerId) + u" = "_s + Q(table) + u"."_s + Q(CustomerId) + u" AND n."_s
                    + Q(About) + u" = "_s + Q(table) + u"."_s + about + u")"_s);
                bindText(*mark, 1, u"e-mail, nepotvrzeno"_s);
                mark->Run();
            }
            m_engine->Execute(u"DELETE FROM "_s + Q(Sending));
        });
        return true;
    });
}

void ReminderLog::RecordLetters(const QList<TReminded> &customers, const QString &pdf,
                                const Fs::TFileIdentity &identity)
{
    guarded([&] {
        inTransaction([&] {
            std::unique_ptr<TStatement> note = m_engine->Prepare(
                u"INSERT INTO "_s + Q(Unfinished) + u" ("_s + Q(File) + u", "_s + Q(Device) + u", "_s + Q(Inode)
                + u", "_s + Q(CustomerId) + u", "_s + Q(About) + u") VALUES (?, ?, ?, ?, ?)"_s);
            for (const TReminded &customer : customers) {
                insert(customer, u"dopis"_s);
                note->Bind(1, std::optional<QString>(pdf));
                // The columns are signed, so an inode of 2^63 is stored as -2^63. Settle casts it
                // back to quint64 and gets the same number again.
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

void ReminderLog::Settle()
{
    guarded([&] {
        std::unique_ptr<TStatement> files = m_engine->Prepare(u"SELECT DISTINCT "_s + Q(File) + u", "_s + Q(Device)
                                                              + u", "_s + Q(Inode) + u" FROM "_s + Q(Unfinished));
        QList<std::tuple<QString, qint64, qint64>> notes;
        while (files->Step())
            notes.append({files->Value(0).value_or(QString()), files->Int64(1), files->Int64(2)});
        // The list is read to its end and the statement released before the first delete, so that
        // no read of Unfinished is open while its rows are being removed.
        files.reset();
        for (const auto &[file, device, inode] : notes) {
            // A rename within one file system keeps device and inode, so the noted temporary file
            // is recognised under its final path. A missing file, or a different one under that
            // path, counts as not in place.
            const std::optional<Fs::TFileIdentity> found = Fs::FileIdentityOf(file);
            const bool inPlace = found && *found == Fs::TFileIdentity{quint64(device), quint64(inode)};
            const QString which = Q(File) + u" = ? AND "_s + Q(Device) + u" = ? AND "_s + Q(Inode) + u" = ?"_s;
            // Each PDF has its own transaction: an error leaves the earlier ones settled and the
            // rest still noted for the next run.
            inTransaction([&] {
                if (!inPlace) {
                    for (const QStringView table : {Table, FlueTable}) {
                        if (!m_engine->TableExists(table.toString()))
                            continue;
                        // The split and join put n. before each condition: File = ? AND Device = ?
                        // AND Inode = ? becomes n.File = ? AND n.Device = ? AND n.Inode = ?. The
                        // order stays the same, so bindNote serves both statements.
                        std::unique_ptr<TStatement> drop = m_engine->Prepare(
                            u"DELETE FROM "_s + Q(table) + u" WHERE EXISTS (SELECT 1 FROM "_s + Q(Unfinished)
                            + u" n WHERE n."_s + which.split(u" AND "_s).join(u" AND n."_s) + u" AND n."_s
                            + Q(CustomerId) + u" = "_s + Q(table) + u"."_s + Q(CustomerId) + u" AND n."_s + Q(About)
                            + u" = "_s + Q(table) + u"."_s + Q(table == Table ? About : Task) + u")"_s);
                        bindNote(*drop, file, device, inode);
                        drop->Run();
                    }
                }
                // The note goes last, because the deletes above find their rows through it.
                std::unique_ptr<TStatement> done
                    = m_engine->Prepare(u"DELETE FROM "_s + Q(Unfinished) + u" WHERE "_s + which);
                bindNote(*done, file, device, inode);
                done->Run();
            });
        }
        return true;
    });
}

TSweep ReminderLog::Sweep()
{
    return guarded([&] { return TFlueRegister(*m_engine).Sweep(); });
}

// Keeps one prepared statement for each of the two tables. Callers run it inside inTransaction, so
// that the row and its note stand or fall together.
void ReminderLog::insert(const TReminded &what, const QString &how)
{
    std::unique_ptr<TStatement> &statement = what.flue ? m_flueInsert : m_insert;
    if (!statement)
        statement = m_engine->Prepare(u"INSERT INTO "_s + Q(what.flue ? FlueTable : Table) + u" ("_s + Q(CustomerId)
                                      + u", "_s + Q(AboutIn(what.flue)) + u", "_s + Q(When) + u", "_s + Q(How)
                                      + u") VALUES (?, ?, ?, ?)"_s);
    statement->Bind(1, what.customerId);
    bindText(*statement, 2, what.about);
    bindText(*statement, 3, NowText());
    bindText(*statement, 4, how);
    try {
        statement->Run();
    } catch (...) {
        // The kept statement has to be reset after a failure too, and before the exception reaches
        // the rollback in inTransaction.
        statement->Reset();
        throw;
    }
    statement->Reset();
}

// Matches by customer and About alone, since Sending does not say which kind of reminder a note
// belongs to. An entry without a note is no error; the delete then removes nothing. The caller
// opens the transaction.
void ReminderLog::dropNotes(const QList<TReminded> &what)
{
    std::unique_ptr<TStatement> drop = m_engine->Prepare(u"DELETE FROM "_s + Q(Sending) + u" WHERE "_s + Q(CustomerId)
                                                         + u" = ? AND "_s + Q(About) + u" = ?"_s);
    for (const TReminded &one : what) {
        drop->Bind(1, one.customerId);
        bindText(*drop, 2, one.about);
        drop->Run();
        drop->Reset();
    }
}

// A register that can be read but not written (a read-only file, a
// table made by someone else as a view, a server that grants only
// reading) is found out before anything is sent, not after.
void ReminderLog::proveWritable(QStringView table)
{
    m_engine->Begin(TEngine::TTransaction::Write);
    try {
        std::unique_ptr<TStatement> probe = m_engine->Prepare(
            u"INSERT INTO "_s + Q(table) + u" ("_s + Q(CustomerId) + u", "_s + Q(table == Table ? About : Task)
            + u", "_s + Q(When) + u", "_s + Q(How) + u") VALUES (-1, '', '', '')"_s);
        probe->Run();
        // Released before the rollback, so that no statement is open on the transaction. When the
        // insert throws, unwinding has already destroyed it before the catch runs.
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
void ReminderLog::lockServer()
{
    // "remind" in ASCII: one number for every vorbany-admin. A file is
    // locked by RunLock instead.
    if (!m_engine->TrySessionLock(0x72656d696e64))
        throw Failure{ExitFailure,
                      u"another remind is running on "_s + DisplayName(m_register)
                          + u"; try again once it has ended"_s};
}

// The program empties the write-ahead log after each write; so does this.
void ReminderLog::emptyLog()
{
    m_engine->EmptyLog(3000);
}
