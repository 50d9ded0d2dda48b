// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What import does with a record once a source has read it: its dates
// checked, then written into the register or only shown in a preview. Kept
// apart from the sources so that every one hands its records over alike.

#include "RegisterDates.h"
#include "RowStore.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class TEngine;
class TStatement;

constexpr int TextFieldCount = RegisterFieldCount - 1; // all but "ID"
using Texts = std::array<std::optional<QByteArray>, TextFieldCount>;

// Writes records into the new register with the IDs they bring. A record
// without one gets the next number, as the engine would give it: one more
// than the largest so far. Into a register that has given IDs before, or
// whose other tables name customers (one emptied, say), a record whose ID
// is not above every such ID gets a new one after the largest instead, so
// that it is never taken for a customer that was. Added to a register in
// use, every record is numbered by the engine instead, after the largest it
// has given, as the program numbers a new record: the source's IDs would
// collide.
class ImportWriter
{
public:
    enum class Ids { Kept, New };

    // `usedBefore`: the largest customer ID the register has given or names.
    ImportWriter(TEngine &engine, const QString &target, Ids ids = Ids::Kept, qint64 usedBefore = 0);
    ~ImportWriter();

    void Add(const std::optional<QByteArray> &idText, const Texts &texts);
    // Stores the records that get new IDs, once every other one is in:
    // above `sourceUsed` too, the largest customer ID the source names.
    void Finish(qint64 sourceUsed = 0);

    qint64 Count() const { return m_count; }
    qint64 LongTexts() const { return m_longTexts; }
    // The register keeps its records in ID order, whatever order they came in.
    bool OutOfOrder() const { return m_outOfOrder; }
    // The records that came with an ID given before and got a new one.
    qint64 Renumbered() const { return m_renumbered; }
    qint64 UsedBefore() const { return m_usedBefore; }
    // Each record's ID in the source, when it had one, and in the register.
    const QHash<qint64, qint64> &Given() const { return m_given; }

private:
    void AddNew(const std::optional<QByteArray> &idText, const Texts &texts);
    void Insert(qint64 id, const Texts &texts);
    void BindTexts(int firstColumn, const Texts &texts);
    qint64 NextId() const;

    std::unique_ptr<TStatement> m_insert;
    bool m_server;
    QString m_target;
    QHash<qint64, qint64> m_given;
    std::vector<std::pair<qint64, Texts>> m_renumber;
    qint64 m_count = 0;
    qint64 m_longTexts = 0;
    qint64 m_lastId = 0;
    qint64 m_maxId = 0;
    qint64 m_usedBefore = 0;
    qint64 m_renumbered = 0;
    bool m_outOfOrder = false;
    bool m_newIds = false;
};

// The new register's date format: the source register's own, else the one
// the first date that reads is in (the session's tried first). A CSV file's
// inspection dates must all read in it, unless they are to be kept as they
// are. The format is kept in the register once any date went in.
class ImportDates
{
public:
    explicit ImportDates(bool keepAsTheyAre)
        : m_keep(keepAsTheyAre)
    {
    }

    // A CSV record's: refused when its inspection date does not read.
    void Check(const Texts &texts);
    // Another register's or an Access file's: taken as they are.
    void Look(const Texts &texts);

    // The register's own format, which the dates must read in.
    void TakeFormat(const QString &pattern) { m_taken = pattern; }
    bool Taken() const { return !m_taken.isEmpty(); }
    QString Pattern() const;

    // In the register's own transaction.
    void Store(TEngine &engine) const;

private:
    bool m_keep;
    bool m_dates = false;
    QString m_taken;
    TDatePatternFinder m_finder;
};

// Where a record stands in its source, as messages and the preview name it.
struct Place
{
    QString unit; // "line" of a CSV file, "record" of a table
    qint64 number = 0;
};

// What import --append --preview prints: CSV lines whose first field says
// what each holds, so that a window can show what an append would do.
class Preview
{
public:
    explicit Preview(qint64 rows);

    void Name(size_t text) { m_named[text] = true; }
    void NameAll() { m_named.fill(true); }
    void Row(const Texts &texts);
    void Date(const Place &at, const QString &text) { m_dates.push_back({at, text}); }

    void Print(const QString &pattern) const;

private:
    qint64 m_rows;
    qint64 m_count = 0;
    std::array<bool, TextFieldCount> m_named;
    std::vector<Texts> m_first;
    std::vector<std::pair<Place, QString>> m_dates;
};

// Takes the source's records one by one: their dates checked or looked at,
// then written, or only shown in a preview.
class Intake
{
public:
    // Without a writer, a preview. `checkAllDates`: every source's dates
    // must read in the register's format, not only a CSV file's.
    Intake(const QString &source, ImportDates &dates, ImportWriter *writer, Preview *preview, bool checkAllDates);

    ImportDates &Dates() { return m_dates; }
    // The fields the source holds, for a preview to show.
    void Name(size_t text);
    void NameAll();

    // Fails naming the source and `at`.
    void Take(const Place &at, const std::optional<QByteArray> &id, const Texts &texts, bool checkDates);

    qint64 Count() const { return m_count; }
    qint64 LongTexts() const { return m_writer ? m_writer->LongTexts() : 0; }
    bool OutOfOrder() const { return m_writer && m_writer->OutOfOrder(); }

private:
    QString m_source;
    ImportDates &m_dates;
    ImportWriter *m_writer;
    Preview *m_preview;
    bool m_checkAll;
    qint64 m_count = 0;
};
