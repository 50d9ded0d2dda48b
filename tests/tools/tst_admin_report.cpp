// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin report: a stored visit's written report, read back with
// pdftotext.

#include "AdminTest.h"
#include "DateText.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "FlueStore.h"
#include "RegisterFixture.h"
#include "TestSupport.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// In reading order, column by column, line breaks as spaces.
QString Flat(const QString &path)
{
    QProcess pdftotext;
    // The dash sends the text to standard output, so no text file is left beside the PDF.
    pdftotext.start(u"pdftotext"_s, {path, u"-"_s});
    // A program that does not start, runs past 60 seconds or exits with an error gives an empty
    // string. Callers therefore have to look for some text that must be there before they rely on
    // a text being absent.
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    // Wrapped lines, page breaks and column gaps all become one space, so an expected phrase
    // matches wherever the PDF happens to break it.
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
}

// Two customers; the first has two flues, a visit in March to one of them,
// one in December to both (the second endangering), and a correction of
// the December report.
struct VisitsFixture
{
    RegisterFixture reg;
    // IDs of single check rows, not of visits or reports: this is what --visit takes. Both are set
    // by the constructor once the visits are stored.
    qint64 marchRow = 0, decemberRow = 0;

    VisitsFixture()
    {
        reg.createRegister();
        reg.addRecords(
            {RegisterField::Id, RegisterField::Name, RegisterField::Address},
            {{u"1"_s, u"Nováková Šárka"_s, u"Úzká 3, 760 01 Zlín"_s}, {u"2"_s, u"Dvořák Jan"_s, u"Vsetín 7"_s}});
        const auto engine = reg.other();
        TFlueRegister flues(*engine);
        // The sweep is saved before the first visit, because a report keeps the sweep's details as
        // they stand when the visit is stored.
        flues.SaveSweep({u"Kominictví Štěpán Říha"_s, u"Lipová 9, 763 02 Zlín"_s, u"27074358"_s, u"603 111 222"_s,
                         u"inf"_s, u"ŽL 370100-9999"_s});
        TFlue chimney;
        chimney.customerId = 1;
        chimney.label = u"Komín 1 – kuchyň"_s;
        chimney.objectAddress = u"Chata Žďárky 14, Hošťálková"_s;
        chimney.construction = u"zděný z plných cihel"_s;
        chimney.liner = u"nerezová vložka 150 mm"_s;
        // The height is free text and is printed as typed with the unit added, "7,5 m". The power
        // below is a number, and 8.5 comes out as "8,5 kW" only through the Czech format.
        chimney.effectiveHeight = u"7,5"_s;
        chimney.fluePipe = u"ocelový"_s;
        chimney.revision = u"R-55/2020"_s;
        TAppliance stove;
        stove.kind = u"kamna"_s;
        stove.type = u"Haas+Sohn"_s;
        stove.fuel = TFuel::Solid;
        stove.powerKw = 8.5;
        stove.location = u"kuchyň"_s;
        chimney.appliances = {stove};
        // The checks below take their flue from chimney.id, which has its value only after this
        // call; the same goes for gas.id.
        flues.AddFlue(chimney);
        TFlue gas;
        gas.customerId = 1;
        gas.label = u"Kouřovod 2 – koupelna"_s;
        // Both flues stand in the same building, so the December report has one object address for
        // the two of them.
        gas.objectAddress = chimney.objectAddress;
        TAppliance heater;
        heater.kind = u"průtokový ohřívač"_s;
        heater.fuel = TFuel::Gas;
        heater.powerKw = 19;
        heater.location = u"koupelna"_s;
        gas.appliances = {heater};
        flues.AddFlue(gas);

        TVisit march;
        march.customerId = 1;
        march.date = QDate(2026, 3, 10);
        TFlueCheck first;
        first.flueId = chimney.id;
        first.recommendation = u"březnové doporučení"_s;
        // The list holds a copy of the check. StoreVisit puts the row ID into that copy, and
        // `first` stays without one, so it can serve as the pattern for the December check.
        march.checks = {first};
        flues.StoreVisit(march);
        marchRow = march.checks[0].id;

        TVisit december;
        december.customerId = 1;
        december.date = QDate(2026, 12, 17);
        TFlueCheck again = first;
        again.recommendation = u"prosincové doporučení"_s;
        TFlueCheck danger;
        // An open defect, the danger flag and a failing verdict together: the report must then
        // carry the notice of immediate danger and the conclusion "nevyhovuje", which the March
        // report must not.
        danger.flueId = gas.id;
        danger.task = TTask::Check;
        danger.openDefects = u"únik spalin do koupelny"_s;
        danger.danger = true;
        danger.verdict = TVerdict::Fails;
        december.checks = {again, danger};
        flues.StoreVisit(december);
        // The row of the gas flue, second in the visit, so that printing by it shows that one row
        // brings the whole report. It is read before the correction is stored and so belongs to
        // report 2026/0002, not to 2026/0003.
        decemberRow = december.checks[1].id;

        // The same visit goes in again with the same date, naming the number that the first
        // StoreVisit gave it. This makes report 2026/0003, which replaces 2026/0002 and differs
        // from it in the chimney's recommendation.
        december.replaces = december.reportNumber;
        december.checks[0].recommendation = u"opravené doporučení"_s;
        flues.StoreVisit(december);
    }

    // The tool works in the register's directory, so the plain file names in the arguments are
    // found and written there.
    Outcome run(const QStringList &args) { return RunAdmin(reg.dir(), QStringList{u"report"_s} + args); }

    // The flues, the sweep and the customer as they become after the
    // reports were issued.
    void changeEverything()
    {
        const auto engine = reg.other();
        TFlueRegister flues(*engine);
        // The first flue is the chimney. The gas flue stays as it was, so today's data is a mix of
        // changed and unchanged flues.
        QList<TFlue> own = flues.Flues(1);
        own[0].label = u"Komín 1 – přestavěný"_s;
        own[0].objectAddress = u"Nová 1, Zlín"_s;
        own[0].liner = u"keramická vložka 200 mm"_s;
        own[0].appliances[0].type = u"Romotop"_s;
        own[0].appliances[0].powerKw = 12;
        flues.ChangeFlue(own[0]);
        flues.SaveSweep({u"Kominictví Nástupce"_s, u"Jiná 2, Vsetín"_s, u"25596641"_s, {}, {}, u"ŽL 1"_s});
        // The customer is changed by SQL straight in the register's table, past the classes that
        // store flues and visits.
        reg.exec({Sql(u"UPDATE \"Vorbany\" SET {Name} = 'Nováková-Dvořáková Šárka', {Address} = 'Zlín 99' "
                      "WHERE \"ID\" = 1")});
    }

    // The report's text as `report` writes it now.
    QString report(const QStringList &args)
    {
        // The command refuses to write over an existing PDF, and a test may print twice in one
        // fixture. On the first call there is nothing to remove, so the result is not looked at.
        QFile::remove(QDir(reg.dir()).filePath(u"zpráva.pdf"_s));
        const Outcome outcome = run(args + QStringList{u"zpráva.pdf"_s, reg.dataSource()});
        // The error text takes the place of the report, so a failed comparison shows what the tool
        // said. A caller comparing two results must first make sure that one of them is a report,
        // as two equal errors would match.
        if (outcome.exitCode != 0)
            return QString::fromUtf8(outcome.err);
        return Flat(QDir(reg.dir()).filePath(u"zpráva.pdf"_s));
    }
};

} // namespace

// Each test function run builds its own VisitsFixture, so a case may drop tables or delete the
// customer without touching the next one. The formats and the clock are the only things set for
// the whole run.
class TestAdminReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetFormatSettings(czechSettings());
        // The day after the December visit, so no stored visit lies in the future.
        SetClock([] { return QDateTime(QDate(2026, 12, 18), QTime(9, 0)); });
    }
    void cleanupTestCase() { SetClock({}); }

    void writesTheVisit_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("row"); // "march", "december" or a customer's ID
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // The chimney is checked in all three reports, so its data, the parties and the titles of
        // the two copies must be in each of them.
        const QStringList every{u"Zpráva o provedení čištění a kontroly spalinové cesty"_s,
                                u"Kominictví Štěpán Říha"_s,
                                u"IČO: 27074358"_s,
                                u"Oprávnění: ŽL 370100-9999"_s,
                                u"Nováková Šárka"_s,
                                u"Úzká 3, 760 01 Zlín"_s,
                                u"Objekt (adresa stavby): Chata Žďárky 14, Hošťálková"_s,
                                u"Spalinová cesta 1: Komín 1 – kuchyň"_s,
                                u"Vložka: nerezová vložka 150 mm"_s,
                                u"Účinná výška: 7,5 m"_s,
                                u"Revizní zpráva spalinové cesty: R-55/2020"_s,
                                u"Spotřebič 1: kamna, typ Haas+Sohn, výkon 8,5 kW, palivo: pevné, umístění: kuchyň"_s,
                                u"Výtisk pro zákazníka"_s,
                                u"Výtisk pro kominíka"_s};
        // This visit had one flue and no danger, so neither the second flue nor the notice may
        // appear. The next check is one year on: 10 March 2026 gives 10 March 2027.
        QTest::newRow("a March row") << u"--visit"_s << u"march"_s
                                     << every
                + QStringList{u"Číslo zprávy: 2026/0001"_s, u"Datum provedení: 10. 3. 2026"_s, u"březnové doporučení"_s,
                              // A solid-fuel flue: checked yearly.
                              u"Příští kontrola nejpozději do: 10. 3. 2027"_s}
                                     << QStringList{u"Kouřovod 2"_s, u"Oznámení"_s, u"prosincové"_s};
        // Asked for by its row, a replaced report is still printed with its own wording; it gains
        // the number of its successor but none of the corrected text.
        QTest::newRow("the December row") << u"--visit"_s << u"december"_s
                                          << every
                + QStringList{u"Číslo zprávy: 2026/0002"_s, u"Spalinová cesta 2: Kouřovod 2 – koupelna"_s,
                              u"prosincové doporučení"_s, u"Nahrazena zprávou č. 2026/0003."_s}
                                          << QStringList{u"březnové"_s, u"opravené"_s};
        // Reports 2026/0002 and 2026/0003 have the same date, so the later number must win. The
        // deadline is the tenth working day after Thursday 17 December: 18, 21, 22, 23, 28, 29, 30
        // and 31 December, then 4 and 5 January.
        QTest::newRow("the customer's latest") << u"--customer"_s << u"1"_s
                                               << every
                + QStringList{u"Číslo zprávy: 2026/0003"_s, u"Opravuje zprávu č. 2026/0002"_s,
                              u"Datum provedení: 17. 12. 2026"_s, u"opravené doporučení"_s,
                              u"Nedostatky neodstraněné: únik spalin do koupelny"_s, u"Závěr: nevyhovuje"_s,
                              u"Oznámení o nedostatcích bezprostředně ohrožujících zdraví, život nebo majetek"_s,
                              // 24 to 26 December and 1 January are holidays.
                              u"nejpozději do 5. 1. 2027"_s}
                                               << QStringList{u"březnové"_s, u"prosincové"_s};
    }

    void writesTheVisit()
    {
        QFETCH(QString, option);
        QFETCH(QString, row);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        VisitsFixture f;
        // The data rows are made before any fixture exists, so they name a visit by a word, and
        // the row ID is put in here. Any other word is already the customer's ID.
        const QString id = row == u"march"_s ? QString::number(f.marchRow)
            : row == u"december"_s           ? QString::number(f.decemberRow)
                                             : row;
        const Outcome outcome = f.run({option, id, u"zpráva.pdf"_s, f.reg.dataSource()});
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        // Success must also be silent: a warning beside a good exit code fails the case.
        QVERIFY(outcome.err.isEmpty());
        const QString text = Flat(QDir(f.reg.dir()).filePath(u"zpráva.pdf"_s));
        // This loop comes first on purpose: a PDF that could not be read gives an empty text and
        // fails here, before the absent texts could pass on it.
        for (const QString &item : present)
            QVERIFY2(text.contains(item), qPrintable(item + u"\n"_s + text));
        for (const QString &item : absent)
            QVERIFY2(!text.contains(item), qPrintable(item));
    }

    // An issued report printed again is the one handed over, word for word,
    // whatever became of the flue, the sweep and the customer since.
    void reprintIsWhatWasIssued_data()
    {
        QTest::addColumn<QString>("row"); // "march", "december" or a customer's ID
        QTest::newRow("a March row") << u"march"_s;
        QTest::newRow("a replaced report") << u"december"_s;
        QTest::newRow("the customer's latest") << u"1"_s;
    }
    void reprintIsWhatWasIssued()
    {
        QFETCH(QString, row);
        VisitsFixture f;
        const QStringList args = row == u"march"_s ? QStringList{u"--visit"_s, QString::number(f.marchRow)}
            : row == u"december"_s                 ? QStringList{u"--visit"_s, QString::number(f.decemberRow)}
                                                   : QStringList{u"--customer"_s, row};
        // The first print is the yardstick. The correction is already stored by then, so for the
        // replaced report the note about its successor is in both prints.
        const QString issued = f.report(args);
        // Makes sure that a report came back and not an error text, which would otherwise equal
        // itself below.
        QVERIFY2(issued.contains(u"Výtisk pro zákazníka"_s), qPrintable(issued));
        f.changeEverything();
        QCOMPARE(f.report(args), issued);
        QVERIFY(!issued.contains(u"Zpráva vytištěna podle dnešních údajů"_s));
    }

    // A visit stored before reports were kept, or by another program: the
    // register's data of today, and the page says so.
    void reportNotKeptIsTodays_data()
    {
        QTest::addColumn<QString>("forget");
        // Without the table the query itself has nothing to read, while in the second case the
        // table is there and just this report's number is missing. Both must end in the same page.
        QTest::newRow("no such table") << u"DROP TABLE \"Vydané zprávy\""_s;
        QTest::newRow("no row of it") << u"DELETE FROM \"Vydané zprávy\" WHERE \"Číslo zprávy\" = '2026/0001'"_s;
    }
    void reportNotKeptIsTodays()
    {
        QFETCH(QString, forget);
        VisitsFixture f;
        // Everything is changed before the print, so the new names prove that the page comes from
        // today's register. The recommendation belongs to the visit and has to stay as stored.
        f.changeEverything();
        f.reg.exec({forget});
        const QString text = f.report({u"--visit"_s, QString::number(f.marchRow)});
        for (const QString &item :
             {u"Zpráva vytištěna podle dnešních údajů registru, obsah při vydání nebyl uložen."_s,
              u"Číslo zprávy: 2026/0001"_s, u"Nováková-Dvořáková Šárka"_s, u"Kominictví Nástupce"_s,
              u"Spalinová cesta 1: Komín 1 – přestavěný"_s, u"březnové doporučení"_s})
            QVERIFY2(text.contains(item), qPrintable(item + u"\n"_s + text));
    }

    // History outlives the customer's record: a report kept names the
    // customer as it was issued; one not kept stands without a name.
    void customerDeletedFromTheRegister_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("report kept") << true;
        QTest::newRow("report not kept") << false;
    }
    void customerDeletedFromTheRegister()
    {
        QFETCH(bool, kept);
        VisitsFixture f;
        // Only the customer's own row goes; the flues and visits still carry customer ID 1, which
        // is how --customer finds the visit below.
        f.reg.exec({u"DELETE FROM \"Vorbany\" WHERE \"ID\" = 1"_s});
        if (!kept)
            f.reg.exec({u"DELETE FROM \"Vydané zprávy\""_s});
        const Outcome outcome = f.run({u"--customer=1"_s, u"zpráva.pdf"_s, f.reg.dataSource()});
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        const QString text = Flat(QDir(f.reg.dir()).filePath(u"zpráva.pdf"_s));
        // The parties stand side by side; pdftotext may read them across.
        const QString parties = text.section(u"Objekt (adresa stavby)"_s, 0, 0).section(u"Kominík"_s, 1);
        QVERIFY2(parties.contains(u"Zákazník"_s) && parties.contains(kept ? u"Nováková Šárka"_s : u"neuveden"_s),
                 qPrintable(parties));
        QVERIFY(text.contains(u"Objekt (adresa stavby): Chata Žďárky 14, Hošťálková"_s));
        QVERIFY(text.contains(u"Spalinová cesta 2: Kouřovod 2 – koupelna"_s));
        // The name is looked for in the whole text, so with no kept report it must not turn up
        // outside the parties either.
        QCOMPARE(text.contains(u"Nováková"_s), kept);
    }

    // Exit code 2 stands for arguments that are wrong in themselves, 1 for well-formed ones that
    // fail on the register or the files.
    void refuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such row") << QStringList{u"--visit"_s, u"999"_s, u"z.pdf"_s, u"Vorbany.mdb"_s} << 1
                                     << u"no visit row with ID 999"_s;
        // Customer 2 is in the register but has no visit, which is a different case from an
        // unknown ID.
        QTest::newRow("no visit of the customer") << QStringList{u"--customer"_s, u"2"_s, u"z.pdf"_s, u"Vorbany.mdb"_s}
                                                  << 1 << u"customer ID 2 has no visit"_s;
        QTest::newRow("both") << QStringList{u"--visit=1"_s, u"--customer=1"_s, u"z.pdf"_s, u"Vorbany.mdb"_s} << 2
                              << u"either --visit ID or --customer ID"_s;
        QTest::newRow("neither") << QStringList{u"z.pdf"_s, u"Vorbany.mdb"_s} << 2
                                 << u"either --visit ID or --customer ID"_s;
        // The value has to be a number as a whole; it is not cut down to its leading 1.
        QTest::newRow("not an ID") << QStringList{u"--visit"_s, u"1; DROP"_s, u"z.pdf"_s, u"Vorbany.mdb"_s} << 2
                                   << u"whole positive ID"_s;
        QTest::newRow("no register") << QStringList{u"--customer"_s, u"1"_s, u"z.pdf"_s} << 2 << u"REGISTER"_s;
        QTest::newRow("missing register")
            << QStringList{u"--customer"_s, u"1"_s, u"z.pdf"_s, u"Jiný.mdb"_s} << 1 << u"no such file"_s;
        // The output names the register itself, so the byte comparison in the test also shows that
        // it was not written over.
        QTest::newRow("the PDF exists") << QStringList{u"--customer"_s, u"1"_s, u"Vorbany.mdb"_s, u"Vorbany.mdb"_s} << 1
                                        << u"exists"_s;
    }

    // One line naming the fault, and nothing new left behind.
    void refuses()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The cases name Vorbany.mdb and compare its bytes, which needs a register kept in a file.
        if (RegisterFixture::server())
            QSKIP("the register file's own cases");
        VisitsFixture f;
        // Read after the fixture has finished writing, so any difference later comes from the
        // command.
        const QByteArray before = ReadAll(f.reg.path());
        const Outcome outcome = f.run(args);
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(IsOneErrorLine(outcome.err) && QString::fromUtf8(outcome.err).contains(message),
                 outcome.err.constData());
        // The register must be alone in its directory: no PDF, whole or partial, and no helper
        // file may remain.
        QCOMPARE(Entries(f.reg.dir()), QStringList{u"Vorbany.mdb"_s});
        QCOMPARE(ReadAll(f.reg.path()), before);
    }
};

QTEST_MAIN(TestAdminReport)
#include "tst_admin_report.moc"
