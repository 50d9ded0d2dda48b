// SPDX-License-Identifier: GPL-3.0-or-later
// The visit's written report and the notice to the authority, read back
// from the PDF with pdftotext.

#include "Errors.h"
#include "TestSupport.h"
#include "VisitReport.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The text of each page, in reading order.
QStringList PdfPages(const QByteArray &pdf)
{
    // pdftotext gets the PDF as a file in a directory that goes away with this function. A failure
    // to write or convert gives an empty list, in which PageOf finds nothing.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"zprava.pdf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    // Closing flushes what is still buffered; otherwise pdftotext could read a file cut short.
    file.close();
    QProcess pdftotext;
    // The "-" sends the text to standard output instead of a file.
    pdftotext.start(u"pdftotext"_s, {path, u"-"_s});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so two pages split into three pieces, the last
    // one empty. That one is dropped to make the list's size the page count. Just one piece goes,
    // so a blank last page still counts.
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Line breaks of the layout read as spaces.
QString Flat(const QString &text)
{
    // Runs of spaces and breaks become one space, so a phrase wrapped over two lines is still
    // found. A word broken in its middle is not, which is why longTextsAreNotCut compares without
    // spaces.
    return text.simplified();
}

// A flue with its texts and dates filled in and two appliances, left without the danger mark. The
// rows of carriesEveryItem_data repeat these values word for word, so a change here needs the same
// change there.
TReportFlue Chimney()
{
    TReportFlue flue;
    flue.designation = u"Komín K1 – obývací pokoj"_s;
    flue.construction = u"jednovrstvý zděný komín z plných cihel"_s;
    flue.liner = u"nerezová vložka"_s;
    flue.diameter = u"150"_s;
    flue.effectiveHeight = u"8,5"_s;
    flue.fluePipe = u"ocelový kouřovod délky 1,2 m"_s;
    flue.revisionReport = u"RSC-118/2019"_s;
    // The order is kind, type, output, fuel, place. The report adds the labels and the unit: "24"
    // is expected as "výkon 24 kW".
    flue.appliances = {{u"kotel na tuhá paliva"_s, u"Viadrus U22"_s, u"24"_s, u"hnědé uhlí"_s, u"kotelna v suterénu"_s},
                       {u"krbová vložka"_s, u"Romotop Ř-7"_s, u"9,5"_s, u"dřevo"_s, u"obývací pokoj"_s}};
    flue.task = u"čištění a kontrola spalinové cesty"_s;
    flue.defectsRemoved = u"uvolněná vymetací dvířka dotažena"_s;
    flue.defectsLeft = u"prasklá komínová hlava nad střechou"_s;
    flue.remedyDeadline = QDate(2027, 3, 31);
    flue.conclusion = TConclusion::FitAfterRemedy;
    flue.recommendations = u"příště čistit před topnou sezónou"_s;
    flue.nextCheck = QDate(2027, 12, 17);
    return flue;
}

// The counterpart of Chimney: no revision report, nothing removed on the spot and no next check.
// The first two have to print as "nedoloženo" and "žádné" instead of vanishing from the report.
TReportFlue GasFlue()
{
    TReportFlue flue;
    flue.designation = u"Kouřovod K2 – koupelna"_s;
    flue.construction = u"systémový komín Schiedel"_s;
    flue.liner = u"keramická vložka"_s;
    flue.diameter = u"120"_s;
    flue.effectiveHeight = u"6"_s;
    flue.fluePipe = u"hliníkový, 0,8 m"_s;
    flue.appliances = {{u"plynový průtokový ohřívač"_s, u"Junkers WR 11"_s, u"19,2"_s, u"zemní plyn"_s, u"koupelna"_s}};
    flue.task = u"kontrola spalinové cesty"_s;
    flue.defectsLeft = u"zpětný tah spalin do koupelny"_s;
    flue.remedyDeadline = QDate(2026, 12, 18);
    // This mark is what brings the notice to the authority into the PDF and puts this flue on it.
    flue.danger = true;
    flue.conclusion = TConclusion::Unfit;
    flue.recommendations = u"ohřívač do odstranění nepoužívat"_s;
    return flue;
}

// The full report the tests start from, made anew on each call, so a test may change its own copy
// freely. One of its two flues endangers, so by default the PDF holds both copies and the notice.
TVisitReport Visit()
{
    TVisitReport report;
    report.number = u"2026/0042"_s;
    report.replaces = u"2026/0040"_s;
    report.sweep = {u"Kominictví Šťastný s.r.o."_s, u"Dlouhá 5, 760 01 Zlín"_s, u"12345678"_s, u"+420 577 123 456"_s,
                    u"ŽL č. 370100-12345"_s};
    report.clientName = u"Příliš Žluťoučký Kůň"_s;
    report.clientAddress = u"Úpěnlivá 7, 763 02 Zlín-Malenovice"_s;
    report.building = u"Ďábelská 12, 763 15 Slušovice"_s;
    report.date = QDate(2026, 12, 17);
    report.place = u"Slušovicích"_s;
    // The order gives the flues their numbers: the chimney is "Spalinová cesta 1", the gas flue 2,
    // in the copies and on the notice.
    report.flues = {Chimney(), GasFlue()};
    report.nextCheck = QDate(2027, 12, 17);
    report.authority = u"Hasičský záchranný sbor Zlínského kraje"_s;
    // The notice's deadline left to the working days.
    return report;
}

// A fault would put the wrong text on the right page or lose it: the page
// of the first occurrence of `text`, -1 when it is nowhere.
int PageOf(const QStringList &pages, const QString &text, int from = 0)
{
    // The result counts from the start of the document even when the search starts later. `from`
    // must not be negative, so a page that was itself searched for has to be checked for -1 before
    // it is passed in.
    for (int i = from; i < pages.size(); ++i) {
        if (Flat(pages[i]).contains(text))
            return i;
    }
    return -1;
}

} // namespace

// The tests render a report with VisitReportPdf, take its text back page by page and look for
// phrases with PageOf. That covers which documents are made, their order, the page breaks and the
// wording, but not the look. Later tests turn to the stored content of a report and to saving the
// PDF as a file.
class TestVisitReport : public QObject
{
    Q_OBJECT

private slots:
    void carriesEveryItem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("title") << u"Zpráva o provedení čištění a kontroly spalinové cesty"_s;
        QTest::newRow("decree") << u"podle vyhlášky č. 34/2016 Sb."_s;
        QTest::newRow("number") << u"Číslo zprávy: 2026/0042"_s;
        // Comes from `replaces`, the earlier report this one corrects. The opposite direction,
        // `replacedBy`, is tested in afterIssueOnEveryDocument.
        QTest::newRow("corrected number") << u"Opravuje zprávu č. 2026/0040"_s;
        QTest::newRow("sweep") << u"Kominictví Šťastný s.r.o."_s;
        QTest::newRow("sweep's address") << u"Dlouhá 5, 760 01 Zlín"_s;
        QTest::newRow("IČO") << u"IČO: 12345678"_s;
        QTest::newRow("phone") << u"Tel.: +420 577 123 456"_s;
        QTest::newRow("licence") << u"Oprávnění: ŽL č. 370100-12345"_s;
        QTest::newRow("client") << u"Příliš Žluťoučký Kůň"_s;
        QTest::newRow("client's address") << u"Úpěnlivá 7, 763 02 Zlín-Malenovice"_s;
        QTest::newRow("building") << u"Objekt (adresa stavby): Ďábelská 12, 763 15 Slušovice"_s;
        QTest::newRow("date") << u"Datum provedení: 17. 12. 2026"_s;
        QTest::newRow("first flue") << u"Spalinová cesta 1: Komín K1 – obývací pokoj"_s;
        QTest::newRow("construction") << u"Provedení: jednovrstvý zděný komín z plných cihel"_s;
        // Two fields joined in one line: the liner's text, then the diameter "150" with its label
        // and unit.
        QTest::newRow("liner") << u"Vložka: nerezová vložka, průměr 150 mm"_s;
        QTest::newRow("height") << u"Účinná výška: 8,5 m"_s;
        QTest::newRow("flue pipe") << u"Kouřovod: ocelový kouřovod délky 1,2 m"_s;
        QTest::newRow("revision report") << u"Revizní zpráva spalinové cesty: RSC-118/2019"_s;
        QTest::newRow("appliance") << u"Spotřebič 1: kotel na tuhá paliva, typ Viadrus U22, výkon 24 kW, palivo: hnědé "
                                      u"uhlí, umístění: kotelna v suterénu"_s;
        QTest::newRow("second appliance") << u"Spotřebič 2: krbová vložka, typ Romotop Ř-7, výkon 9,5 kW"_s;
        QTest::newRow("task") << u"Provedený úkon: čištění a kontrola spalinové cesty"_s;
        QTest::newRow("removed") << u"Nedostatky odstraněné na místě: uvolněná vymetací dvířka dotažena"_s;
        QTest::newRow("left") << u"Nedostatky neodstraněné: prasklá komínová hlava nad střechou"_s;
        QTest::newRow("remedy deadline") << u"Termín jejich odstranění: 31. 3. 2027"_s;
        QTest::newRow("conclusion") << u"Závěr: vyhovuje po odstranění nedostatků"_s;
        QTest::newRow("recommendations") << u"Doporučení: příště čistit před topnou sezónou"_s;
        QTest::newRow("second flue") << u"Spalinová cesta 2: Kouřovod K2 – koupelna"_s;
        // Only the second flue lacks a revision report, so this row and the ones after it down to
        // "danger" test what GasFlue sets or leaves empty.
        QTest::newRow("no revision report") << u"Revizní zpráva spalinové cesty: nedoloženo"_s;
        QTest::newRow("gas appliance") << u"Spotřebič 1: plynový průtokový ohřívač, typ Junkers WR 11, výkon 19,2 kW"_s;
        QTest::newRow("nothing removed") << u"Nedostatky odstraněné na místě: žádné"_s;
        // The first flue's "Závěr: vyhovuje po odstranění nedostatků" doesn't contain this text,
        // so the row can't be met by the wrong flue.
        QTest::newRow("unfit") << u"Závěr: nevyhovuje"_s;
        QTest::newRow("danger") << u"bezprostředně ohrožuje zdraví, život nebo majetek"_s;
        QTest::newRow("hidden parts") << u"Skryté části spalinové cesty nebyly kontrolovány."_s;
        QTest::newRow("next check") << u"Příští kontrola nejpozději do: 17. 12. 2027"_s;
        // The report puts "V" before the place, so the field holds the name already inflected,
        // "Slušovicích".
        QTest::newRow("place and date") << u"V Slušovicích dne 17. 12. 2026"_s;
        QTest::newRow("sweep's signature") << u"Podpis a razítko kominíka"_s;
        QTest::newRow("client's signature") << u"Převzal"_s;
    }

    // Each item in both copies, the customer's first.
    void carriesEveryItem()
    {
        QFETCH(QString, text);
        const QStringList pages = PdfPages(VisitReportPdf(Visit()));
        const int customer = PageOf(pages, u"Výtisk pro zákazníka"_s);
        const int sweep = PageOf(pages, u"Výtisk pro kominíka"_s);
        // The customer's copy has to open the document and the sweep's to start on a later page.
        // The searches below rely on both, and a missing sweep's copy, -1, stops here.
        QVERIFY2(customer == 0 && sweep > 0, qPrintable(pages.join(u"\n---\n"_s)));
        // The first occurrence has to lie before the sweep's copy; found only later, the item is
        // missing from the customer's.
        const int inCustomer = PageOf(pages, text);
        const int inSweep = PageOf(pages, text, sweep);
        QVERIFY2(inCustomer >= 0 && inCustomer < sweep, qPrintable(Flat(pages.value(0))));
        // The notice comes after the sweep's copy and repeats some items, such as the building and
        // the signature. Without asking for the copy's mark on the page, an item lost from the
        // sweep's copy could be found on the notice instead.
        QVERIFY2(inSweep >= sweep && Flat(pages[inSweep]).contains(u"Výtisk pro kominíka"_s),
                 qPrintable(Flat(pages.join(u' '))));
    }

    // The deadline row counts ten working days from Thursday 17 December 2026, the day itself left
    // out: 18, 21, 22, 23, 28, 29, 30 and 31 December are eight, 4 and 5 January make ten.
    void noticeFollowsTheCopies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("title") << u"Oznámení o nedostatcích bezprostředně ohrožujících zdraví, život nebo majetek"_s;
        QTest::newRow("law") << u"podle § 46 zákona č. 133/1985 Sb."_s;
        QTest::newRow("authority") << u"Adresát: Hasičský záchranný sbor Zlínského kraje"_s;
        QTest::newRow("who reports") << u"Oznamuje (kominík): Kominictví Šťastný s.r.o., Dlouhá 5, 760 01 Zlín, IČO: "
                                        u"12345678"_s;
        QTest::newRow("building") << u"Objekt (adresa stavby): Ďábelská 12, 763 15 Slušovice"_s;
        QTest::newRow("owner") << u"Vlastník nebo uživatel: Příliš Žluťoučký Kůň"_s;
        QTest::newRow("date found") << u"Datum zjištění: 17. 12. 2026"_s;
        // The flue keeps its number from the report, 2, although it is the only one on the notice.
        QTest::newRow("flue") << u"Spalinová cesta 2: Kouřovod K2 – koupelna"_s;
        QTest::newRow("defect") << u"Zjištěný nedostatek: zpětný tah spalin do koupelny"_s;
        // 24 to 26 December and 1 January are holidays.
        QTest::newRow("deadline") << u"nejpozději do 5. 1. 2027 (do 10 pracovních dnů ode dne zjištění)"_s;
        QTest::newRow("signature") << u"Podpis a razítko kominíka"_s;
    }

    void noticeFollowsTheCopies()
    {
        QFETCH(QString, text);
        const QStringList pages = PdfPages(VisitReportPdf(Visit()));
        const int notice = PageOf(pages, u"Oznámení o nedostatcích"_s);
        // Also stops a missing notice: -1 is not greater than any page PageOf can return. The
        // searches below may then start from it.
        QVERIFY2(notice > PageOf(pages, u"Výtisk pro kominíka"_s), qPrintable(Flat(pages.join(u' '))));
        // Searched from the notice on, because the building, the client and others stand in the
        // copies before it too.
        QVERIFY2(PageOf(pages, text, notice) >= notice, qPrintable(Flat(pages.mid(notice).join(u' '))));
        // Only the endangering flue is reported.
        QCOMPARE(PageOf(pages, u"Komín K1"_s, notice), -1);
    }

    void copiesAsAsked_data()
    {
        QTest::addColumn<TReportCopies>("copies");
        QTest::addColumn<bool>("danger");
        // The marks expected in order, with successive pages of the same document counted as one.
        QTest::addColumn<QStringList>("marks"); // each page's, in order
        const QStringList both{u"Výtisk pro zákazníka"_s, u"Výtisk pro kominíka"_s};
        QTest::newRow("both") << TReportCopies::Both << false << both;
        QTest::newRow("both and the notice") << TReportCopies::Both << true << (both + QStringList{u"Oznámení"_s});
        QTest::newRow("the customer's") << TReportCopies::Customer << false << QStringList{u"Výtisk pro zákazníka"_s};
    }

    void copiesAsAsked()
    {
        QFETCH(TReportCopies, copies);
        QFETCH(bool, danger);
        QFETCH(QStringList, marks);
        TVisitReport report = Visit();
        // With a single flue, its danger mark alone decides whether a notice follows.
        report.flues = {Chimney()};
        report.flues[0].danger = danger;
        const QStringList pages = PdfPages(VisitReportPdf(report, copies));
        // A copy may take more than a page; each page carries its mark.
        QStringList found;
        for (const QString &page : pages) {
            QStringList onPage;
            // These marks are searched for on each page, so none of them may turn up in the text
            // of another document.
            for (const QString &mark : {u"Výtisk pro zákazníka"_s, u"Výtisk pro kominíka"_s, u"Oznámení"_s}) {
                if (Flat(page).contains(mark))
                    onPage << mark;
            }
            // A page with no mark, or with those of two documents, ends the test here, so
            // onPage[0] below exists.
            QCOMPARE(onPage.size(), 1);
            // Pages of one document collapse into one entry: customer, customer, sweep becomes
            // customer, sweep. Comparing with the last entry only makes a document that resumes
            // after another show up twice and fail.
            if (found.isEmpty() || found.last() != onPage[0])
                found << onPage[0];
        }
        QCOMPARE(found, marks);
    }

    // Many flues: the pages are numbered per copy and no flue's block is
    // split by a page.
    void manyFluesSpanPages()
    {
        TVisitReport report = Visit();
        report.flues.clear();
        // Odd numbers are chimneys and even ones gas flues, so blocks of different heights meet
        // the page ends.
        for (int i = 1; i <= 24; ++i) {
            TReportFlue flue = i % 2 ? Chimney() : GasFlue();
            // Without this the gas flues would bring in the notice, and the PDF would be more than
            // the two copies counted below.
            flue.danger = false;
            flue.designation = u"Průduch č. %1"_s.arg(i);
            flue.recommendations = u"doporučení pro průduch %1"_s.arg(i);
            // A date of its own for each flue; 24 flues stay within the days of January.
            flue.nextCheck = QDate(2027, 1, i); // the block's last line
            report.flues << flue;
        }
        const QStringList pages = PdfPages(VisitReportPdf(report));
        const int sweep = PageOf(pages, u"Výtisk pro kominíka"_s);
        // Pages count from 0, so the index of the sweep's first page is also the number of pages
        // in the customer's copy. At least three make sure there are page breaks to test.
        QVERIFY2(sweep >= 3, qPrintable(QString::number(sweep)));
        // Both copies have to take the same number of pages, and nothing may follow them.
        QCOMPARE(pages.size(), 2 * sweep);
        // The numbering starts again with the second copy: with five pages each, index 7 gives 7 %
        // 5 + 1 and has to read "Strana 3 z 5".
        for (int page = 0; page < pages.size(); ++page)
            QVERIFY2(Flat(pages[page]).contains(u"Strana %1 z %2"_s.arg(page % sweep + 1).arg(sweep)),
                     qPrintable(Flat(pages[page])));
        for (int i = 1; i <= 24; ++i) {
            // arg fills both places of %1, so flue 3 is looked for as "Spalinová cesta 3: Průduch
            // č. 3". The colon after the number keeps 1 from matching 10.
            const int heading = PageOf(pages, u"Spalinová cesta %1: Průduch č. %1"_s.arg(i));
            QVERIFY2(heading >= 0 && heading < sweep, qPrintable(QString::number(i)));
            // The recommendation and the next check have to be on the heading's page. "průduch 1"
            // is also the beginning of "průduch 10", but the flues come in order and PageOf takes
            // the first page.
            QCOMPARE(PageOf(pages, u"doporučení pro průduch %1"_s.arg(i)), heading);
            QCOMPARE(PageOf(pages, u"Příští kontrola nejpozději do: %1. 1. 2027"_s.arg(i)), heading);
        }
        // The first signature line stands on the last page of the customer's copy, after the
        // flues, and not on the pages before it.
        QCOMPARE(PageOf(pages, u"Podpis a razítko kominíka"_s), sweep - 1);
    }

    // A text longer than a page, or than a line, is all on paper.
    void longTextsAreNotCut_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("defects over pages") << u"defects"_s;
        QTest::newRow("one word wider than the page") << u"recommendations"_s;
        QTest::newRow("client's name in its column") << u"client"_s;
        QTest::newRow("building over a page") << u"building"_s;
    }

    void longTextsAreNotCut()
    {
        QFETCH(QString, field);
        QString text;
        if (field == u"recommendations"_s) {
            // There is no space to break at, so the layout has to break inside the word. The
            // ending shows whether its tail was kept.
            text = u"https://example.cz/"_s + QString(300, u'x') + u"ENDE"_s;
        } else {
            // Numbered words, slovo0 to slovo899, let the check below notice a word that is lost
            // or out of order, which one repeated word would hide.
            for (int i = 0; i < 900; ++i)
                text += u"slovo%1 "_s.arg(i);
            text += u"ENDE"_s;
        }
        TVisitReport report = Visit();
        report.flues = {Chimney()};
        // Each field name from the data rows picks where the text goes. The last branch takes
        // whatever is left, now "building", so a new row needs a branch of its own.
        if (field == u"defects"_s)
            report.flues[0].defectsLeft = text;
        else if (field == u"recommendations"_s)
            report.flues[0].recommendations = text;
        else if (field == u"client"_s)
            report.clientName = text;
        else
            report.building = text;
        // One copy without a notice, so a word lost from it can't be found in another document
        // instead.
        const QStringList pages = PdfPages(VisitReportPdf(report, TReportCopies::Customer));
        // Each word in order, wherever the lines and pages break it; page
        // marks may come between.
        QString all = pages.join(u' ');
        // A long word broken over lines has whitespace inside it after pdftotext. Removing it from
        // the whole text joins the pieces again; the signature below is written without spaces for
        // the same reason.
        all.remove(QRegularExpression(u"\\s+"_s));
        qsizetype at = 0;
        for (const QString &word : text.split(u' ')) {
            // The search goes on from the end of the word before, so words in the wrong order fail
            // as well as missing ones.
            at = all.indexOf(word, at);
            QVERIFY2(at >= 0, qPrintable(word));
            at += word.size();
        }
        // The signature has to come after the last word: the rest of the report goes on below the
        // long text.
        QVERIFY(all.indexOf(u"Podpisarazítkokominíka"_s, at) > 0);
    }

    // What became of an issued report since, on each of its documents.
    void afterIssueOnEveryDocument_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        QTest::newRow("replaced") << u"replaced"_s << u"Nahrazena zprávou č. 2026/0050."_s;
        QTest::newRow("content not kept")
            << u"rebuilt"_s << u"Zpráva vytištěna podle dnešních údajů registru, obsah při vydání nebyl uložen."_s;
    }
    void afterIssueOnEveryDocument()
    {
        QFETCH(QString, what);
        QFETCH(QString, text);
        TVisitReport report = Visit();
        // Makes sure the PDF has three documents, so that the loop below really finds a notice.
        QVERIFY(NeedsNotice(report));
        // The sentence must be absent until the report is marked; otherwise finding it below would
        // prove nothing.
        QCOMPARE(PageOf(PdfPages(VisitReportPdf(report)), text), -1);
        if (what == u"replaced"_s)
            report.replacedBy = u"2026/0050"_s;
        else
            report.fromTodaysData = true;
        const QStringList pages = PdfPages(VisitReportPdf(report));
        for (const QString &mark :
             {u"Výtisk pro zákazníka"_s, u"Výtisk pro kominíka"_s, u"Oznámení o nedostatcích"_s}) {
            // The sentence has to be on the first page of each document, not just somewhere in it.
            const int first = PageOf(pages, mark);
            QVERIFY2(first >= 0 && Flat(pages[first]).contains(text),
                     qPrintable(mark + u": "_s + Flat(pages.value(first))));
        }
    }

    // The content kept at issue reads back whole: a field left out of it
    // would be lost from every reprint. What became of the report since is
    // not part of it.
    void contentReadsBack()
    {
        TVisitReport report = Visit();
        // Visit leaves the day of issue and the notice's deadline unset. Filled in here, they
        // would show up in the comparison if the stored content dropped them.
        report.issued = QDate(2026, 12, 18);
        report.noticeDeadline = QDate(2027, 1, 5);
        report.flues << TReportFlue{}; // nothing stated at all
        const QByteArray json = ReportContentJson(report);
        // Compares the whole report, so a field added to TVisitReport is covered once its
        // comparison includes it and a value is set here.
        QCOMPARE(ReportContentFromJson(json, report.number), report);
        TVisitReport later = report;
        later.replacedBy = u"2026/0050"_s;
        later.fromTodaysData = true;
        // Being replaced or rebuilt later must leave the stored content the same to the byte.
        QCOMPARE(ReportContentJson(later), json);
        // Three kinds of unreadable content: an object cut off before its closing brace, an array
        // where an object belongs, and a version number of 99.
        for (const QByteArray &bad :
             {QByteArray("{\"number\": \"2026/0042\""), QByteArray("[]"), QByteArray("{\"version\": 99}")}) {
            const QString error = errorOf([&] { ReportContentFromJson(bad, u"2026/0042"_s); });
            // The message has to name the report. Content accepted without an exception gives an
            // empty message and fails here too.
            QVERIFY2(error.contains(u"2026/0042"_s), bad.constData());
        }
    }

    void savesSafely_data()
    {
        QTest::addColumn<TExisting>("existing");
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<bool>("written");
        // Keep refuses only when there is something to keep: it writes a new file but leaves an
        // old one alone. Replace overwrites it.
        QTest::newRow("new file") << TExisting::Keep << false << true;
        QTest::newRow("kept") << TExisting::Keep << true << false;
        QTest::newRow("replaced") << TExisting::Replace << true << true;
    }

    void savesSafely()
    {
        QFETCH(TExisting, existing);
        QFETCH(bool, oldFile);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Zpráva 2026-0042.pdf"_s);
        // The old file is closed at the end of this block, so its text is on disk before the save
        // is tried.
        if (oldFile) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("someone's file");
        }
        const QString error = errorOf([&] { SaveVisitReportPdf(path, Visit(), existing); });
        // A save that did not write has to say so by an exception, and one that wrote must not
        // throw.
        QCOMPARE(error.isEmpty(), written);
        if (!written)
            QVERIFY2(error.contains(path), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The old text doesn't begin with "%PDF", so the start of the file tells whether it was
        // replaced or left as it was.
        QCOMPARE(file.readAll().startsWith("%PDF"), written);
        // Nothing half-made beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Zpráva 2026-0042.pdf"_s});
    }
};

// Qt's fonts need a GUI application object, which QTEST_MAIN sets up when Qt GUI is part of the
// build and QTEST_GUILESS_MAIN does not.
QTEST_MAIN(TestVisitReport)
#include "tst_visitreport.moc"
