// SPDX-License-Identifier: GPL-3.0-or-later
// The overview box's context menu: printing the due list and saving it as a
// PDF, read back with pdftotext.

#include "Application.h"
#include "DateText.h"
#include "FieldNames.h"
#include "RegisterFixture.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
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
    explicit PaperFixture(const QList<QStringList> &more = {})
    {
        reg.createRegister();
        reg.addRecords({RegisterField::Name, RegisterField::Address, RegisterField::InspectionDate},
                       QList<QStringList>{{u"Novák Jan"_s, u"Zlín 12"_s, u"15.3.2025"_s},
                                          {u"Kučera Tomáš"_s, u"Zlín 1"_s, u"1.12.2025"_s},
                                          {u"Dvořáková Šárka"_s, u"Zlín 3"_s, u"15.4.2025"_s},
                                          {u"Černý Petr"_s, u"Vsetín 7"_s, u"1.1.2025"_s},
                                          {u"Nový Adam"_s, u"Zlín 20"_s, u""_s}}
                           + more);
        start();
        SetClock([] { return QDateTime(QDate(2026, 3, 15), QTime(9, 41)); });
    }
    ~PaperFixture() { SetClock({}); }
};

// Cancels the list's progress dialog as soon as it exists.
class Canceller : public QObject
{
public:
    explicit Canceller(QWidget *window)
        : m_window(window)
    {
        startTimer(0);
    }
    bool cancelled = false;

protected:
    void timerEvent(QTimerEvent *) override
    {
        if (auto *dialog = m_window->findChild<QProgressDialog *>(u"DueListProgress"_s); dialog && !cancelled) {
            dialog->cancel();
            cancelled = true;
        }
    }

private:
    QWidget *m_window;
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
        // Never inspected: due, in words of its own, though the overview
        // itself stops at the empty date.
        const qsizetype novy = text.indexOf(u"Nový Adam"_s);
        QVERIFY2(novak < novy && text.indexOf(u"dosud bez kontroly"_s) > novy, qPrintable(text));
        QVERIFY2(text.contains(u"Počet zákazníků: 4"_s), qPrintable(text));
    }

    void keepsPlaceWhenDateWillNotRead_data()
    {
        QTest::addColumn<bool>("print");
        QTest::newRow("print") << true;
        QTest::newRow("save as PDF") << false;
    }
    void keepsPlaceWhenDateWillNotRead()
    {
        QFETCH(bool, print);
        PaperFixture f({{u"Zmatený Karel"_s, u"Zlín 40"_s, u"31.13.2025"_s}});
        f.form->ADOTable1->MoveTo(2);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Kontroly.pdf"_s);
        QVERIFY(!Application->Guard([&] {
            if (print)
                f.form->PrintDueList();
            else
                f.form->SaveDueListPdf(path);
        }));
        QCOMPARE(f.boxTexts().size(), 1);
        QVERIFY2(f.boxTexts()[0].contains(u"31.13.2025"_s), qPrintable(f.boxTexts()[0]));
        QCOMPARE(f.form->ADOTable1->RecNo(), 3);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A cancel in the progress dialog leaves what was there, and no
    // temporary file beside it.
    void cancelLeavesTheOldFile()
    {
        PaperFixture f;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Kontroly.pdf"_s);
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old list") == 8);
        }
        Canceller canceller(f.form.get());
        f.form->SaveDueListPdf(path);
        QVERIFY(canceller.cancelled);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("old list"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{u"Kontroly.pdf"_s});
        QVERIFY(!f.form->findChild<QProgressDialog *>());
    }
};

QTEST_MAIN(TestOverviewPaper)
#include "tst_overviewpaper.moc"
