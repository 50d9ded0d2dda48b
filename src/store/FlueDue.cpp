// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlueStore.h"

#include "Errors.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "FlueRows.h"
#include "RecordSql.h"
#include "RegisterDates.h"

#include <QHash>
#include <QSet>

#include <vector>

using namespace Qt::StringLiterals;
using namespace FlueRows;

// Goes through the visits on record and works out which checks and cleanings fall due. WalkChecks
// hands over the check rows one by one, while WalkDue first gathers flues, appliances and visits
// in memory and then walks the customers. Indices into one vector of flues tie these steps
// together, so the flues must be loaded before the rows that refer to them. A customer with flues
// is judged flue by flue through FlueIntervals and NextDue, one without by a yearly rule. Results
// leave through a callback that runs while the walk is still open, in WalkDue inside its
// transaction as well.
void TFlueRegister::WalkChecks(const std::function<void(const TFlueCheck &)> &visit)
{
    if (!m_engine.TableExists(FlueTable::Checks.toString()))
        return;
    const TColumnsRead c(m_engine, FlueTable::Checks, CheckColumns);
    auto walk = m_engine.PrepareWalk(u"SELECT "_s + c.list() + u" FROM "_s + Q(FlueTable::Checks) + u" ORDER BY "_s
                                     + Q(CheckColumn::Customer) + u", "_s + Q(CheckColumn::Date) + u", "_s
                                     + Q(CheckColumn::Id));
    while (walk->Step())
        visit(ReadCheck(c, *walk));
}

// Items follow the table order of the customers, then the ID order of their flues, a flue's check
// before its cleaning. An exception from the callback also ends the walk: it passes through the
// rollback below and on to the caller.
void TFlueRegister::WalkDue(const QDate &today, const QDate &until, const std::function<void(const TDueItem &)> &item)
{
    // One state of the register throughout: a visit stored meanwhile is
    // either wholly seen or not at all.
    m_engine.Begin(TEngine::TTransaction::Snapshot);
    try {
        // The inspection dates are free text in the register, so they are read with the date
        // pattern found for this register.
        const TFormatSettings dates
            = WithDatePattern(FormatSettings(), FindRegisterDateFormat(m_engine).pattern);
        struct TFlueState
        {
            qint64 id;
            qint64 customerId;
            QString label;
            bool inService;
            TFlueIntervals intervals;
            QList<TAppliance> appliances;
            QDate lastCleaning;
            QDate lastCheck;
        };
        std::vector<TFlueState> flues;
        // Maps a flue's ID to its index in the vector. An index stays right while the vector
        // grows, where a pointer to an element would not.
        QHash<qint64, qsizetype> flueAt;
        // A customer's flues lie at these indices, in their order.
        QHash<qint64, std::vector<qsizetype>> flueIndicesOf;

        if (m_engine.TableExists(FlueTable::Flues.toString())) {
            const TColumnsRead c(m_engine, FlueTable::Flues, FlueColumns);
            auto walk = m_engine.PrepareWalk(u"SELECT "_s + c.list() + u" FROM "_s + Q(FlueTable::Flues)
                                             + u" ORDER BY "_s + Q(FlueColumn::Id));
            while (walk->Step()) {
                const TFlue flue = ReadFlue(c, *walk);
                flueAt.insert(flue.id, qsizetype(flues.size()));
                flueIndicesOf[flue.customerId].push_back(qsizetype(flues.size()));
                flues.push_back({flue.id, flue.customerId, flue.label, flue.inService, {}, {}, {}, {}});
            }
        }
        if (!flues.empty() && m_engine.TableExists(FlueTable::Appliances.toString())) {
            const TColumnsRead c(m_engine, FlueTable::Appliances, ApplianceColumns);
            auto walk = m_engine.PrepareWalk(u"SELECT "_s + c.list() + u" FROM "_s + Q(FlueTable::Appliances));
            while (walk->Step()) {
                const TAppliance appliance = ReadAppliance(c, *walk);
                // An appliance whose flue is not on record is left out.
                if (const auto at = flueAt.constFind(appliance.flueId); at != flueAt.cend())
                    flues[size_t(*at)].appliances.append(appliance);
            }
        }
        // The intervals can be worked out only now that all appliances are attached. FlueIntervals
        // takes a whole TFlue, so one is made up with just the service state and the appliances;
        // the list is not needed afterwards.
        for (TFlueState &state : flues) {
            TFlue flue;
            flue.inService = state.inService;
            flue.appliances = std::move(state.appliances);
            state.intervals = FlueIntervals(flue);
            state.appliances = {};
        }
        // The days of each customer's visits: a customer's inspection date
        // that is one of them does not date a flue the visit left out.
        QHash<qint64, QSet<QDate>> visitDays;
        if (!flues.empty() && m_engine.TableExists(FlueTable::Checks.toString())) {
            // Fetched before the walk because the rows come in no set order: a report may turn up
            // before the one that corrects it.
            const QHash<QString, QString> replaced = Replacements(m_engine);
            const TColumnsRead few(m_engine, FlueTable::Checks,
                                   {{CheckColumn::Flue, TColumnSpec::Integer},
                                    {CheckColumn::Date, TColumnSpec::Text},
                                    {CheckColumn::Task, TColumnSpec::Text},
                                    {CheckColumn::ReportNumber, TColumnSpec::Text}});
            auto walk = m_engine.PrepareWalk(u"SELECT "_s + few.list() + u" FROM "_s + Q(FlueTable::Checks));
            while (walk->Step()) {
                const auto at = flueAt.constFind(few.integer(*walk, CheckColumn::Flue, 0));
                if (at == flueAt.cend())
                    continue;
                // The day is noted before the tests below, so a visit whose report was replaced,
                // or whose task is unknown, still counts as a day on which the customer was
                // visited.
                if (const QDate day = few.date(*walk, CheckColumn::Date); day.isValid())
                    visitDays[flues[size_t(*at)].customerId].insert(day);
                // A corrected report no longer counts as work done; the rows of the report that
                // replaced it do.
                if (!replaced.isEmpty() && replaced.contains(few.text(*walk, CheckColumn::ReportNumber)))
                    continue;
                const std::optional<TTask> task = TaskFromText(few.text(*walk, CheckColumn::Task));
                const QDate date = few.date(*walk, CheckColumn::Date);
                if (!task || !date.isValid())
                    continue;
                TFlueState &state = flues[size_t(*at)];
                // With no order in the rows, the latest date has to be kept by comparing. A
                // combined task moves both dates: "čištění a kontrola" on 2023-09-10 and
                // "kontrola" on 2024-03-01 leave the last cleaning at 2023-09-10 and the last
                // check at 2024-03-01.
                if (TaskCleans(*task) && (!state.lastCleaning.isValid() || date > state.lastCleaning))
                    state.lastCleaning = date;
                if (TaskChecks(*task) && (!state.lastCheck.isValid() || date > state.lastCheck))
                    state.lastCheck = date;
            }
        }

        const QString id = Q(RegisterField::Id);
        auto customers = m_engine.PrepareWalk(u"SELECT "_s + id + u", "_s + Q(RegisterField::Name) + u", "_s
                                              + Q(RegisterField::InspectionDate) + u" FROM "_s + Q(RegisterTableName)
                                              + m_engine.TableOrder(RegisterField::Id.toString()));
        while (customers->Step()) {
            TDueItem due;
            due.customerId = customers->Int64(0);
            const auto own = flueIndicesOf.constFind(due.customerId);
            if (own != flueIndicesOf.cend()) {
                due.customerName = customers->Value(1).value_or(QString());
                // An unreadable date becomes an invalid one here and is not reported, unlike in
                // the yearly rule below.
                QDate inspected = ReadInspected(customers->Value(2).value_or(QString()), dates);
                // The set holds valid days alone, so an invalid date is not found in it and stays
                // as it is.
                if (visitDays.value(due.customerId).contains(inspected))
                    inspected = {};
                for (qsizetype at : *own) {
                    const TFlueState &state = flues[size_t(at)];
                    if (!state.inService)
                        continue;
                    due.flueId = state.id;
                    due.flueLabel = state.label;
                    const TFlueDue next = NextDue(state.intervals, state.lastCleaning, state.lastCheck, today, inspected);
                    // A date equal to `until` is still included. The same `due` object serves both
                    // calls and the next flue, so a callback that wants to keep an item must copy
                    // it.
                    if (next.check.isDue() && next.check.date <= until) {
                        due.what = TDueItem::TWhat::Check;
                        due.due = next.check;
                        item(due);
                    }
                    if (next.cleaning.isDue() && next.cleaning.date <= until) {
                        due.what = TDueItem::TWhat::Cleaning;
                        due.due = next.cleaning;
                        item(due);
                    }
                }
                // A customer with flues does not fall through to the yearly rule, even when all
                // the flues are out of service and nothing was handed over.
                continue;
            }
            // Without a flue on record, the register's yearly rule.
            due.what = TDueItem::TWhat::Inspection;
            // No inspection date at all: a customer never inspected, due now.
            if (customers->Value(2).value_or(QString()).trimmed().isEmpty()) {
                due.due = {today, true};
                item(due);
                continue;
            }
            try {
                const TDateTime inspected = StrToDateTime(customers->Value(2).value_or(QString()), dates);
                // An inspection on 2024-05-14 is next due on 2025-05-14, and is handed over when
                // `until` is that day or later.
                const TDateTime next = IncMonth(inspected, 12);
                if (next.date > until)
                    continue;
                due.due = {next.date, false};
            } catch (const EConvertError &e) {
                // A date that cannot be read becomes an item carrying the message, whatever
                // `until` is, so one bad entry does not stop the walk.
                due.error = e.Message();
            }
            due.customerName = customers->Value(1).value_or(QString());
            item(due);
        }
        m_engine.Commit();
    } catch (...) {
        // The quiet form keeps a failing rollback from taking the place of the exception that is
        // rethrown next.
        RollbackQuietly(m_engine);
        throw;
    }
}

QString DueWhatText(TFlueRegister::TDueItem::TWhat what)
{
    switch (what) {
    case TFlueRegister::TDueItem::TWhat::Cleaning: return u"čištění"_s;
    case TFlueRegister::TDueItem::TWhat::Check: return u"kontrola"_s;
    // Shares its word with a flue's check, so the text alone does not tell the two apart.
    case TFlueRegister::TDueItem::TWhat::Inspection: return u"kontrola"_s;
    }
    return {};
}
