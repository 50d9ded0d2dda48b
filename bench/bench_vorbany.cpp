// SPDX-License-Identifier: GPL-3.0-or-later
// Times the register's everyday operations at several register sizes.
// Registers are made once per size by vorbany-admin and kept in
// $VORBANY_BENCH_DATA (default ./bench-data) for later runs.
#include "Application.h"
#include "DateText.h"
#include "DueList.h"
#include "FieldNames.h"
#include "FlueStore.h"
#include "SqliteEngine.h"
#include "SearchWindow.h"
#include "Table.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Demo registers are written in the C locale's date format.
const TFormatSettings cSettings{u"%m/%d/%y"_s, u"%H:%M:%S"_s, u"AM"_s, u"PM"_s};

QString dataDir()
{
    const QString dir = qEnvironmentVariable("VORBANY_BENCH_DATA", u"bench-data"_s);
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// variant: "demo" as made, "due" every inspection years ago, "none" all in
// the future.
QString registerFolder(int records, const QString &variant = u"demo"_s)
{
    const QString folder = dataDir() + u"/%1-%2"_s.arg(variant).arg(records);
    const QString file = folder + u"/Vorbany.mdb"_s;
    if (QFile::exists(file))
        return folder;
    QDir().mkpath(folder);
    QProcess admin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    admin.setProcessEnvironment(env);
    admin.start(QString::fromUtf8(VORBANY_ADMIN), {u"create"_s, u"--demo"_s, QString::number(records), file});
    admin.waitForFinished(-1);
    if (variant != u"demo") {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench-setup"_s);
            db.setDatabaseName(file);
            db.open();
            QSqlQuery(db).exec(u"UPDATE Vorbany SET \"Datum kontroly:\" = '%1'"_s.arg(
                variant == u"due" ? u"01/01/2020"_s : u"01/01/2099"_s));
        }
        QSqlDatabase::removeDatabase(u"bench-setup"_s);
    }
    return folder;
}

// The program's main window over a register, as started in its folder.
struct Program
{
    TApplication app{u"/usr/bin/vorbany"_s};
    std::unique_ptr<TForm1> form;

    explicit Program(const QString &folder)
    {
        app.SetMessageSink([](const TApplication::Box &b) { qFatal("error box: %s", qPrintable(b.text)); });
        QDir::setCurrent(folder);
        form = std::make_unique<TForm1>();
        form->show();
        QCoreApplication::processEvents();
    }
};

void args(benchmark::internal::Benchmark *b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

void OpenTable(benchmark::State &state)
{
    QDir::setCurrent(registerFolder(int(state.range(0))));
    for (auto _ : state) {
        TADOConnection connection;
        TADOTable table;
        table.SetConnection(&connection);
        table.Open();
        benchmark::DoNotOptimize(table.RecordCount());
    }
}
BENCHMARK(OpenTable)->Apply(args);

// Open, walk to fill the pick lists, show the grid: the window's start-up.
void StartUp(benchmark::State &state)
{
    const QString folder = registerFolder(int(state.range(0)));
    for (auto _ : state) {
        Program p(folder);
        benchmark::DoNotOptimize(p.form->ComboBox1->count());
    }
}
BENCHMARK(StartUp)->Apply(args);

void Lookup(benchmark::State &state, int which)
{
    const int records = int(state.range(0));
    Program p(registerFolder(records));
    TADOTable *t = p.form->ADOTable1;
    t->MoveTo(which == 0 ? 0 : records - 1);
    const QString phone = which == 2 ? u"no such phone"_s : t->FieldByName(RegisterField::Contact)->AsString();
    p.form->Edit1->setText(phone);
    for (auto _ : state)
        p.form->Button2Click();
    if (t->RecNo() != (which == 0 ? 1 : records))
        state.SkipWithError("the lookup landed elsewhere");
}
void LookupFirst(benchmark::State &state)
{
    Lookup(state, 0);
}
void LookupLast(benchmark::State &state)
{
    Lookup(state, 1);
}
void LookupMiss(benchmark::State &state)
{
    Lookup(state, 2);
}
BENCHMARK(LookupFirst)->Apply(args);
BENCHMARK(LookupLast)->Apply(args);
BENCHMARK(LookupMiss)->Apply(args);

// One typed letter in the name pick list: completion plus a whole search.
void CompletionKeystroke(benchmark::State &state)
{
    Program p(registerFolder(int(state.range(0))));
    QComboBox *combo = p.form->ComboBox1;
    combo->setFocus();
    const QString last = combo->itemText(combo->count() - 1);
    QTest::keyClicks(combo, last.left(2));
    for (auto _ : state) {
        state.PauseTiming();
        QTest::keyClick(combo, Qt::Key_Backspace); // searches too, untimed
        state.ResumeTiming();
        QTest::keyClick(combo, last.at(1).toLatin1() ? last.at(1).toLatin1() : 'a');
    }
}
BENCHMARK(CompletionKeystroke)->Apply(args);

// One letter typed in the search window (Ctrl+F): the search and the list
// of matches made anew. The letter goes away again untimed.
void SearchKeystroke(benchmark::State &state, const QString &typed)
{
    Program p(registerFolder(int(state.range(0))));
    p.form->ShowSearchWindow();
    auto *window = p.form->findChild<TSearchWindow *>();
    QLineEdit *input = window->Edit1;
    QTest::keyClicks(input, typed.chopped(1));
    const char last = typed.back().toLatin1();
    for (auto _ : state) {
        QTest::keyClick(input, last);
        state.PauseTiming();
        state.counters["matches"] = double(window->Matches()->rowCount());
        QTest::keyClick(input, Qt::Key_Backspace);
        state.ResumeTiming();
    }
}
// A village: a customer in a few hundred.
void SearchVillage(benchmark::State &state)
{
    SearchKeystroke(state, u"karolinka"_s);
}
// A first letter: nearly everyone, the longest list.
void SearchFirstLetter(benchmark::State &state)
{
    SearchKeystroke(state, u"a"_s);
}
// The last digits of a phone typed without its spaces.
void SearchPhoneDigits(benchmark::State &state)
{
    SearchKeystroke(state, u"2345"_s);
}
// A second word begun after a village (a letter the village lacks): the
// village's customers are looked at one by one for it.
void SearchSecondWord(benchmark::State &state)
{
    SearchKeystroke(state, u"karolinka e"_s);
}
// The table's part of a keystroke alone: the folded copy walked.
void FindRows(benchmark::State &state)
{
    QDir::setCurrent(registerFolder(int(state.range(0))));
    TADOConnection connection;
    TADOTable table;
    table.SetConnection(&connection);
    table.Open();
    table.PrepareFind();
    const QString query = QString::fromUtf8(qgetenv("VORBANY_BENCH_QUERY"));
    for (auto _ : state)
        state.counters["matches"] = double(table.FindRows(query.isEmpty() ? u"karolinka"_s : query).size());
}
BENCHMARK(FindRows)->Apply(args);

// What the first find (or opening the search window) adds to the open.
void PrepareFind(benchmark::State &state)
{
    QDir::setCurrent(registerFolder(int(state.range(0))));
    TADOConnection connection;
    TADOTable table;
    table.SetConnection(&connection);
    for (auto _ : state) {
        state.PauseTiming();
        table.Close();
        table.Open();
        state.ResumeTiming();
        table.PrepareFind();
    }
}
BENCHMARK(PrepareFind)->Apply(args);
BENCHMARK(SearchVillage)->Apply(args);
BENCHMARK(SearchFirstLetter)->Apply(args);
BENCHMARK(SearchPhoneDigits)->Apply(args);
BENCHMARK(SearchSecondWord)->Apply(args);

void Overview(benchmark::State &state, const QString &variant)
{
    Program p(registerFolder(int(state.range(0)), variant));
    for (auto _ : state) {
        p.form->Button3Click();
        benchmark::DoNotOptimize(p.form->RichEdit1->lineCount());
    }
}
void OverviewAllDue(benchmark::State &state)
{
    Overview(state, u"due"_s);
}
void OverviewNoneDue(benchmark::State &state)
{
    Overview(state, u"none"_s);
}
BENCHMARK(OverviewAllDue)->Apply(args);
BENCHMARK(OverviewNoneDue)->Apply(args);

void AppendPost(benchmark::State &state)
{
    // A copy, so the kept register does not grow.
    const QString source = registerFolder(int(state.range(0)));
    const QString folder = dataDir() + u"/append"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QFile::copy(source + u"/Vorbany.mdb"_s, folder + u"/Vorbany.mdb"_s);
    Program p(folder);
    TADOTable *t = p.form->ADOTable1;
    for (auto _ : state) {
        t->Append();
        t->FieldByName(RegisterField::Name)->SetAsString(u"Nový zákazník"_s);
        t->FieldByName(RegisterField::InspectionDate)->SetAsDateTime(Date());
        t->Post();
    }
}
BENCHMARK(AppendPost)->Apply(args);

void GridPageScroll(benchmark::State &state)
{
    Program p(registerFolder(int(state.range(0))));
    QScrollBar *bar = p.form->DBGrid1->verticalScrollBar();
    int step = 1;
    for (auto _ : state) {
        if (bar->value() + bar->pageStep() > bar->maximum() || bar->value() - bar->pageStep() < 0)
            step = -step;
        bar->setValue(bar->value() + step * bar->pageStep());
        p.form->DBGrid1->viewport()->repaint();
    }
}
BENCHMARK(GridPageScroll)->Apply(args);

// The due list on paper, apart from the register: customers in several
// towns and streets, some with a note, written to a file.
QList<TDueCustomer> dueCustomers(int count)
{
    const QStringList towns{u"Zlín"_s, u"Vsetín"_s, u"Čeladná"_s, u"Chropyně"_s, u"Hranice"_s, u"Štramberk"_s};
    const QStringList streets{u"Hlavní"_s, u"Šumná"_s, u"Sadová"_s, u"Dolní"_s, u"Náměstí Míru"_s};
    const QStringList notes{QString(), QString(), u"Pes na zahradě"_s, u"Klíče u sousedky\r\nvolat předem"_s};
    QList<TDueCustomer> customers;
    customers.reserve(count);
    for (int i = 0; i < count; ++i) {
        TDueCustomer c;
        c.id = i + 1;
        c.name = u"Zákazník č. %1"_s.arg(count - i);
        c.address = u"%1 %2, %3"_s.arg(streets[i % streets.size()]).arg(i % 200 + 1).arg(towns[i % towns.size()]);
        c.phone = u"777 %1"_s.arg(i % 1000000, 6, 10, QChar(u'0'));
        c.email = i % 3 ? QString() : u"zakaznik%1@example.cz"_s.arg(i);
        c.note = notes[i % notes.size()];
        c.band = i % 7 ? TDueBand::Overdue : TDueBand::NeverInspected;
        c.months = DueMonths(c.band);
        c.inspected = c.months ? u"15.3.2024"_s : QString();
        customers.append(c);
    }
    return customers;
}

void DueListPdf(benchmark::State &state)
{
    const QList<TDueCustomer> customers = dueCustomers(int(state.range(0)));
    QTemporaryFile file;
    for (auto _ : state) {
        file.open();
        file.resize(0);
        WriteDueListPdf(file, customers, QDate(2026, 3, 15));
        file.close();
    }
    state.counters["bytes"] = double(file.size());
}
BENCHMARK(DueListPdf)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// The demo register with a flue for every customer and five visits each:
// a million customers have five million "Kontroly" rows.
QString flueRegisterFolder(int records)
{
    const QString folder = dataDir() + u"/flues-%1"_s.arg(records);
    const QString file = folder + u"/Vorbany.mdb"_s;
    if (QFile::exists(file))
        return folder;
    QDir().mkpath(folder);
    const QString made = folder + u"/making.mdb"_s;
    QFile::remove(made);
    QProcess admin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    admin.setProcessEnvironment(env);
    admin.start(QString::fromUtf8(VORBANY_ADMIN), {u"create"_s, u"--demo"_s, QString::number(records), made});
    admin.waitForFinished(-1);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench-flues"_s);
        db.setDatabaseName(made);
        db.open();
        QSqlQuery q(db);
        q.exec(u"BEGIN"_s);
        q.exec(u"INSERT INTO \"Spalinové cesty\" (\"Zákazník\", \"Označení\", \"V provozu\") "
               "SELECT \"ID\", 'Komín 1', 1 FROM \"Vorbany\" v WHERE NOT EXISTS "
               "(SELECT 1 FROM \"Spalinové cesty\" f WHERE f.\"Zákazník\" = v.\"ID\")"_s);
        q.exec(u"INSERT INTO \"Spotřebiče\" (\"Spalinová cesta\", \"Palivo\", \"Výkon\", \"Kondenzační\", "
               "\"Sezónní\") SELECT \"ID\", 'pevné', 18, 0, 0 FROM \"Spalinové cesty\" f WHERE NOT EXISTS "
               "(SELECT 1 FROM \"Spotřebiče\" a WHERE a.\"Spalinová cesta\" = f.\"ID\")"_s);
        // Five visits a customer, numbered in years before the demo's.
        q.exec(u"INSERT INTO \"Kontroly\" (\"Zákazník\", \"Spalinová cesta\", \"Datum\", \"Úkon\", "
               "\"Číslo zprávy\", \"Závěr\", \"Ohrožení\", \"Vydáno\") "
               "SELECT f.\"Zákazník\", f.\"ID\", date('2015-01-01', '+' || (k * 300 + f.\"ID\" % 200) || ' days'), "
               "'čištění a kontrola', printf('%d/%d', 2000 + k, f.\"ID\"), 'vyhovuje', 0, "
               "date('2015-01-01', '+' || (k * 300 + f.\"ID\" % 200) || ' days') "
               "FROM (SELECT \"ID\", MIN(\"Zákazník\") AS \"Zákazník\" FROM \"Spalinové cesty\" GROUP BY "
               "\"Zákazník\") f, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 "
               "UNION ALL SELECT 4) ks"_s);
        q.exec(u"COMMIT"_s);
    }
    QSqlDatabase::removeDatabase(u"bench-flues"_s);
    QFile::rename(made, file);
    return folder;
}

// The customer card's data: flues with appliances and every visit.
void CardLoad(benchmark::State &state)
{
    const int records = int(state.range(0));
    TSqliteEngine engine(flueRegisterFolder(records) + u"/Vorbany.mdb"_s, true, 3000);
    TFlueRegister store(engine);
    std::mt19937 random(7);
    for (auto _ : state) {
        const qint64 customer = 1 + qint64(random() % unsigned(records));
        benchmark::DoNotOptimize(store.Flues(customer).size());
        benchmark::DoNotOptimize(store.Visits(customer).size());
    }
}
BENCHMARK(CardLoad)->Apply(args);

// A visit stored through the open grid: the rows, the report number and
// the customer's fields, in one transaction.
void VisitStore(benchmark::State &state)
{
    const int records = int(state.range(0));
    // A copy, so the kept register does not grow.
    const QString folder = dataDir() + u"/visits"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QFile::copy(flueRegisterFolder(records) + u"/Vorbany.mdb"_s, folder + u"/Vorbany.mdb"_s);
    QDir::setCurrent(folder);
    TADOConnection connection;
    TADOTable table;
    table.SetConnection(&connection);
    table.Open();
    std::mt19937 random(11);
    // Days after the demo's visits, none of them after the clock's today.
    QDate day(2040, 1, 1);
    SetClock([] { return QDateTime(QDate(2100, 1, 1), QTime(12, 0)); });
    const auto restore = qScopeGuard([] { SetClock({}); });
    for (auto _ : state) {
        const qint64 customer = 1 + qint64(random() % unsigned(records));
        state.PauseTiming();
        const QList<TFlue> flues = TFlueRegister(connection).Flues(customer);
        TVisit visit;
        visit.customerId = customer;
        visit.date = day = day.addDays(1);
        for (const TFlue &flue : flues) {
            TFlueCheck check;
            check.flueId = flue.id;
            visit.checks.append(check);
        }
        state.ResumeTiming();
        TFlueRegister::StoreVisit(table, visit);
    }
}
BENCHMARK(VisitStore)->Apply(args);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    SetFormatSettings(cSettings);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
