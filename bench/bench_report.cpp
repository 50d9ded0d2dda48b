// SPDX-License-Identifier: GPL-3.0-or-later
// Times writing one visit's report as a PDF, by the number of flues: the
// customer card waits for it on "Uložit jako PDF…".
#include "VisitReport.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Builds one made-up report in memory and times turning it into a PDF. Visit fills in the same
// head and the same fixed texts on each call, so two reports differ only in their number of flues.
// ReportPdf builds its report before the timed loop, and main sets up Qt before the benchmarks
// run.
TVisitReport Visit(int flues)
{
    TVisitReport report;
    report.number = u"2026/0042"_s;
    report.sweep = {u"Kominictví Šťastný s.r.o."_s, u"Dlouhá 5, 760 01 Zlín"_s, u"12345678"_s, u"+420 577 123 456"_s,
                    u"ŽL č. 370100-12345"_s};
    report.clientName = u"Příliš Žluťoučký Kůň"_s;
    report.clientAddress = u"Úpěnlivá 7, 763 02 Zlín-Malenovice"_s;
    report.building = u"Ďábelská 12, 763 15 Slušovice"_s;
    report.date = QDate(2026, 12, 17);
    for (int i = 0; i < flues; ++i) {
        TReportFlue flue;
        flue.designation = u"Komín K%1 – obývací pokoj"_s.arg(i + 1);
        flue.construction = u"jednovrstvý zděný komín z plných cihel"_s;
        flue.liner = u"nerezová vložka"_s;
        flue.diameter = u"150"_s;
        flue.effectiveHeight = u"8,5"_s;
        flue.fluePipe = u"ocelový kouřovod délky 1,2 m"_s;
        flue.appliances = {{u"kotel na tuhá paliva"_s, u"Viadrus U22"_s, u"24"_s, u"pevné"_s, u"kotelna"_s}};
        flue.task = u"čištění a kontrola"_s;
        flue.defectsLeft = u"prasklá komínová hlava nad střechou"_s;
        flue.remedyDeadline = QDate(2027, 3, 31);
        // Holds for i = 0 only, so the reports of 1, 3 and 24 flues each have exactly one flue
        // marked.
        flue.danger = i == 0; // the notice as well
        flue.conclusion = TConclusion::FitAfterRemedy;
        flue.recommendations = u"příště čistit před topnou sezónou"_s;
        flue.nextCheck = QDate(2027, 12, 17);
        report.flues << flue;
    }
    return report;
}

void ReportPdf(benchmark::State &state)
{
    // range(0) is the number given to Arg below.
    const TVisitReport report = Visit(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(VisitReportPdf(report).size());
}
BENCHMARK(ReportPdf)->Arg(1)->Arg(3)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first. An unset or empty variable becomes offscreen, which needs no display; a value set by
    // the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
