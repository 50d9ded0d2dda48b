// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bookings.h"

#include "Connection.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "FlueData.h"
#include "FlueRows.h"
#include "RecordSql.h"
#include "Statement.h"

using namespace Qt::StringLiterals;
using FlueRows::Q;

namespace {

// Stores booked visits in a table of the register, reads them back and settles those that took
// place. Reads of whole bookings go through Select(), which turns rows into TBooking and raises a
// booked visit to done when a check of that customer is on record for the day, so a read can end
// in a write. Add(), Cancel() and StoreDone() write through InWrite(), one transaction each, while
// MakeTable() and MarkDone() join a transaction the caller has begun. Start times are fixed-width
// text, so comparing the texts compares the times.
const QString TimePattern = u"yyyy-MM-dd HH:mm"_s;

// Ten characters, the same as the front of a stored start, so it serves both as a bound for text
// comparison and as a match for the day.
QString DayText(const QDate &day)
{
    return day.toString(Qt::ISODate);
}

// The columns in the order every select lists them.
const QList<QStringView> Columns{BookingColumn::Id,      BookingColumn::Customer, BookingColumn::Start,
                                 BookingColumn::Minutes, BookingColumn::Task,     BookingColumn::Note,
                                 BookingColumn::State};

// Select() reads its columns by position, 0 to 6 in this order, and its visit flag as 7; a change
// to Columns must be carried into those numbers.
QString SelectList(QStringView alias)
{
    QStringList names;
    for (QStringView column : Columns)
        names << alias.toString() + u'.' + Q(column);
    return names.join(u", "_s);
}

} // namespace

// These words are stored data, and the updates compare them exactly in SQL. With a word changed
// here, rows already stored under the old one would read as booked.
QString BookingStateText(TBookingState state)
{
    switch (state) {
    case TBookingState::Booked: return u"objednáno"_s;
    case TBookingState::Done: return u"hotovo"_s;
    case TBookingState::Cancelled: return u"zrušeno"_s;
    }
    return {};
}

// Ignores spaces at the ends but not case. An unknown word gives nullopt rather than a default, so
// that each caller decides what it means.
std::optional<TBookingState> BookingStateFromText(QStringView text)
{
    for (TBookingState state : {TBookingState::Booked, TBookingState::Done, TBookingState::Cancelled}) {
        if (text.trimmed() == BookingStateText(state))
            return state;
    }
    return std::nullopt;
}

QDateTime BookingTimeFromText(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    // The length is checked before parsing: a bare day such as "2026-12-18" has 10 characters, not
    // 16, and is turned away here.
    if (trimmed.size() != TimePattern.size())
        return {};
    QDateTime time = QDateTime::fromString(trimmed, TimePattern);
    return time.isValid() ? time : QDateTime();
}

QString BookingTimeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(TimePattern) : QString();
}

bool TBooking::overlaps(const TBooking &other) const
{
    if (state == TBookingState::Cancelled || other.state == TBookingState::Cancelled)
        return false;
    if (!start.isValid() || !other.start.isValid())
        return false;
    // Each booking holds its start but not its end: 09:00 for 30 minutes and one at 09:30 only
    // touch, while one at 09:15 overlaps, as 09:00 < 09:45 and 09:15 < 09:30.
    return start < other.end() && other.start < end();
}

// Without a connection, InWrite() skips the file check before a write and the log emptying after
// it.
TBookings::TBookings(TEngine &engine)
    : m_engine(engine)
{
}

// The connection must be open on a register that has an engine, as Engine() is null for an Access
// register. Close() destroys that engine, so this object must not be used afterwards.
TBookings::TBookings(TADOConnection &connection)
    : m_engine(*connection.Engine())
    , m_connection(&connection)
{
}

void TBookings::MakeTable(TEngine &engine)
{
    // Two workstations making the table at once queue here.
    engine.LockForNewTables();
    // Looked up only under the lock, so that the workstation that waited finds the table the other
    // one made.
    const QString table = BookingTable::Bookings.toString();
    if (engine.TableExists(table))
        return;
    using enum TEngine::TColumnType;
    const QList<std::pair<QStringView, TEngine::TColumnType>> columns{
        {BookingColumn::Id, Key},          {BookingColumn::Customer, Integer}, {BookingColumn::Start, Text},
        {BookingColumn::Minutes, Integer}, {BookingColumn::Task, Text},        {BookingColumn::Note, Text},
        {BookingColumn::State, Text},
    };
    QStringList defs;
    for (const auto &[name, type] : columns)
        defs << Q(name) + u' ' + engine.ColumnType(type);
    engine.Execute(u"CREATE TABLE "_s + Q(table) + u" ("_s + defs.join(u", "_s) + u')');
    // A day's round is one range of this index.
    engine.Execute(u"CREATE INDEX "_s + Q(u"Objednávky podle začátku") + u" ON "_s + Q(table) + u" ("_s
                   + Q(BookingColumn::Start) + u')');
    // Customer first, then start: OfCustomer() and MarkDone() fix the customer and take a range of
    // starts.
    engine.Execute(u"CREATE INDEX "_s + Q(u"Objednávky podle zákazníka") + u" ON "_s + Q(table) + u" ("_s
                   + Q(BookingColumn::Customer) + u", "_s + Q(BookingColumn::Start) + u')');
}

// Begins no transaction of its own, so the visit and its settled bookings are stored or lost
// together.
void TBookings::MarkDone(TEngine &engine, qint64 customerId, const QDate &day)
{
    if (!engine.TableExists(BookingTable::Bookings.toString()))
        return;
    auto update = engine.Prepare(UpdateSql(BookingTable::Bookings, {BookingColumn::State.toString()},
                                           Q(BookingColumn::Customer) + u" = ? AND "_s + Q(BookingColumn::Start)
                                               + u" >= ? AND "_s + Q(BookingColumn::Start) + u" < ? AND "_s
                                               + Q(BookingColumn::State) + u" = ?"_s));
    update->Bind(1, std::optional<QString>(BookingStateText(TBookingState::Done)));
    update->Bind(2, customerId);
    update->Bind(3, std::optional<QString>(DayText(day)));
    // The day runs up to, but not including, the next one: for 2026-12-18 the bounds take in
    // "2026-12-18 23:59" and leave out "2026-12-19 00:00".
    update->Bind(4, std::optional<QString>(DayText(day.addDays(1))));
    // Only bookings still marked booked change; a cancelled one stays cancelled.
    update->Bind(5, std::optional<QString>(BookingStateText(TBookingState::Booked)));
    update->Run();
}

// Must not run inside another write, since it begins its own transaction. Whatever `what` throws
// undoes the whole change and reaches the caller as it was thrown.
template <typename F> void TBookings::InWrite(F &&what)
{
    // Checked before the transaction begins, so a replaced file is refused with nothing to roll
    // back.
    if (m_connection)
        m_connection->CheckSameFile();
    m_engine.Begin(TEngine::TTransaction::Write);
    try {
        MakeTable(m_engine);
        what();
        m_engine.Commit();
    } catch (...) {
        FlueRows::RollbackQuietly(m_engine);
        throw;
    }
    // Reached only after the commit; a rolled back change is not counted as a stored write.
    if (m_connection)
        m_connection->AfterWrite();
}

// `where` names the columns through the alias b, and its placeholders take `values` in order.
QList<TBooking> TBookings::Select(const QString &where, const QList<std::optional<QString>> &values)
{
    QList<TBooking> bookings;
    if (!m_engine.TableExists(BookingTable::Bookings.toString()))
        return bookings;
    // A visit on record on the booking's day settles it, whoever stored it.
    const bool checks = m_engine.TableExists(FlueTable::Checks.toString());
    // Without a table of checks the condition is a constant false, so the query keeps the same
    // columns and no booking is raised.
    const QString visited = checks ? u"EXISTS (SELECT 1 FROM "_s + Q(FlueTable::Checks) + u" k WHERE k."_s
            + Q(CheckColumn::Customer) + u" = b."_s + Q(BookingColumn::Customer) + u" AND k."_s + Q(CheckColumn::Date)
            + u" = substr(b."_s + Q(BookingColumn::Start) + u", 1, 10))"_s
                                   : u"0 = 1"_s;
    auto select = m_engine.Prepare(u"SELECT "_s + SelectList(u"b") + u", CASE WHEN "_s + visited
                                   + u" THEN 1 ELSE 0 END FROM "_s + Q(BookingTable::Bookings) + u" b WHERE "_s + where
                                   + u" ORDER BY b."_s + Q(BookingColumn::Start) + u", b."_s + Q(BookingColumn::Id));
    for (qsizetype i = 0; i < values.size(); ++i)
        select->Bind(int(i + 1), values[i]);
    QList<qint64> settled;
    while (select->Step()) {
        TBooking booking;
        booking.id = select->Int64(0);
        // Read as text and then parsed; a null or a text that is no number gives customer 0.
        booking.customerId = select->IsNull(1) ? 0 : QByteArray(select->Text(1).trimmed().toByteArray()).toLongLong();
        booking.start = BookingTimeFromText(QString::fromUtf8(select->Text(2)));
        // A null leaves the default of 30 minutes in place.
        if (!select->IsNull(3))
            booking.minutes = int(QByteArray(select->Text(3).trimmed().toByteArray()).toLongLong());
        booking.task = select->Value(4).value_or(QString());
        booking.note = select->Value(5).value_or(QString());
        // A state nobody wrote, or another program's word, counts as booked.
        booking.state = BookingStateFromText(select->Value(6).value_or(QString())).value_or(TBookingState::Booked);
        // Only a booked one is raised, so a cancelled booking stays cancelled even with a visit
        // that day.
        if (booking.state == TBookingState::Booked && select->Int64(7) != 0) {
            booking.state = TBookingState::Done;
            settled << booking.id;
        }
        bookings << booking;
    }
    // Stored after the last row is read. In a register open for reading only, the returned list
    // still shows these bookings as done.
    if (!settled.isEmpty() && !m_engine.ReadOnly(BookingTable::Bookings.toString()))
        StoreDone(settled);
    return bookings;
}

void TBookings::StoreDone(const QList<qint64> &ids)
{
    InWrite([&] {
        // The state is tested again because another program may have cancelled the booking since
        // it was read.
        auto update
            = m_engine.Prepare(UpdateSql(BookingTable::Bookings, {BookingColumn::State.toString()},
                                         Q(BookingColumn::Id) + u" = ? AND "_s + Q(BookingColumn::State) + u" = ?"_s));
        for (qint64 id : ids) {
            update->Reset();
            update->Bind(1, std::optional<QString>(BookingStateText(TBookingState::Done)));
            update->Bind(2, id);
            update->Bind(3, std::optional<QString>(BookingStateText(TBookingState::Booked)));
            update->Run();
        }
    });
}

QList<TBooking> TBookings::Range(const QDate &from, const QDate &to)
{
    // Texts compare as the times do: "2026-12-18" sorts before any time of
    // that day, and the day after before none of it.
    return Select(u"b."_s + Q(BookingColumn::Start) + u" >= ? AND b."_s + Q(BookingColumn::Start) + u" < ?"_s,
                  {DayText(from), DayText(to.addDays(1))});
}

QList<TBooking> TBookings::Since(const QDate &from)
{
    return Select(u"b."_s + Q(BookingColumn::Start) + u" >= ?"_s, {DayText(from)});
}

QSet<qint64> TBookings::CustomersBookedSince(const QDate &from)
{
    QSet<qint64> customers;
    if (!m_engine.TableExists(BookingTable::Bookings.toString()))
        return customers;
    auto select
        = m_engine.Prepare(u"SELECT "_s + Q(BookingColumn::Customer) + u", "_s + Q(BookingColumn::State) + u" FROM "_s
                           + Q(BookingTable::Bookings) + u" WHERE "_s + Q(BookingColumn::Start) + u" >= ?"_s);
    select->Bind(1, std::optional<QString>(DayText(from)));
    while (select->Step()) {
        // Filtered here rather than in SQL so that an empty or unknown state counts as not
        // cancelled, as in Select().
        if (select->IsNull(0) || BookingStateFromText(select->Value(1).value_or(QString())) == TBookingState::Cancelled)
            continue;
        customers.insert(QByteArray(select->Text(0).trimmed().toByteArray()).toLongLong());
    }
    return customers;
}

QList<TBooking> TBookings::OfCustomer(qint64 customerId, const QDate &from)
{
    return Select(u"b."_s + Q(BookingColumn::Customer) + u" = ? AND b."_s + Q(BookingColumn::Start) + u" >= ?"_s,
                  {QString::number(customerId), DayText(from)});
}

QList<TBooking> TBookings::Overlapping(const TBooking &booking)
{
    QList<TBooking> found;
    if (!booking.start.isValid())
        return found;
    // One that began the day before may still run into this one.
    for (const TBooking &other : Range(booking.start.date().addDays(-1), booking.end().date())) {
        // A booking at 00:15 is met by one from 23:50 the day before lasting 60 minutes, which
        // ends at 00:50. The ID test keeps a stored booking from meeting itself.
        if (other.id != booking.id && other.overlaps(booking))
            found << other;
    }
    return found;
}

qint64 TBookings::Add(TBooking &booking, QList<TBooking> *overlapping)
{
    if (!booking.start.isValid())
        throw EDatabaseError(u"Objednávka nemá platný začátek; nic nebylo uloženo."_s);
    // Works on a copy, so the caller's booking is unchanged if storing fails.
    TBooking stored = booking;
    stored.state = TBookingState::Booked;
    // Cuts the seconds, as the stored text has none: 09:30:45 becomes 09:30.
    stored.start.setTime(QTime(stored.start.time().hour(), stored.start.time().minute()));
    if (stored.minutes <= 0)
        stored.minutes = 30;
    QList<TBooking> others;
    InWrite([&] {
        // Looked up inside the write transaction, so the check and the insert stand or fall
        // together.
        auto customer = m_engine.Prepare(u"SELECT "_s + Q(RegisterField::Id) + u" FROM "_s + Q(RegisterTableName)
                                         + u" WHERE "_s + Q(RegisterField::Id) + u" = ?"_s);
        customer->Bind(1, stored.customerId);
        const bool exists = customer->Step();
        customer->Run();
        if (!exists)
            throw ENotFound(u"Zákazník %1 v rejstříku není; objednávka nebyla uložena."_s.arg(stored.customerId),
                            stored.customerId);
        auto insert = m_engine.Prepare(InsertSql(BookingTable::Bookings,
                                                 {BookingColumn::Customer.toString(), BookingColumn::Start.toString(),
                                                  BookingColumn::Minutes.toString(), BookingColumn::Task.toString(),
                                                  BookingColumn::Note.toString(), BookingColumn::State.toString()})
                                       + u" RETURNING "_s + Q(BookingColumn::Id));
        insert->Bind(1, stored.customerId);
        insert->Bind(2, std::optional<QString>(BookingTimeText(stored.start)));
        insert->Bind(3, qint64(stored.minutes));
        insert->Bind(4, std::optional<QString>(stored.task));
        insert->Bind(5, std::optional<QString>(stored.note));
        insert->Bind(6, std::optional<QString>(BookingStateText(stored.state)));
        if (!insert->Step())
            throw EDatabaseError(u"Objednávka nebyla uložena."_s);
        stored.id = insert->Int64(0);
        insert->Run();
    });
    booking = stored;
    // Asked only after the commit, because reading may settle other bookings in a write
    // transaction of its own.
    if (overlapping)
        *overlapping = Overlapping(booking);
    return booking.id;
}

void TBookings::Cancel(qint64 id)
{
    const auto missing = [id] { return ENotFound(u"Objednávka %1 neexistuje."_s.arg(id), id); };
    // Tested before InWrite(), which would otherwise make the table just to find nothing in it.
    if (!m_engine.TableExists(BookingTable::Bookings.toString()))
        throw missing();
    InWrite([&] {
        // RETURNING yields a row only when the ID matched; with none, the throw rolls the
        // transaction back. The old state is not tested, so a done booking can be cancelled too.
        auto update = m_engine.Prepare(
            UpdateSql(BookingTable::Bookings, {BookingColumn::State.toString()}, Q(BookingColumn::Id) + u" = ?"_s)
            + u" RETURNING "_s + Q(BookingColumn::Id));
        update->Bind(1, std::optional<QString>(BookingStateText(TBookingState::Cancelled)));
        update->Bind(2, id);
        if (!update->Step())
            throw missing();
        update->Run();
    });
}
