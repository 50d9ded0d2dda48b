// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileSystem.h"
#include "FlueData.h"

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
    // Unless `dryRun`, makes the tables (the flues' one with `flues`) and
    // takes the server's lock.
    ReminderLog(const QString &register_, bool dryRun, bool flues);
    ~ReminderLog();

    bool Reminded(const TReminded &what);

    // Stored at once, in one transaction, so that a run stopped later keeps
    // what was sent.
    void Record(const QList<TReminded> &what, const QString &how);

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
    static QStringView AboutIn(bool flue);
    template <typename F> auto guarded(F f);
    template <typename F> void inTransaction(F f);
    void insert(const TReminded &what, const QString &how);
    void proveWritable(QStringView table);
    void lockServer();
    void emptyLog();

    QString m_register;
    std::unique_ptr<TEngine> m_engine;
    std::unique_ptr<TStatement> m_lookup, m_insert, m_flueLookup, m_flueInsert;
    bool m_exists = false;
    bool m_flueExists = false;
};
