// SPDX-License-Identifier: GPL-3.0-or-later
#include "Round.h"

#include "DateText.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "FlueData.h"
#include "FlueRows.h"
#include "FlueRules.h"
#include "FlueStore.h"
#include "RecordSql.h"
#include "RegisterDates.h"
#include "Statement.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString DayText(const QDate &date)
{
    return date.toString(u"d.M.yyyy"_s);
}

QString Quoted(QStringView name)
{
    return QuoteIdentifier(name);
}

QString TaskDue(const QString &what, const TDueDate &due, bool feminine)
{
    if (due.never)
        return what + (feminine ? u" dosud neproběhla"_s : u" dosud neproběhlo"_s);
    return what + u" do "_s + DayText(due.date);
}

// The customer's fields the round shows, looked up by ID.
class TCustomerLookup
{
public:
    explicit TCustomerLookup(TEngine &engine)
        : m_select(engine.Prepare(u"SELECT "_s + Quoted(RegisterField::Name) + u", "_s + Quoted(RegisterField::Address)
                                  + u", "_s + Quoted(RegisterField::Contact) + u", "_s + Quoted(RegisterField::Note)
                                  + u", "_s + Quoted(RegisterField::InspectionDate) + u" FROM "_s
                                  + Quoted(RegisterTableName) + u" WHERE "_s + Quoted(RegisterField::Id) + u" = ?"_s))
    {
    }
    struct TFound
    {
        bool found = false;
        QString name, address, phone, note, inspected;
    };
    TFound Find(qint64 id)
    {
        TFound found;
        m_select->Reset();
        m_select->Bind(1, id);
        if (m_select->Step()) {
            found.found = true;
            found.name = m_select->Value(0).value_or(QString());
            found.address = m_select->Value(1).value_or(QString());
            found.phone = m_select->Value(2).value_or(QString());
            found.note = m_select->Value(3).value_or(QString());
            found.inspected = m_select->Value(4).value_or(QString());
        }
        m_select->Run();
        return found;
    }

private:
    std::unique_ptr<TStatement> m_select;
};

// What each flue in service needs by the decree on `day`; without flues,
// the register's yearly rule.
QStringList FlueTasks(TFlueRegister &flues, qint64 customerId, const QString &inspected, const QDate &day,
                      const TFormatSettings &dates, QStringList &defects)
{
    QStringList lines;
    const QList<TFlue> own = flues.Flues(customerId);
    const QList<TFlueCheck> history = own.isEmpty() ? QList<TFlueCheck>() : flues.History(customerId);
    for (const TFlue &flue : own) {
        if (!flue.inService)
            continue;
        const TFlueDue due = NextDue(flue, history, day);
        QStringList tasks;
        if (due.check.isDue())
            tasks << TaskDue(u"kontrola"_s, due.check, true);
        if (due.cleaning.isDue())
            tasks << TaskDue(u"čištění"_s, due.cleaning, false);
        const QString label = flue.label.trimmed().isEmpty() ? u"Spalinová cesta"_s : flue.label.trimmed();
        lines << label + u": "_s + (tasks.isEmpty() ? u"nic předepsáno"_s : tasks.join(u", "_s));
    }
    // The defects the latest row of each flue leaves open; a corrected
    // report gives way to its correction.
    QSet<QString> replaced;
    for (const TFlueCheck &check : history) {
        if (!check.replaces.isEmpty())
            replaced.insert(check.replaces);
    }
    QSet<qint64> seen;
    for (const TFlueCheck &check : history) { // newest first
        if (replaced.contains(check.reportNumber) || seen.contains(check.flueId))
            continue;
        seen.insert(check.flueId);
        if (check.openDefects.trimmed().isEmpty())
            continue;
        QString label;
        for (const TFlue &flue : own) {
            if (flue.id == check.flueId)
                label = flue.label.trimmed();
        }
        QString line = (label.isEmpty() ? QString() : label + u": "_s) + check.openDefects.trimmed();
        if (check.remedyBy.isValid())
            line += u" (odstranit do "_s + DayText(check.remedyBy) + u')';
        defects << line;
    }
    if (!own.isEmpty())
        return lines;
    if (inspected.trimmed().isEmpty())
        return {u"roční kontrola dosud neproběhla"_s};
    try {
        const TDateTime next = IncMonth(StrToDateTime(inspected, dates), 12);
        return {u"roční kontrola do "_s + DayText(next.date)};
    } catch (const EConvertError &) {
        return {u"roční kontrola: datum poslední „"_s + inspected + u"“ nelze přečíst"_s};
    }
}

QString TownKey(const QString &address)
{
    return TownOf(address).toCaseFolded();
}

// A pattern that every address whose town folds to `town` matches, its
// ASCII letters in either case: the town's ASCII letters and digits in
// their order, anything around and between them. SQLite's LIKE folds only
// ASCII, so the other letters, spaces and case beyond ASCII are left to the
// town rule.
QString TownPattern(const QString &town)
{
    QString pattern = u"%"_s;
    for (const QChar c : town) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            pattern += c;
        else if (!pattern.endsWith(u'%'))
            pattern += u'%';
    }
    if (!pattern.endsWith(u'%'))
        pattern += u'%';
    return pattern;
}

struct TCandidate
{
    qint64 id = 0;
    QString name, address, phone, inspected;
};

// The customers in `towns` (case-folded) not in `taken`, in the register's
// order.
QList<TCandidate> TownCustomers(TEngine &engine, const QSet<QString> &towns, const QSet<qint64> &taken)
{
    const QString addressColumn = Quoted(RegisterField::Address);
    QStringList likes;
    for (qsizetype i = 0; i < towns.size(); ++i)
        likes << addressColumn + u' ' + engine.CaseBlindLike() + u" ?"_s;
    auto select
        = engine.Prepare(u"SELECT "_s + Quoted(RegisterField::Id) + u", "_s + Quoted(RegisterField::Name) + u", "_s
                         + addressColumn + u", "_s + Quoted(RegisterField::InspectionDate) + u", "_s
                         + Quoted(RegisterField::Contact) + u" FROM "_s + Quoted(RegisterTableName) + u" WHERE "_s
                         + likes.join(u" OR "_s) + engine.TableOrder(RegisterField::Id.toString()));
    int at = 1;
    for (const QString &town : towns)
        select->Bind(at++, std::optional<QString>(TownPattern(town)));
    QList<TCandidate> candidates;
    while (select->Step()) {
        const qint64 id = select->Int64(0);
        const QString address = select->Value(2).value_or(QString());
        if (taken.contains(id) || !towns.contains(TownKey(address)))
            continue;
        candidates.append({id, select->Value(1).value_or(QString()), address, select->Value(4).value_or(QString()),
                           select->Value(3).value_or(QString())});
    }
    return candidates;
}

// The customers of `towns` due within 30 days of `from` (or past) not in
// `taken`, in the register's order.
QList<TRoundOffer> Offers(TEngine &engine, TFlueRegister &flues, const QSet<QString> &towns, const QSet<qint64> &taken,
                          const QDate &from, const TFormatSettings &dates)
{
    // Only the addresses that may hold a town are read, the engine sifting
    // them; the town rule then decides, and the decree judges only those.
    const QList<TCandidate> candidates = TownCustomers(engine, towns, taken);
    if (candidates.isEmpty())
        return {};
    QSet<qint64> withFlues;
    if (engine.TableExists(FlueTable::Flues.toString())) {
        auto walk = engine.PrepareWalk(u"SELECT DISTINCT "_s + Quoted(FlueColumn::Customer) + u" FROM "_s
                                       + Quoted(FlueTable::Flues));
        while (walk->Step())
            withFlues.insert(walk->Int64(0));
    }
    const QDate until = from.addDays(30);
    QList<TRoundOffer> found;
    for (const TCandidate &candidate : candidates) {
        TRoundOffer offer;
        offer.customerId = candidate.id;
        offer.name = candidate.name;
        offer.address = candidate.address;
        offer.phone = candidate.phone;
        const auto add = [&](TFlueRegister::TDueItem::TWhat what, const TDueDate &due, const QString &label) {
            if (!offer.due.isValid() || due.date < offer.due)
                offer.due = due.date;
            const bool feminine = what != TFlueRegister::TDueItem::TWhat::Cleaning;
            const QString task = TaskDue(DueWhatText(what), due, feminine);
            offer.what << (label.trimmed().isEmpty() ? task : label.trimmed() + u": "_s + task);
        };
        if (withFlues.contains(candidate.id)) {
            // A customer with flues on record, even none in service, is
            // judged by the decree alone.
            const QList<TFlue> own = flues.Flues(candidate.id);
            const QList<TFlueCheck> history = flues.History(candidate.id);
            for (const TFlue &flue : own) {
                if (!flue.inService)
                    continue;
                const TFlueDue next = NextDue(flue, history, from);
                if (next.check.isDue() && next.check.date <= until)
                    add(TFlueRegister::TDueItem::TWhat::Check, next.check, flue.label);
                if (next.cleaning.isDue() && next.cleaning.date <= until)
                    add(TFlueRegister::TDueItem::TWhat::Cleaning, next.cleaning, flue.label);
            }
        } else if (candidate.inspected.trimmed().isEmpty()) {
            add(TFlueRegister::TDueItem::TWhat::Inspection, {from, true}, {});
        } else {
            // A date that cannot be read is for the due list to show, not
            // for the round to offer.
            try {
                const QDate next = IncMonth(StrToDateTime(candidate.inspected, dates), 12).date;
                if (next <= until)
                    add(TFlueRegister::TDueItem::TWhat::Inspection, {next, false}, {});
            } catch (const EConvertError &) {
            }
        }
        if (!offer.what.isEmpty())
            found << offer;
    }
    return found;
}

} // namespace

QString TownOf(const QString &address)
{
    const QString flat = QString(address).replace(u'\n', u',').simplified();
    const qsizetype comma = flat.lastIndexOf(u',');
    if (comma >= 0)
        return flat.mid(comma + 1).trimmed();
    // "Valašská Bystřice 495", "Lidečko 12/3a": the number goes.
    static const QRegularExpression number(uR"(\s+\d[\w/-]*$)"_s);
    return QString(flat).remove(number).trimmed();
}

QString StopTimes(const TBooking &booking)
{
    return booking.start.toString(u"HH:mm"_s) + u'–' + booking.end().toString(u"HH:mm"_s);
}

TRound ReadRound(TEngine &engine, const QDate &from, const QDate &to, bool offers)
{
    TRound round;
    round.from = from;
    round.to = to;
    TBookings bookings(engine);
    const QList<TBooking> booked = bookings.Range(from, to);

    const TFormatSettings dates = WithDatePattern(FormatSettings(), FindRegisterDateFormat(engine).pattern);
    TFlueRegister flues(engine);
    TCustomerLookup customers(engine);
    QSet<QString> towns;
    for (const TBooking &booking : booked) {
        TRoundStop stop;
        stop.booking = booking;
        const TCustomerLookup::TFound customer = customers.Find(booking.customerId);
        stop.customerFound = customer.found;
        stop.name = customer.name;
        stop.address = customer.address;
        stop.phone = customer.phone;
        stop.note = customer.note;
        if (customer.found) {
            stop.flues
                = FlueTasks(flues, booking.customerId, customer.inspected, booking.start.date(), dates, stop.defects);
            if (booking.state != TBookingState::Cancelled && !TownKey(customer.address).isEmpty())
                towns.insert(TownKey(customer.address));
        }
        round.stops << stop;
    }
    if (!offers || towns.isEmpty())
        return round;

    // Whoever is booked from the day on is called already.
    const QSet<qint64> taken = bookings.CustomersBookedSince(from);
    // One state of the register throughout, which also spares SQLite
    // taking its lock again for each customer's flues.
    QList<TRoundOffer> found;
    engine.Begin(TEngine::TTransaction::Snapshot);
    try {
        found = Offers(engine, flues, towns, taken, from, dates);
        engine.Commit();
    } catch (...) {
        FlueRows::RollbackQuietly(engine);
        throw;
    }
    // The longest overdue first: they are called first.
    std::stable_sort(found.begin(), found.end(),
                     [](const TRoundOffer &a, const TRoundOffer &b) { return a.due < b.due; });
    round.offers = found;
    return round;
}
