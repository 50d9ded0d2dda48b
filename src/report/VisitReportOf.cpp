// SPDX-License-Identifier: GPL-3.0-or-later
#include "VisitReport.h"

#include "FlueData.h"
#include "FlueRules.h"
#include "FlueStore.h"
#include "WorkingDays.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Gathers one visit, the sweep's details and the customer's flues into a single report value.
// VisitReportOf copies the visit's own data, rebuilds the check history as of the visit date, then
// makes one report flue per check, in the visit's order, joined to its stored flue by id.
// Descriptions come from the stored flue, findings from the check itself. The helpers convert
// verdicts and appliances; a missing verdict becomes Unstated, never Unfit.
TConclusion ConclusionOf(const std::optional<TVerdict> &verdict)
{
    if (!verdict)
        return TConclusion::Unstated;
    switch (*verdict) {
    case TVerdict::Passes: return TConclusion::Fit;
    case TVerdict::PassesAfterRemedy: return TConclusion::FitAfterRemedy;
    case TVerdict::Fails: return TConclusion::Unfit;
    }
    return TConclusion::Unstated;
}

// The power becomes text with a decimal comma and no padding zeros, so 24.5 gives "24,5"; zero or
// less gives an empty string instead of a printed 0.
TReportAppliance ApplianceOf(const TAppliance &appliance)
{
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    return {appliance.kind, appliance.type,
            appliance.powerKw > 0 ? czech.toString(appliance.powerKw, 'f', QLocale::FloatingPointShortest) : QString(),
            FuelText(appliance.fuel), appliance.location};
}

} // namespace

TVisitReport VisitReportOf(TFlueRegister &flues, const TVisit &visit, const QString &clientName,
                           const QString &clientAddress)
{
    TVisitReport report;
    report.number = visit.reportNumber;
    report.replaces = visit.replaces;
    const TSweep sweep = flues.Sweep();
    report.sweep = {sweep.name, sweep.address, sweep.ico, sweep.phone, sweep.licence};
    report.clientName = clientName;
    report.clientAddress = clientAddress;
    report.date = visit.date;
    report.issued = visit.issued;

    const QList<TFlue> customerFlues = flues.Flues(visit.customerId);
    // The next check as it stood after this visit: later visits do not
    // count, and this one counts even when a correction replaced it.
    QList<TFlueCheck> history = flues.History(visit.customerId);
    // Checks dated on the visit day itself stay, since only strictly later ones go.
    history.removeIf([&](const TFlueCheck &check) { return check.date > visit.date; });
    for (const TFlueCheck &check : visit.checks) {
        // Compared by id, so a check already in the history is not entered twice.
        if (std::none_of(history.cbegin(), history.cend(), [&](const TFlueCheck &c) { return c.id == check.id; }))
            history.append(check);
    }

    QStringList buildings;
    for (const TFlueCheck &check : visit.checks) {
        TReportFlue flue;
        const auto stored = std::find_if(customerFlues.cbegin(), customerFlues.cend(),
                                         [&](const TFlue &f) { return f.id == check.flueId; });
        // A check whose flue is not in the customer's list still gets its entry, with the flue's
        // number as designation and the descriptive fields left at their defaults.
        if (stored != customerFlues.cend()) {
            flue.designation = stored->label;
            flue.construction = stored->construction;
            flue.liner = stored->liner;
            flue.effectiveHeight = stored->effectiveHeight;
            flue.fluePipe = stored->fluePipe;
            flue.revisionReport = stored->revision;
            for (const TAppliance &appliance : stored->appliances)
                flue.appliances.append(ApplianceOf(appliance));
            // Reckoned from the visit date, not from today, so making the report again later does
            // not shift the reference day.
            const TDueDate next = NextDue(*stored, history, visit.date).check;
            if (next.isDue() && !next.never)
                flue.nextCheck = next.date;
            // Each trimmed address is listed once, in order of first appearance.
            if (!stored->objectAddress.trimmed().isEmpty() && !buildings.contains(stored->objectAddress.trimmed()))
                buildings << stored->objectAddress.trimmed();
        } else {
            flue.designation = u"spalinová cesta č. %1"_s.arg(check.flueId);
        }
        flue.task = check.task ? TaskText(*check.task) : QString();
        flue.defectsRemoved = check.fixedDefects;
        flue.defectsLeft = check.openDefects;
        flue.remedyDeadline = check.remedyBy;
        flue.danger = check.danger;
        flue.conclusion = ConclusionOf(check.verdict);
        flue.recommendations = check.recommendation;
        report.flues.append(flue);
    }
    report.building = buildings.isEmpty() ? clientAddress : buildings.join(u"; "_s);
    // Set whether or not a flue is marked dangerous.
    if (visit.date.isValid())
        report.noticeDeadline = DangerNoticeDeadline(visit.date);
    return report;
}
