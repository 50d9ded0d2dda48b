// SPDX-License-Identifier: GPL-3.0-or-later
// A register whose dates are written otherwise than the session's locale
// writes them, in the program's windows.
#include "DateText.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QStatusBar>
#include <QtTest>

// Opens the window over a register with dates written day first while the session writes them in
// the US, C or Czech way, and checks the overview, a newly stored date and the note on the
// difference. The data rows carry a TFormatSettings, which QFETCH can hand over only as a declared
// metatype. Clock and format settings are shared by the whole program, so init and cleanup set
// them around each row.
Q_DECLARE_METATYPE(TFormatSettings)

using namespace Qt::StringLiterals;

namespace {

const TFormatSettings UsSettings{u"%m/%d/%Y"_s, u"%r"_s, u"AM"_s, u"PM"_s};
// The year has two digits here, yet the note is to show it in full, as 12/31/2026, the same as for
// en_US.
const TFormatSettings CSettings{u"%m/%d/%y"_s, u"%H:%M:%S"_s, u"AM"_s, u"PM"_s};
const QDateTime Clock(QDate(2026, 12, 15), QTime(9, 41));

QStringList OverviewNames(const TForm1 &form)
{
    QStringList names;
    for (int i = 0; i < form.RichEdit1->lineCount(); ++i)
        names << form.RichEdit1->lineText(i);
    return names;
}

} // namespace

class TestRegisterDatesWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        SetClock([] { return Clock; });
    }
    // Runs after a failed row as well, so the next one does not inherit its session.
    void cleanup()
    {
        SetClock({});
        SetFormatSettings(czechSettings());
    }

    void czechRegister_data();
    void czechRegister();
};

void TestRegisterDatesWindow::czechRegister_data()
{
    QTest::addColumn<TFormatSettings>("session");
    QTest::addColumn<QString>("note"); // empty: none, and no status bar

    QTest::newRow("en_US") << UsSettings
                           << u"Data v tomto registru se píší ve tvaru 31.12.2026, systém je píše jako 12/31/2026: "
                              "program je čte i zapisuje tak, jak je má registr."_s;
    QTest::newRow("C") << CSettings
                       << u"Data v tomto registru se píší ve tvaru 31.12.2026, systém je píše jako 12/31/2026: "
                          "program je čte i zapisuje tak, jak je má registr."_s;
    QTest::newRow("Czech") << czechSettings() << QString();
}

// The overview lists the right customers, the entry window stores its date
// as the register writes them, and the window says once how they differ.
void TestRegisterDatesWindow::czechRegister()
{
    QFETCH(TFormatSettings, session);
    QFETCH(QString, note);

    SetFormatSettings(session);
    WindowFixture f;
    f.reg.createRegister();
    // All four dates read with the month first too, so a mix-up shows: 10.2.2026 taken as 2
    // October would drop Deset, and 1.11.2026 taken as 11 January would list Nedávno.
    f.reg.addRecords({RegisterField::Name, RegisterField::InspectionDate},
                     {{u"Dvanáct"_s, u"1.12.2025"_s},
                      {u"Jedenáct"_s, u"2.1.2026"_s},
                      {u"Deset"_s, u"10.2.2026"_s},
                      {u"Nedávno"_s, u"1.11.2026"_s}});
    // The window as designed: over a register whose dates the session writes.
    SetFormatSettings(czechSettings());
    // Measured on a form of its own under Czech settings, when no note is needed; the session
    // under test is put back right after.
    const int designedHeight = TForm1().height();
    SetFormatSettings(session);
    f.start(true);
    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(f.form->Datum->text(), u"Dnešní datum je: 15.12.2026"_s);

    const auto *shown = f.form->findChild<QLabel *>(u"DateFormatNote"_s);
    if (note.isEmpty()) {
        QVERIFY(!shown);
        QVERIFY(!f.form->findChild<QStatusBar *>());
        QCOMPARE(f.form->height(), designedHeight);
    } else {
        QVERIFY(shown);
        QCOMPARE(shown->text(), note);
        // The designed controls keep their room.
        QVERIFY(f.form->height() > designedHeight);
        // Running the set-up a second time must not add a second note.
        f.form->FormCreate();
        QCOMPARE(f.form->findChildren<QLabel *>(u"DateFormatNote"_s).size(), 1);
    }

    QTest::mouseClick(f.form->Button3, Qt::LeftButton);
    QCOMPARE(OverviewNames(*f.form), (QStringList{u"Dvanáct"_s, u"Jedenáct"_s, u"Deset"_s}));

    f.entry->eJmenoAprijmeni->setText(u"Nový"_s);
    f.entry->eDatumCisteni->setDate(QDate(2026, 12, 3));
    f.entry->Button1->click();
    QCOMPARE(f.boxTexts(), QStringList());
    // The highest ID is the record just entered; its day and month carry no leading zeros.
    QCOMPARE(f.reg.scalar(Sql(u"SELECT {InspectionDate} FROM Vorbany ORDER BY ID DESC LIMIT 1")).toString(),
             u"3.12.2026"_s);
    // The register holds its own format, the same whichever session opened it; the hyphens drop
    // the leading zeros.
    QCOMPARE(f.reg.scalar(u"SELECT \"Hodnota\" FROM \"Nastavení\""_s).toString(), u"%-d.%-m.%Y"_s);
}

QTEST_MAIN(TestRegisterDatesWindow)
#include "tst_registerdates_window.moc"
