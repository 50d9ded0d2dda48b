// SPDX-License-Identifier: GPL-3.0-or-later
// check: whether a register is sound, by the engine's own check and by the
// rules the program relies on when it reads the records and the tables it
// keeps beside them.

#include "AdminSupport.h"
#include "Commands.h"
#include "DateText.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "RegisterDates.h"
#include "RecordCheck.h"
#include "RegisterEngine.h"
#include "RegisterName.h"
#include "TableCheck.h"

#include <QScopeGuard>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

class Report
{
public:
    void Problem(const QString &line)
    {
        ++m_count;
        std::printf("%s\n", qUtf8Printable(ShownOnTerminal(line)));
    }
    int Count() const { return m_count; }

private:
    int m_count = 0;
};

} // namespace

int Check(const TArguments &args)
{
    const QString path = args.Operands(u"check"_s, {u"the REGISTER"_s})[0];
    const std::unique_ptr<TEngine> engine = OpenRegisterEngine(path, true);
    Report report;

    WithEngine(u"cannot check"_s, path, [&] {
        for (const QString &line : engine->IntegrityProblems())
            report.Problem(u"the file: "_s + line);
    });
    RequireRegisterTable(*engine, path);

    // One state of the register throughout: a visit stored meanwhile never
    // shows as a row naming a flue not yet read.
    WithEngine(u"cannot check"_s, path, [&] { engine->Begin(TEngine::TTransaction::Snapshot); });
    auto snapshot = qScopeGuard([&] {
        try {
            engine->Rollback();
        } catch (const Exception &) {
        }
    });

    // The register's dates, in the format it writes them in.
    TFormatSettings dates;
    WithEngine(u"cannot check"_s, path,
               [&] { dates = WithDatePattern(FormatSettings(), FindRegisterDateFormat(*engine).pattern); });
    NoteDateFormat(path, dates.ShortDateFormat);

    qint64 records = 0;
    TRecordCheck recordCheck(dates);
    const QDate today = Date().date;
    WithEngine(u"cannot check"_s, path, [&] {
        {
            const auto select = engine->PrepareWalk(SelectAllFieldsSql());
            while (select->Step()) {
                ++records;
                for (const QString &problem : recordCheck.Problems(*select))
                    report.Problem(problem);
            }
        }
        // The tables beside, knowing which customers are still there.
        TTableCheck(*engine, recordCheck.Ids(), today, [&](const QString &line) { report.Problem(line); }).Run();
        snapshot.dismiss();
        engine->Commit();
    });

    const QString name = DisplayName(path);
    const QString counted = records == 1 ? u"1 record"_s : QString::number(records) + u" records"_s;
    if (report.Count() == 0) {
        std::printf("%s is sound: %s checked.\n", qUtf8Printable(name), qUtf8Printable(counted));
        return 0;
    }
    std::printf("%s: %d %s found in %s.\n", qUtf8Printable(name), report.Count(),
                report.Count() == 1 ? "problem" : "problems", qUtf8Printable(counted));
    return ExitFailure;
}
