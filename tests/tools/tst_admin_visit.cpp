// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin visit: a visit recorded by the card's rules on a fixed day
// (VORBANY_TODAY), or refused with nothing stored.

#include "AdminTest.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "FlueStore.h"
#include "RegisterFixture.h"
#include "TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// The tests' one fixed day: run() hands it to the tool and initTestCase() sets this process's
// clock to it. The rows depend on it, as "2026-12-17" in Good is the same day and 2026-12-18 is
// the first date refused as later than today.
const QDate Today(2026, 12, 17);

// Two customers. The first has a flue in service ("A") and one out of
// service ("B"), a report of 2 November and its correction, and a report of
// 10 December; the second has flue "C".
struct VisitFixture
{
    RegisterFixture reg;
    QHash<QString, QString> flueIds;

    // The order matters. Customers come first because the flues name them by ID, and flues come
    // before the visits that check them. The three stored visits take 2026/0001 to 2026/0003, so
    // the next one recorded is 2026/0004, the number the rows expect. Another visit stored here
    // would shift those numbers.
    VisitFixture()
    {
        reg.createRegister();
        reg.addRecords({RegisterField::Id, RegisterField::Name, RegisterField::Address},
                       {{u"1"_s, u"Nováková Šárka"_s, u"Úzká 3, Zlín"_s}, {u"2"_s, u"Dvořák Jan"_s, u"Vsetín 7"_s}});
        const auto engine = reg.other();
        TFlueRegister flues(*engine);
        for (const auto &[name, customer] : {std::pair{u"A"_s, 1}, std::pair{u"B"_s, 1}, std::pair{u"C"_s, 2}}) {
            TFlue flue;
            flue.customerId = customer;
            flue.label = u"Komín "_s + name;
            flues.AddFlue(flue);
            // The ID is read only after AddFlue, which fills it in. The tests keep it under the
            // flue's letter, so no row has to assume a number.
            flueIds.insert(name, QString::number(flue.id));
        }
        flues.PutOutOfService(flueIds[u"B"_s].toLongLong());
        const auto visit = [&](const QDate &date, const QString &replaces) {
            TVisit v;
            v.customerId = 1;
            v.date = date;
            v.replaces = replaces;
            TFlueCheck check;
            check.flueId = flueIds[u"A"_s].toLongLong();
            v.checks = {check};
            flues.StoreVisit(v);
        };
        visit(QDate(2026, 11, 2), {});
        // Same date as the visit before it, which is accepted because it names the report it
        // replaces. This leaves 2026/0001 replaced by 2026/0002, the state that the row
        // "correcting a replaced report" needs.
        visit(QDate(2026, 11, 2), u"2026/0001"_s);
        visit(QDate(2026, 12, 10), {});
    }

    // "A", "B" and "C" in the value of --flue stand for the flues' IDs.
    Outcome run(QStringList args)
    {
        if (const qsizetype at = args.indexOf(u"--flue"_s); at >= 0) {
            QStringList ids = args[at + 1].split(u',');
            for (QString &id : ids)
                id = flueIds.value(id, id);
            args[at + 1] = ids.join(u',');
        }
        return RunAdmin(reg.dir(), QStringList{u"visit"_s} + args + QStringList{reg.dataSource()},
                        {{u"VORBANY_TODAY"_s, Today.toString(Qt::ISODate)}});
    }

    // Everything a visit writes, in one line.
    QString state() const
    {
        // Four parts joined by " | ": the checks, the issued reports with their replacements, the
        // last number given out, and the customer's own report fields. The last number is included
        // so that a refused visit that used one up would show. COALESCE is needed because joining
        // text to NULL gives NULL; after the fixture the second part reads "2026/0001:2026/0002
        // 2026/0002:- 2026/0003:-". The ORDER BY clauses keep two calls comparable.
        return reg.column(u"SELECT \"Číslo zprávy\" || ':' || \"Spalinová cesta\" || ':' || \"Datum\" FROM "
                          "\"Kontroly\" ORDER BY \"ID\""_s)
                   .join(u' ')
            + u" | "_s
            + reg.column(u"SELECT \"Číslo zprávy\" || ':' || COALESCE(\"Nahrazena\", '-') FROM \"Vydané zprávy\" "
                         "ORDER BY 1"_s)
                  .join(u' ')
            + u" | "_s + reg.scalar(u"SELECT \"Poslední\" FROM \"Čísla zpráv\""_s).toString() + u" | "_s
            + reg.column(Sql(u"SELECT {ReportNumber} || ':' || {InspectionDate} FROM \"Vorbany\" WHERE \"ID\" = 1"))
                  .join(u' ');
    }
};

// The smallest set of options that is accepted. Each option is followed by its value, which With
// and Without rely on; --danger takes none, so rows append it directly.
const QStringList Good{u"--customer"_s, u"1"_s,          u"--flue"_s, u"A"_s,
                       u"--date"_s,     u"2026-12-17"_s, u"--task"_s, u"kontrola"_s};

// `args` with the value of `option` replaced, or the option added.
QStringList With(QStringList args, const QString &option, const QString &value)
{
    // With(Good, "--date", "2026-12-18") overwrites element 5, while "--corrects", absent from
    // Good, is appended as a pair.
    const qsizetype at = args.indexOf(option);
    if (at >= 0)
        args[at + 1] = value;
    else
        args << option << value;
    return args;
}

QStringList Without(QStringList args, const QString &option)
{
    // The option must be present, since its position is where the pair is removed.
    const qsizetype at = args.indexOf(option);
    args.remove(at, 2);
    return args;
}

} // namespace

// Each test builds its own VisitFixture, runs the tool against that register, and then reads the
// register back. records() goes through accepted and refused command lines from its data table;
// optionsReachTheirFields() follows one full command line into the stored check.
class TestAdminVisit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetFormatSettings({u"%m/%d/%Y"_s, u"%H:%M:%S"_s, {}, {}});
        SetClock([] { return QDateTime(Today, QTime(9, 0)); });
    }
    void cleanupTestCase() { SetClock({}); }

    // Exit code 0 is a recorded visit, 1 a command that could be read but whose content is
    // refused, and 2 a missing option or a value that is not a date or an ID.
    void records_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said"); // the last line of stdout, or a part of the one on stderr
        QTest::newRow("a visit today") << Good << 0 << u"2026/0004"_s;
        QTest::newRow("with every finding")
            << (Good
                + QStringList{u"--removed"_s, u"dehet"_s, u"--unremoved"_s, u"prasklá dvířka"_s, u"--deadline"_s,
                              u"2027-01-31"_s, u"--verdict"_s, u"Vyhovuje po odstranění nedostatků"_s, u"--recommend"_s,
                              u"vyměnit vložku"_s, u"--danger"_s})
            << 0 << u"2026/0004"_s;
        // The date is that of report 2026/0003. Without --corrects the same date is refused, as
        // the row "a second visit the same day" shows.
        QTest::newRow("a correction") << With(With(Good, u"--date"_s, u"2026-12-10"_s), u"--corrects"_s, u"2026/0003"_s)
                                      << 0 << u"2026/0004"_s;
        QTest::newRow("dated tomorrow") << With(Good, u"--date"_s, u"2026-12-18"_s) << 1
                                        << u"the date 2026-12-18 is after today"_s;
        QTest::newRow("unknown customer")
            << With(Good, u"--customer"_s, u"99"_s) << 1 << u"there is no customer with ID 99"_s;
        // Only the end of the message is expected, because the flue's ID is known only once the
        // fixture exists.
        QTest::newRow("another customer's flue")
            << With(Good, u"--flue"_s, u"C"_s) << 1 << u"is not a flue of customer ID 1"_s;
        QTest::newRow("a flue out of service") << With(Good, u"--flue"_s, u"B"_s) << 1 << u"is out of service"_s;
        QTest::newRow("a second visit the same day")
            << With(Good, u"--date"_s, u"2026-12-10"_s) << 1
            << u"customer ID 1 already has report 2026/0003 of 2026-12-10; an issued report is not changed: correct "
               "it with --corrects 2026/0003"_s;
        QTest::newRow("--unremoved without --deadline")
            << With(Good, u"--unremoved"_s, u"prasklá dvířka"_s) << 1 << u"--unremoved needs --deadline"_s;
        QTest::newRow("--deadline without --unremoved")
            << With(Good, u"--deadline"_s, u"2027-01-31"_s) << 1 << u"--deadline is the date to remove the defects"_s;
        QTest::newRow("an unknown task word")
            << With(Good, u"--task"_s, u"zametání"_s) << 1
            << u"unknown task 'zametání': it is one of \"čištění\", \"kontrola\", \"čištění a kontrola\", \"revize\""_s;
        QTest::newRow("an unknown verdict word")
            << With(Good, u"--verdict"_s, u"dobrý"_s) << 1 << u"unknown verdict 'dobrý'"_s;
        QTest::newRow("correcting a replaced report") << With(Good, u"--corrects"_s, u"2026/0001"_s) << 1
                                                      << u"report 2026/0001 was replaced by report 2026/0002"_s;
        QTest::newRow("correcting an unknown report")
            << With(Good, u"--corrects"_s, u"2026/0099"_s) << 1 << u"customer ID 1 has no report 2026/0099"_s;
        QTest::newRow("a flue twice") << With(Good, u"--flue"_s, u"A,A"_s) << 1 << u"is given twice"_s;
        QTest::newRow("no task") << Without(Good, u"--task"_s) << 2 << u"visit needs --task TASK"_s;
        QTest::newRow("not a date") << With(Good, u"--date"_s, u"17.12.2026"_s) << 2
                                    << u"--date takes a date as YYYY-MM-DD, not '17.12.2026'"_s;
        QTest::newRow("not a flue ID") << With(Good, u"--flue"_s, u"A,x"_s) << 2
                                       << u"--flue takes a whole positive ID"_s;
    }

    // Recorded: the number its last line; refused: one line saying why, and
    // the register as it was.
    void records()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        VisitFixture f;
        // Taken after the fixture is filled and before the tool runs, so any difference later
        // comes from the tool.
        const QString before = f.state();
        const Outcome outcome = f.run(args);
        QVERIFY2(outcome.exitCode == exitCode, outcome.err.constData());
        if (exitCode != 0) {
            QVERIFY2(IsOneErrorLine(outcome.err) && QString::fromUtf8(outcome.err).contains(said),
                     outcome.err.constData());
            QVERIFY(outcome.out.isEmpty());
            QCOMPARE(f.state(), before);
            return;
        }
        QVERIFY2(outcome.err.isEmpty(), outcome.err.constData());
        QCOMPARE(outcome.out.trimmed().split('\n').last(), said.toUtf8());
        const QString date = args[args.indexOf(u"--date"_s) + 1];
        QCOMPARE(f.reg.scalar(u"SELECT \"Datum\" FROM \"Kontroly\" WHERE \"Číslo zprávy\" = '"_s + said + u"'"_s),
                 QVariant(date));
        QCOMPARE(f.reg.scalar(u"SELECT COUNT(*) FROM \"Vydané zprávy\" WHERE \"Číslo zprávy\" = '"_s + said + u"'"_s),
                 QVariant(u"1"_s));
        // A correction marks the report it replaces; the customer's fields
        // show the latest visit.
        const bool correction = args.contains(u"--corrects"_s);
        // An ordinary visit must leave 2026/0003 unreplaced, so its field has to be NULL there;
        // only the correction puts the new number in it.
        QCOMPARE(f.reg.scalar(u"SELECT \"Nahrazena\" FROM \"Vydané zprávy\" WHERE \"Číslo zprávy\" = '2026/0003'"_s),
                 correction ? QVariant(said) : QVariant());
        QCOMPARE(f.reg.scalar(Sql(u"SELECT {ReportNumber} FROM \"Vorbany\" WHERE \"ID\" = 1")).toString(), said);
    }

    // Every option reaches its field: what the card would show of the visit.
    void optionsReachTheirFields()
    {
        VisitFixture f;
        // The task is given with a capital letter, the verdict in lower case and "dehet" with
        // spaces around it. The checks below expect the matching enum values and the trimmed text.
        const Outcome outcome = f.run(With(Good, u"--task"_s, u"Čištění a kontrola"_s)
                                      + QStringList{u"--removed"_s, u" dehet "_s, u"--unremoved"_s, u"prasklá dvířka"_s,
                                                    u"--deadline"_s, u"2027-01-31"_s, u"--verdict"_s, u"nevyhovuje"_s,
                                                    u"--recommend"_s, u"vyměnit vložku"_s, u"--danger"_s});
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        const auto engine = f.reg.other();
        // Read back through the register class by customer and date, not by SQL, so the stored
        // text must also convert back to its task, verdict and date.
        const std::optional<TVisit> visit = TFlueRegister(*engine).Visit(1, Today);
        QVERIFY(visit);
        QCOMPARE(visit->reportNumber, u"2026/0004"_s);
        QCOMPARE(visit->checks.size(), 1);
        const TFlueCheck &check = visit->checks[0];
        QCOMPARE(check.flueId, f.flueIds[u"A"_s].toLongLong());
        QCOMPARE(check.task, std::optional(TTask::CleaningAndCheck));
        QCOMPARE(check.fixedDefects, u"dehet"_s);
        QCOMPARE(check.openDefects, u"prasklá dvířka"_s);
        QCOMPARE(check.remedyBy, QDate(2027, 1, 31));
        QCOMPARE(check.verdict, std::optional(TVerdict::Fails));
        QCOMPARE(check.recommendation, u"vyměnit vložku"_s);
        QVERIFY(check.danger);
        QCOMPARE(visit->replaces, QString());
    }
};

QTEST_GUILESS_MAIN(TestAdminVisit)
#include "tst_admin_visit.moc"
