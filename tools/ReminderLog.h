// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileSystem.h"
#include "FlueData.h"
#include "ReminderTables.h"

#include <QList>
#include <QString>

#include <memory>

class TEngine;
class TStatement;

// What `remind` has sent, kept in the register so that each customer is
// reminded once for each inspection date, and each flue's task once for
// each due date, however often the command runs.

// One thing reminded of, as its row in the log: the customer's inspection
// date in "Připomínky", or a flue's task and due date in the flues' table.
struct TReminded
{
    bool flue = false;
    qint64 customerId = 0;
    QString about;
};

// A customer whose e-mail went out, or may have, without the run that sent
// it learning that the register had it: when it was noted as being sent,
// and to whom.
struct TUnconfirmed
{
    qint64 customerId = 0;
    QString name, email, when;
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
//
// An e-mail is recorded before it goes out, the same way: its rows go in,
// in one transaction with a note of the mail on its way (the customer's
// name and address); then the mail is sent; then the note goes once the
// server has accepted it, or the rows with it once the server has refused
// it. A note left behind (the run ended, or the register could not be
// written once the mail had gone) stands for a mail that may have gone
// out: its rows stay, so that it is never sent twice, and the next run
// names its customer.
class ReminderLog
{
public:
    // Unless `dryRun`, makes the tables (the flues' one with `flues`) and
    // takes the server's lock.
    ReminderLog(const QString &register_, bool dryRun, bool flues);
    ~ReminderLog();

    bool Reminded(const TReminded &what);

    // The rows of an e-mail about to go to `name` at `email`, with the note
    // of it on its way, in one transaction.
    void RecordSending(const QList<TReminded> &what, const QString &name, const QString &email);
    // The server has accepted it: the note goes, the rows stay.
    void ConfirmSent(const QList<TReminded> &what);
    // It did not go out: the rows go with the note.
    void ForgetUnsent(const QList<TReminded> &what);

    // The customers whose notes an earlier run left, the oldest first.
    QList<TUnconfirmed> Unconfirmed();
    // Their rows stay, as "e-mail, nepotvrzeno"; the notes go.
    void SettleUnconfirmed();

    // The letters' rows with the note of their unfinished PDF, in one
    // transaction, before the PDF is put in place.
    void RecordLetters(const QList<TReminded> &customers, const QString &pdf, const Fs::TFileIdentity &identity);

    // Every unfinished PDF noted, settled by whether it is in place: once
    // the PDF is (the run that wrote it goes on, or the next one comes),
    // its note goes and its rows stay; else both go.
    void Settle();

    // The sweep's own details, for the sender; empty when none are on record.
    TSweep Sweep();

    // The log's names, for check too.
    static constexpr QStringView Table = ReminderTable::Customers;
    static constexpr QStringView CustomerId = ReminderTable::CustomerId;
    static constexpr QStringView About = u"Datum kontroly:";
    static constexpr QStringView When = u"Kdy";
    static constexpr QStringView How = u"Jak";
    static constexpr QStringView Unfinished = ReminderTable::Unfinished;
    static constexpr QStringView File = u"Soubor";
    static constexpr QStringView Device = u"Zařízení";
    static constexpr QStringView Inode = u"Uzel";
    // The e-mails on their way; About as in the unfinished letters' note.
    static constexpr QStringView Sending = ReminderTable::Sending;
    static constexpr QStringView Name = u"Jméno";
    static constexpr QStringView Email = u"E-mail";
    // The flues' tasks reminded of, "flue ID|task|due date" in Task (the
    // date empty for a task never done, which is due every day); the
    // unfinished letters' note keeps that in its About.
    static constexpr QStringView FlueTable = ReminderTable::Flues;
    static constexpr QStringView Task = ReminderTable::FlueTask;

private:
    static QStringView AboutIn(bool flue);
    template <typename F> auto guarded(F f);
    template <typename F> void inTransaction(F f);
    void insert(const TReminded &what, const QString &how);
    void dropNotes(const QList<TReminded> &what);
    void proveWritable(QStringView table);
    void lockServer();
    void emptyLog();

    QString m_register;
    std::unique_ptr<TEngine> m_engine;
    std::unique_ptr<TStatement> m_lookup, m_insert, m_flueLookup, m_flueInsert;
    bool m_exists = false;
    bool m_flueExists = false;
};
