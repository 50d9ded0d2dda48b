// SPDX-License-Identifier: GPL-3.0-or-later
// The overview box's context menu: printing the due list and saving it as a
// PDF, read back with pdftotext.

#include "DateText.h"
#include "FieldNames.h"
#include "RegisterFixture.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString PdfText(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

struct PaperFixture : WindowFixture
{
    PaperFixture()
    {
        reg.createRegister();
        reg.addRecords({RegisterField::Name, RegisterField::Address, RegisterField::InspectionDate},
                       {{u"Novák Jan"_s, u"Zlín 12"_s, u"15.3.2025"_s},
                        {u"Kučera Tomáš"_s, u"Zlín 1"_s, u"1.12.2025"_s},
                        {u"Dvořáková Šárka"_s, u"Zlín 3"_s, u"15.4.2025"_s},
                        {u"Černý Petr"_s, u"Vsetín 7"_s, u"1.1.2025"_s}});
        start();
        SetClock([] { return QDateTime(QDate(2026, 3, 15), QTime(9, 41)); });
    }
    ~PaperFixture() { SetClock({}); }
};

} // namespace

class TestOverviewPaper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetFormatSettings(czechSettings()); }

    void menuKeepsTheBoxOwnEntries()
    {
        PaperFixture f;
        const std::unique_ptr<QMenu> menu(f.form->CreateOverviewMenu());
        QStringList texts;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        QVERIFY2(texts.size() > 2, qPrintable(texts.join(u", "_s))); // copying, selecting all
        QCOMPARE(texts.mid(texts.size() - 2), (QStringList{u"Tisk…"_s, u"Uložit jako PDF…"_s}));
    }

    void savesTheDueListByAddress()
    {
        PaperFixture f;
        f.form->ADOTable1->MoveTo(2);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Kontroly.pdf"_s);
        f.form->SaveDueListPdf(path);
        QCOMPARE(f.form->ADOTable1->RecNo(), 3); // the user's place kept
        const QString text = PdfText(path);
        QVERIFY2(text.contains(u"15. 3. 2026"_s) && text.contains(u"Strana 1 z 1"_s), qPrintable(text));
        QVERIFY(!text.contains(u"Kučera"_s));
        const qsizetype cerny = text.indexOf(u"Černý Petr"_s), dvorakova = text.indexOf(u"Dvořáková Šárka"_s),
                        novak = text.indexOf(u"Novák Jan"_s);
        QVERIFY2(cerny >= 0 && cerny < dvorakova && dvorakova < novak, qPrintable(text));
        QVERIFY(text.contains(u"Neuskutečněno"_s) && text.contains(u"Do měsíce"_s));
    }
};

QTEST_MAIN(TestOverviewPaper)
#include "tst_overviewpaper.moc"
