// SPDX-License-Identifier: GPL-3.0-or-later
// Times reading the day's round from a large register: a million customers
// with 100,000 bookings, the day's stops in three towns. The register is
// made once and kept in $VORBANY_BENCH_DATA (default ./bench-data).
#include "Bookings.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "Round.h"
#include "SqliteEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// The day timed: twelve stops, four in each of three towns.
const QDate BusyDay(2027, 1, 12);

QString dataDir()
{
    const QString dir = qEnvironmentVariable("VORBANY_BENCH_DATA", u"bench-data"_s);
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

void runAdmin(const QStringList &arguments)
{
    QProcess admin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    admin.setProcessEnvironment(env);
    admin.start(QString::fromUtf8(VORBANY_ADMIN), arguments);
    admin.waitForFinished(-1);
    if (admin.exitCode() != 0)
        qFatal("vorbany-admin %s: %s", qPrintable(arguments.join(u' ')), admin.readAllStandardError().constData());
}

// The demo register of `customers` with `bookings` bookings by SQL: spread
// over eleven years around the day timed, none of them on it, and the busy
// day's twelve (one booking made by the tool first makes the table).
QString roundRegister(int customers, int bookings)
{
    const QString folder = dataDir() + u"/round-%1-%2"_s.arg(customers).arg(bookings);
    const QString file = folder + u"/Vorbany.mdb"_s;
    if (QFile::exists(file))
        return file;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString made = folder + u"/making.mdb"_s;
    runAdmin({u"create"_s, u"--demo"_s, QString::number(customers), made});
    // The first booking makes the table as the tool makes it.
    runAdmin({u"book"_s, u"--customer"_s, u"1"_s, u"--at"_s, u"2021-01-04 08:00"_s, made});
    {
        TSqliteEngine engine(made, false, 3000);
        const QString table = QuoteIdentifier(BookingTable::Bookings);
        const QString columns
            = QStringList{QuoteIdentifier(BookingColumn::Customer), QuoteIdentifier(BookingColumn::Start),
                          QuoteIdentifier(BookingColumn::Minutes), QuoteIdentifier(BookingColumn::Task),
                          QuoteIdentifier(BookingColumn::State)}
                  .join(u", "_s);
        const QString booked = BookingStateText(TBookingState::Booked);
        const QString busy = BusyDay.toString(Qt::ISODate);
        engine.Begin(TEngine::TTransaction::Write);
        // Customers, days and times scattered by multiplying, the same on
        // every run; arg() would take the SQL's own % signs.
        engine.Execute(u"INSERT INTO "_s + table + u" ("_s + columns + u")"_s
                       + u" WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "_s
                       + QString::number(bookings - 13) + u")"_s + u" SELECT c, CASE WHEN d = '"_s + busy
                       + u"' THEN date(d, '+1 day') ELSE d END"_s
                       + u" || printf(' %02d:%02d', 7 + i * 31 % 10, 30 * (i % 2)), 30, 'čištění', '"_s + booked
                       + u"' FROM (SELECT i, i * 104729 % "_s + QString::number(customers)
                       + u" + 1 AS c, date('2021-06-01', '+' || (i * 7919 % 4000) || ' days') AS d FROM n)"_s);
        const QString address = QuoteIdentifier(RegisterField::Address);
        const QString id = QuoteIdentifier(RegisterField::Id);
        const QString registerTable = QuoteIdentifier(RegisterTableName);
        const QStringList towns{u"Lidečko"_s, u"Valašská Bystřice"_s, u"Karolinka"_s};
        for (int t = 0; t < towns.size(); ++t) {
            engine.Execute(u"INSERT INTO "_s + table + u" ("_s + columns + u") SELECT "_s + id + u", '"_s + busy
                           + u"' || printf(' %02d:00', "_s + QString::number(6 + 4 * t)
                           + u" + row_number() OVER ()), 60, 'kontrola', '"_s + booked + u"' FROM (SELECT "_s + id
                           + u" FROM "_s + registerTable + u" WHERE "_s + address + u" LIKE '%, "_s + towns[t]
                           + u"' LIMIT 4)"_s);
        }
        engine.Commit();
    }
    QFile::rename(made, file);
    return file;
}

void RoundOfBusyDay(benchmark::State &state)
{
    TSqliteEngine engine(roundRegister(int(state.range(0)), int(state.range(1))), true, 3000);
    for (auto _ : state) {
        const TRound round = ReadRound(engine, BusyDay, BusyDay, true);
        benchmark::DoNotOptimize(round.offers.size());
        state.counters["stops"] = double(round.stops.size());
        state.counters["offered"] = double(round.offers.size());
    }
}
BENCHMARK(RoundOfBusyDay)->Args({1'000'000, 100'000})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
