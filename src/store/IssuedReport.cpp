// SPDX-License-Identifier: GPL-3.0-or-later
#include "IssuedReport.h"

#include "Errors.h"
#include "FlueData.h"
#include "FlueRules.h"
#include "FlueStore.h"
#include "WorkingDays.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

// Builds the content of a visit's written report from the register, and turns that content into
// JSON and back. On the way in, a visit's checks are matched with the customer's flues, giving
// texts and dates that no longer depend on the register. On the way out, the writer and the reader
// share their key names, the date form and the conclusion's wording, so a change to one side needs
// the same change on the other. The reader refuses content of another version as a whole, but
// takes a missing field as empty. Nothing is kept between calls.
QString ConclusionText(TConclusion conclusion)
{
    switch (conclusion) {
    // These words are stored as well as printed: ConclusionKey writes them into the kept JSON and
    // ConclusionFromKey looks for exactly them. If the wording changes, reports kept with the old
    // words read back as Unstated.
    case TConclusion::Fit: return u"vyhovuje"_s;
    case TConclusion::FitAfterRemedy: return u"vyhovuje po odstranění nedostatků"_s;
    case TConclusion::Unfit: return u"nevyhovuje"_s;
    case TConclusion::Unstated: break;
    }
    return u"neuveden"_s;
}

namespace {

// A check without a verdict and a value outside the enumeration both end as Unstated, so the
// report never claims a result that was not recorded.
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

TReportAppliance ApplianceOf(const TAppliance &appliance)
{
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    // The fields are filled by position and all are strings, so a swapped pair would still
    // compile. A power of zero or less becomes an empty text; otherwise the shortest exact form
    // with a decimal comma is used, so 24.5 gives "24,5" and 24.0 gives "24".
    return {appliance.kind, appliance.type,
            appliance.powerKw > 0 ? czech.toString(appliance.powerKw, 'f', QLocale::FloatingPointShortest) : QString(),
            FuelText(appliance.fuel), appliance.location};
}

} // namespace

// Leaves the place, the authority, each flue's diameter and the report's own nextCheck at their
// defaults; only the flues get a next check here.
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
    // Only strictly later checks go: for a visit on 10 May, one of 11 May is dropped and another
    // of 10 May stays.
    history.removeIf([&](const TFlueCheck &check) { return check.date > visit.date; });
    for (const TFlueCheck &check : visit.checks) {
        // Compared by id, so a check the history already holds is not counted twice. This has to
        // follow the date filter, which could otherwise remove the visit's own checks again.
        if (std::none_of(history.cbegin(), history.cend(), [&](const TFlueCheck &c) { return c.id == check.id; }))
            history.append(check);
    }

    QStringList buildings;
    for (const TFlueCheck &check : visit.checks) {
        TReportFlue flue;
        const auto stored = std::find_if(customerFlues.cbegin(), customerFlues.cend(),
                                         [&](const TFlue &f) { return f.id == check.flueId; });
        // A flue no longer among the customer's is still reported, by its number and with all that
        // the check itself recorded; its construction, appliances and next check stay empty.
        if (stored != customerFlues.cend()) {
            flue.designation = stored->label;
            flue.construction = stored->construction;
            flue.liner = stored->liner;
            flue.effectiveHeight = stored->effectiveHeight;
            flue.fluePipe = stored->fluePipe;
            flue.revisionReport = stored->revision;
            for (const TAppliance &appliance : stored->appliances)
                flue.appliances.append(ApplianceOf(appliance));
            const TDueDate next = NextDue(*stored, history, visit.date).check;
            // Otherwise the date stays null, which the report takes as unknown.
            if (next.isDue() && !next.never)
                flue.nextCheck = next.date;
            // Addresses are compared trimmed, so "Dlouhá 1 " and "Dlouhá 1" count as one building;
            // different ones are listed in the order of the visit's checks.
            if (!stored->objectAddress.trimmed().isEmpty() && !buildings.contains(stored->objectAddress.trimmed()))
                buildings << stored->objectAddress.trimmed();
        } else {
            flue.designation = u"spalinová cesta č. %1"_s.arg(check.flueId);
        }
        // From here on the values come from the check, not from the register's flue, so they are
        // filled in for both branches.
        flue.task = check.task ? TaskText(*check.task) : QString();
        flue.defectsRemoved = check.fixedDefects;
        flue.defectsLeft = check.openDefects;
        flue.remedyDeadline = check.remedyBy;
        flue.danger = check.danger;
        flue.conclusion = ConclusionOf(check.verdict);
        flue.recommendations = check.recommendation;
        report.flues.append(flue);
    }
    // The client's address is used only when none of the flues found has an address of its own.
    report.building = buildings.isEmpty() ? clientAddress : buildings.join(u"; "_s);
    // Set whether or not any flue is marked as a danger; without a valid visit date it stays null.
    if (visit.date.isValid())
        report.noticeDeadline = DangerNoticeDeadline(visit.date);
    return report;
}

namespace {

// The form of the kept content; a later one that this program cannot read
// whole is refused rather than printed in part.
constexpr int ContentVersion = 1;

QString Day(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// A missing value, one that is not a string, and the empty text Day writes for a null date all
// give a null date.
QDate DayOf(const QJsonValue &value)
{
    return QDate::fromString(value.toString(), Qt::ISODate);
}

// The conclusion by its words, as the paper shows it; none for unstated.
QString ConclusionKey(TConclusion conclusion)
{
    return conclusion == TConclusion::Unstated ? QString() : ConclusionText(conclusion);
}

TConclusion ConclusionFromKey(const QString &key)
{
    // A new conclusion has to be added to this list too, or it would be written but read back as
    // Unstated. The whole text must match, so "vyhovuje" is not mistaken for the longer phrase
    // that begins with it.
    for (const TConclusion c : {TConclusion::Fit, TConclusion::FitAfterRemedy, TConclusion::Unfit}) {
        if (key == ConclusionText(c))
            return c;
    }
    return TConclusion::Unstated;
}

} // namespace

// A field added to the report's structures is kept only if it is added here and in
// ReportContentFromJson under the same key; the compiler does not notice one left out.
QByteArray ReportContentJson(const TVisitReport &report)
{
    QJsonArray flues;
    for (const TReportFlue &flue : report.flues) {
        QJsonArray appliances;
        for (const TReportAppliance &a : flue.appliances) {
            appliances.append(QJsonObject{{u"kind"_s, a.kind},
                                          {u"type"_s, a.type},
                                          {u"power"_s, a.power},
                                          {u"fuel"_s, a.fuel},
                                          {u"place"_s, a.place}});
        }
        flues.append(QJsonObject{
            {u"designation"_s, flue.designation},
            {u"construction"_s, flue.construction},
            {u"liner"_s, flue.liner},
            {u"diameter"_s, flue.diameter},
            {u"effectiveHeight"_s, flue.effectiveHeight},
            {u"fluePipe"_s, flue.fluePipe},
            {u"revisionReport"_s, flue.revisionReport},
            {u"appliances"_s, appliances},
            {u"task"_s, flue.task},
            {u"defectsRemoved"_s, flue.defectsRemoved},
            {u"defectsLeft"_s, flue.defectsLeft},
            {u"remedyDeadline"_s, Day(flue.remedyDeadline)},
            {u"danger"_s, flue.danger},
            {u"conclusion"_s, ConclusionKey(flue.conclusion)},
            {u"recommendations"_s, flue.recommendations},
            {u"nextCheck"_s, Day(flue.nextCheck)},
        });
    }
    const QJsonObject sweep{
        {u"name"_s, report.sweep.name},   {u"address"_s, report.sweep.address}, {u"ico"_s, report.sweep.ico},
        {u"phone"_s, report.sweep.phone}, {u"licence"_s, report.sweep.licence},
    };
    const QJsonObject content{
        {u"version"_s, ContentVersion},
        {u"number"_s, report.number},
        {u"replaces"_s, report.replaces},
        {u"sweep"_s, sweep},
        {u"clientName"_s, report.clientName},
        {u"clientAddress"_s, report.clientAddress},
        {u"building"_s, report.building},
        {u"date"_s, Day(report.date)},
        {u"issued"_s, Day(report.issued)},
        {u"place"_s, report.place},
        {u"flues"_s, flues},
        {u"nextCheck"_s, Day(report.nextCheck)},
        {u"authority"_s, report.authority},
        {u"noticeDeadline"_s, Day(report.noticeDeadline)},
    };
    return QJsonDocument(content).toJson(QJsonDocument::Compact);
}

TVisitReport ReportContentFromJson(const QByteArray &json, const QString &number)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A missing or non-numeric version reads as 0 and is refused like any other that is not
    // ContentVersion. Empty input already fails as a parse error.
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || document.object().value(u"version"_s).toInt() != ContentVersion) {
        // The number comes from the caller because the content, which holds its own, could not be
        // read.
        throw EDatabaseError(
            u"Obsah vydané zprávy %1 v tabulce „Vydané zprávy“ nelze přečíst; zprávu nelze vytisknout."_s.arg(number));
    }
    // Past this point nothing is refused: a missing or mistyped value becomes an empty text,
    // false, a null date or an empty list.
    const QJsonObject content = document.object();
    TVisitReport report;
    report.number = content.value(u"number"_s).toString();
    report.replaces = content.value(u"replaces"_s).toString();
    const QJsonObject sweep = content.value(u"sweep"_s).toObject();
    report.sweep
        = {sweep.value(u"name"_s).toString(), sweep.value(u"address"_s).toString(), sweep.value(u"ico"_s).toString(),
           sweep.value(u"phone"_s).toString(), sweep.value(u"licence"_s).toString()};
    report.clientName = content.value(u"clientName"_s).toString();
    report.clientAddress = content.value(u"clientAddress"_s).toString();
    report.building = content.value(u"building"_s).toString();
    report.date = DayOf(content.value(u"date"_s));
    report.issued = DayOf(content.value(u"issued"_s));
    report.place = content.value(u"place"_s).toString();
    // An item that is not an object still gives a flue, with empty fields, so the count of flues
    // matches the stored array.
    for (const QJsonValue &item : content.value(u"flues"_s).toArray()) {
        const QJsonObject f = item.toObject();
        TReportFlue flue;
        flue.designation = f.value(u"designation"_s).toString();
        flue.construction = f.value(u"construction"_s).toString();
        flue.liner = f.value(u"liner"_s).toString();
        flue.diameter = f.value(u"diameter"_s).toString();
        flue.effectiveHeight = f.value(u"effectiveHeight"_s).toString();
        flue.fluePipe = f.value(u"fluePipe"_s).toString();
        flue.revisionReport = f.value(u"revisionReport"_s).toString();
        for (const QJsonValue &appliance : f.value(u"appliances"_s).toArray()) {
            const QJsonObject a = appliance.toObject();
            // Filled by position, in the order TReportAppliance declares its members: kind, type,
            // power, fuel, place.
            flue.appliances.append({a.value(u"kind"_s).toString(), a.value(u"type"_s).toString(),
                                    a.value(u"power"_s).toString(), a.value(u"fuel"_s).toString(),
                                    a.value(u"place"_s).toString()});
        }
        flue.task = f.value(u"task"_s).toString();
        flue.defectsRemoved = f.value(u"defectsRemoved"_s).toString();
        flue.defectsLeft = f.value(u"defectsLeft"_s).toString();
        flue.remedyDeadline = DayOf(f.value(u"remedyDeadline"_s));
        flue.danger = f.value(u"danger"_s).toBool();
        flue.conclusion = ConclusionFromKey(f.value(u"conclusion"_s).toString());
        flue.recommendations = f.value(u"recommendations"_s).toString();
        flue.nextCheck = DayOf(f.value(u"nextCheck"_s));
        report.flues.append(flue);
    }
    report.nextCheck = DayOf(content.value(u"nextCheck"_s));
    report.authority = content.value(u"authority"_s).toString();
    report.noticeDeadline = DayOf(content.value(u"noticeDeadline"_s));
    // The fields replacedBy and fromTodaysData are still at their defaults here, since the content
    // does not hold them.
    return report;
}
