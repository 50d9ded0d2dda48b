// SPDX-License-Identifier: GPL-3.0-or-later
// report: the written report of one visit, as the customer got it, again:
// what it said when issued, and what became of it since.

#include "AdminSupport.h"
#include "Commands.h"
#include "FileSystem.h"
#include "FlueStore.h"
#include "RegisterEngine.h"
#include "RegisterName.h"
#include "VisitReport.h"

using namespace Qt::StringLiterals;

namespace {

// The visit holding the "Kontroly" row `checkId`: its customer's rows of
// that date under the same report.
std::optional<TVisit> VisitOfCheck(TFlueRegister &flues, qint64 checkId)
{
    std::optional<TFlueCheck> row;
    flues.WalkChecks([&](const TFlueCheck &check) {
        if (check.id == checkId)
            row = check;
    });
    if (!row)
        return std::nullopt;
    for (const TVisit &visit : flues.Visits(row->customerId)) {
        for (const TFlueCheck &check : visit.checks) {
            if (check.id == checkId)
                return visit;
        }
    }
    return std::nullopt;
}

} // namespace

int WriteReport(const TArguments &args)
{
    const auto id = [&args](const QString &name) {
        return args.IsSet(name) ? std::optional(ParseId(u"--"_s + name, args.Value(name))) : std::nullopt;
    };
    const std::optional<qint64> checkId = id(u"visit"_s), customerId = id(u"customer"_s);
    if (checkId.has_value() == customerId.has_value())
        throw UsageError(u"report needs either --visit ID or --customer ID"_s);
    const QStringList operands = args.Operands(u"report"_s, {u"the PDF file OUT to write"_s, u"the REGISTER"_s});
    const QString &out = operands[0];
    const QString &path = operands[1];
    Fs::RequireNothingAt(out);

    const std::unique_ptr<TEngine> engine = OpenRegisterEngine(path, true);
    RequireRegisterTable(*engine, path);
    TVisitReport report;
    WithEngine(u"cannot read the visits of"_s, path, [&] {
        // One state of the register: the visit, its flues and the customer.
        engine->Begin(TEngine::TTransaction::Snapshot);
        TFlueRegister flues(*engine);
        const std::optional<TVisit> visit = checkId ? VisitOfCheck(flues, *checkId) : flues.LatestVisit(*customerId);
        if (!visit) {
            engine->Rollback();
            throw Failure{ExitFailure,
                          checkId
                              ? u"there is no visit row with ID %1 in "_s.arg(*checkId) + DisplayName(path)
                              : u"customer ID %1 has no visit on record in "_s.arg(*customerId) + DisplayName(path)};
        }
        report = flues.Report(*visit);
        engine->Commit();
    });
    SaveVisitReportPdf(out, report);
    return 0;
}
