// SPDX-License-Identifier: GPL-3.0-or-later
#include "VisitReport.h"

#include "Errors.h"
#include "FileSystem.h"
#include "Paper.h"
#include "WorkingDays.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

// One dangerous flue is enough; a report without flues needs no notice. PrintVisitReport() adds
// the notice on this answer, and FillNotice() lists the flues with the same flag.
bool NeedsNotice(const TVisitReport &report)
{
    return std::any_of(report.flues.cbegin(), report.flues.cend(), [](const TReportFlue &f) { return f.danger; });
}

namespace {

const QString Title = u"Zpráva o provedení čištění a kontroly spalinové cesty"_s;
const QString NoticeTitle = u"Oznámení o nedostatcích bezprostředně ohrožujících zdraví, život nebo majetek"_s;

// An invalid date gives an empty text, which OrElse() can then replace with its "not stated"
// wording.
QString DayText(const QDate &date)
{
    return date.isValid() ? date.toString(u"d. M. yyyy"_s) : QString();
}

// A register's text may hold CR LF, tabs and control characters; its line
// breaks stay line breaks inside the paragraph, the rest become spaces.
QString Clean(const QString &text)
{
    // CR LF becomes one character first, or the loop would make two line breaks of it. The line
    // separator matters because a plain newline given to QTextCursor::insertText() starts a new
    // paragraph. Trimming also removes separators at the ends, so a text of nothing but line
    // breaks counts as empty. Cleaning a text twice changes nothing more, which lets the callers
    // clean parts that Paper cleans again.
    QString clean = text;
    clean.replace(u"\r\n"_s, u"\n"_s);
    for (QChar &c : clean) {
        if (c == u'\n' || c == u'\r')
            c = QChar::LineSeparator;
        else if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            c = u' ';
    }
    return clean.trimmed();
}

// The fallback is returned as given; only the register's text is cleaned.
QString OrElse(const QString &text, const QString &otherwise)
{
    const QString clean = Clean(text);
    return clean.isEmpty() ? otherwise : clean;
}

// A number gets its unit; a text that carries one already stays as written.
QString WithUnit(const QString &text, const QString &unit)
{
    // Only a bare number matches: "24" becomes "24 kW" and "24,5" becomes "24,5 kW", while "24 kW"
    // and "18-24" stay as they are. An empty text stays empty and gets no unit.
    static const QRegularExpression number(u"^[0-9]+([.,][0-9]+)?$"_s);
    const QString clean = Clean(text);
    return number.match(clean).hasMatch() ? clean + u' ' + unit : clean;
}

QString JoinNonEmpty(const QStringList &parts, const QString &separator = u", "_s)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!Clean(part).isEmpty())
            kept << Clean(part);
    }
    return kept.join(separator);
}

// One document of flowing text (a copy of the report, or the notice) laid
// out in pages of the given size, with groups of paragraphs that should
// not be split by a page when they fit on one.
class Paper
{
public:
    Paper(QPagedPaintDevice &device, QSizeF body)
    {
        // The device comes first, so that fonts and line widths are measured in its units, the
        // same ones `body` is given in. The document's own margin is zero because the page's
        // margins and the bands are already taken off the body.
        m_document.documentLayout()->setPaintDevice(&device);
        m_document.setDefaultFont(TextFont(9.5));
        m_document.setDocumentMargin(0);
        QTextOption option = m_document.defaultTextOption();
        // A word longer than the line (a pasted link) is broken rather than
        // run off the page.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_document.setDefaultTextOption(option);
        // Giving the page a height is what makes the layout break the text into pages; Paginate()
        // and DrawPage() both count in this height.
        m_document.setPageSize(body);
        m_cursor = QTextCursor(&m_document);
    }

    // Margins and paddings are in the layout's units, which it scales from
    // 96 dpi to the device itself.
    static qreal Mm(qreal millimetres) { return millimetres * 96 / 25.4; }

    // `above` is the space before the heading in millimetres, `points` the size of its font.
    // Shading colours the background of the whole paragraph, not just the words.
    void Heading(const QString &text, qreal points, Qt::Alignment alignment = Qt::AlignLeft, qreal above = 0,
                 bool shaded = false)
    {
        QTextBlockFormat block;
        block.setAlignment(alignment);
        block.setTopMargin(Mm(above));
        block.setBottomMargin(Mm(1.5));
        if (shaded)
            block.setBackground(QColor(225, 225, 225));
        QTextCharFormat chars;
        chars.setFont(TextFont(points, true));
        NewBlock(block);
        m_cursor.insertText(Clean(text), chars);
    }

    void Line(const QString &text, Qt::Alignment alignment = Qt::AlignLeft, bool bold = false, qreal above = 0)
    {
        QTextBlockFormat block;
        block.setAlignment(alignment);
        block.setTopMargin(Mm(above));
        block.setBottomMargin(Mm(1.1));
        QTextCharFormat chars;
        chars.setFont(TextFont(9.5, bold));
        NewBlock(block);
        m_cursor.insertText(Clean(text), chars);
    }

    // "Label: value", the value wrapping under the label's line.
    void Field(const QString &label, const QString &value, qreal indent = 0, bool boldValue = false)
    {
        QTextBlockFormat block;
        block.setBottomMargin(Mm(1.1));
        block.setLeftMargin(Mm(indent));
        NewBlock(block);
        QTextCharFormat bold;
        bold.setFont(TextFont(9.5, true));
        QTextCharFormat plain;
        plain.setFont(TextFont(9.5, boldValue));
        // Two insertions into the same paragraph, so that label and value differ in weight yet
        // wrap together. Only the value is cleaned, as the labels are this file's own wording.
        m_cursor.insertText(label + u": "_s, bold);
        m_cursor.insertText(Clean(value), plain);
    }

    // Two columns side by side, each a list of lines, the first bold.
    void Columns(const QStringList &left, const QStringList &right)
    {
        // The table gets a paragraph of its own to start from, so it does not cut into the one
        // written before it.
        NewBlock(QTextBlockFormat());
        QTextTableFormat format;
        format.setBorder(0);
        format.setCellPadding(Mm(1));
        format.setCellSpacing(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Fixed halves: a long address on one side wraps in its column and does not squeeze the
        // other.
        format.setColumnWidthConstraints(
            {QTextLength(QTextLength::PercentageLength, 50), QTextLength(QTextLength::PercentageLength, 50)});
        QTextTable *table = m_cursor.insertTable(1, 2, format);
        for (int column = 0; column < 2; ++column) {
            // A cursor of its own writes the cell. A new cell already holds one empty paragraph,
            // which takes the first line; only the later lines insert another.
            QTextCursor cell = table->cellAt(0, column).firstCursorPosition();
            const QStringList &lines = column == 0 ? left : right;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    cell.insertBlock();
                QTextCharFormat chars;
                chars.setFont(TextFont(i == 0 ? 10 : 9.5, i == 0));
                cell.insertText(Clean(lines[i]), chars);
            }
        }
        // insertTable() left the cursor in the first cell. Without this step the next paragraph
        // would be written into the table and not below it.
        m_cursor.movePosition(QTextCursor::End);
    }

    // The signature lines: one or two captions side by side, with room to
    // sign above them.
    void Signatures(const QStringList &captions)
    {
        NewBlock(QTextBlockFormat());
        QTextTableFormat format;
        format.setBorder(0);
        format.setCellPadding(0);
        format.setCellSpacing(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // At least two columns, so that a single caption, as on the notice, keeps to the left half
        // of the page and does not spread over its whole width.
        const int columns = int(std::max<qsizetype>(2, captions.size()));
        QTextTable *table = m_cursor.insertTable(1, columns, format);
        QTextCharFormat chars;
        chars.setFont(TextFont(9.5));
        for (int column = 0; column < captions.size(); ++column) {
            QTextCursor cell = table->cellAt(0, column).firstCursorPosition();
            // Empty lines rather than a margin: a cell's first margin is
            // lost at the top of a page.
            cell.setCharFormat(chars);
            for (int line = 0; line < 6; ++line)
                cell.insertBlock(QTextBlockFormat(), chars);
            cell.insertText(QString(40, u'.'), chars);
            cell.insertBlock(QTextBlockFormat());
            cell.insertText(captions[column], chars);
        }
        // Out of the table again, as in Columns(), so that what follows goes below the signatures.
        m_cursor.movePosition(QTextCursor::End);
    }

    // Where the next paragraph will begin, for KeepTogether.
    int Mark() const { return m_started ? m_cursor.position() + 1 : 0; }

    // The paragraphs from `start` to here go on one page when they fit.
    void KeepTogether(int start) { m_groups.append({start, m_cursor.position()}); }

    // Moves each group that a page would split, and that fits on a page,
    // to the top of the next one, in order, since each move shifts what
    // follows.
    void Paginate()
    {
        // Runs after the document is filled and before it is drawn. The breaks it sets change
        // paragraph formats only, not the characters, so the positions stored in the groups stay
        // right throughout.
        QAbstractTextDocumentLayout *layout = m_document.documentLayout();
        const qreal page = m_document.pageSize().height();
        for (const auto &[start, end] : std::as_const(m_groups)) {
            QTextBlock first = m_document.findBlock(start);
            const QTextBlock last = m_document.findBlock(end);
            // Measured anew for each group and not collected beforehand: a break set for an
            // earlier group has already moved this one.
            const qreal top = layout->blockBoundingRect(first).top();
            const qreal bottom = layout->blockBoundingRect(last).bottom();
            // Top and bottom are compared by page number; the 1 taken off lets a group that ends
            // exactly at the page's edge count as fitting. With a page of 1000, a group from 900
            // to 1000 stays, and one from 900 to 1050 moves. A group taller than 950 may be split,
            // since the next page would hardly hold it either.
            if (std::floor(top / page) == std::floor((bottom - 1) / page) || bottom - top > page * 0.95)
                continue;
            QTextCursor at(first);
            // Merged, not set: the heading keeps its alignment, margins and shading and only gains
            // the page break before it.
            QTextBlockFormat format;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            at.mergeBlockFormat(format);
        }
    }

    // At least 1, so that DrawDocument() puts out a page in any case.
    int PageCount() { return std::max(1, m_document.pageCount()); }

    // Page `page` of the body, its top at the painter's origin.
    void DrawPage(QPainter &painter, int page)
    {
        const QSizeF size = m_document.pageSize();
        // The shift and the clip below hold for this page's body only; the caller's marks and page
        // number must not be affected by them.
        painter.save();
        // The layout is one tall strip of pages. With a height of 1000, page 2 (counted from 0) is
        // drawn shifted up by 2000, which brings its top to the origin.
        painter.translate(0, -page * size.height());
        const QRectF visible(0, page * size.height(), size.width(), size.height());
        // The painter's clip cuts off whatever reaches beyond the page, while the context's clip
        // below tells the layout which part of the strip is wanted.
        painter.setClipRect(visible);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = visible;
        // Black is set outright, because the palette may come from the application, where a dark
        // theme has light text.
        context.palette.setColor(QPalette::Text, Qt::black);
        m_document.documentLayout()->draw(&painter, context);
        painter.restore();
    }

private:
    void NewBlock(const QTextBlockFormat &format)
    {
        // The document's first block is there already.
        if (m_started)
            m_cursor.insertBlock(format);
        else
            m_cursor.setBlockFormat(format);
        // Mark() reads this too: before the first paragraph the next one begins at 0, afterwards
        // one position past the cursor.
        m_started = true;
    }

    QTextDocument m_document;
    // Stands at the end of the document between calls. Mark() and KeepTogether() take their
    // positions from it, so a method that moves it elsewhere has to bring it back.
    QTextCursor m_cursor;
    bool m_started = false;
    // First and last character position of each group, in the order of the text, which Paginate()
    // relies on when it works from the front to the back.
    QList<std::pair<int, int>> m_groups;
};

// The name's line is there even when the name is missing; the other lines appear only when filled
// in. The report shows them as a column, the notice joins them with commas.
QStringList SweepLines(const TReportSweep &sweep)
{
    QStringList lines{OrElse(sweep.name, u"neuveden"_s)};
    if (!Clean(sweep.address).isEmpty())
        lines << Clean(sweep.address);
    if (!Clean(sweep.ico).isEmpty())
        lines << u"IČO: "_s + Clean(sweep.ico);
    if (!Clean(sweep.phone).isEmpty())
        lines << u"Tel.: "_s + Clean(sweep.phone);
    if (!Clean(sweep.licence).isEmpty())
        lines << u"Oprávnění: "_s + Clean(sweep.licence);
    return lines;
}

// Only the parts that are filled in, so no label stands without its value. With nothing known the
// text is "neuveden", never empty.
QString ApplianceText(const TReportAppliance &a)
{
    QStringList parts;
    if (!Clean(a.kind).isEmpty())
        parts << Clean(a.kind);
    if (!Clean(a.type).isEmpty())
        parts << u"typ "_s + Clean(a.type);
    if (!Clean(a.power).isEmpty())
        parts << u"výkon "_s + WithUnit(a.power, u"kW"_s);
    if (!Clean(a.fuel).isEmpty())
        parts << u"palivo: "_s + Clean(a.fuel);
    if (!Clean(a.place).isEmpty())
        parts << u"umístění: "_s + Clean(a.place);
    return parts.isEmpty() ? u"neuveden"_s : parts.join(u", "_s);
}

// `index` counts from 0 over all the report's flues, the printed number from 1.
QString FlueHeading(const TReportFlue &flue, qsizetype index)
{
    const QString designation = Clean(flue.designation);
    return u"Spalinová cesta %1"_s.arg(index + 1) + (designation.isEmpty() ? QString() : u": "_s + designation);
}

QString LinerText(const TReportFlue &flue)
{
    QString text = Clean(flue.liner);
    // The joining comma depends on whether a liner is named: "nerez" with "150" gives "nerez,
    // průměr 150 mm", the diameter alone "průměr 150 mm", and neither gives "neuvedena".
    if (!Clean(flue.diameter).isEmpty())
        text += (text.isEmpty() ? u"průměr "_s : u", průměr "_s) + WithUnit(flue.diameter, u"mm"_s);
    return text.isEmpty() ? u"neuvedena"_s : text;
}

// A date set for the whole report wins, even over an earlier one of a flue. Without it the
// earliest valid date among the flues counts. The result is invalid when there is none, and the
// caller then leaves the line out.
QDate NextCheck(const TVisitReport &report)
{
    if (report.nextCheck.isValid())
        return report.nextCheck;
    QDate earliest;
    for (const TReportFlue &flue : report.flues) {
        if (flue.nextCheck.isValid() && (!earliest.isValid() || flue.nextCheck < earliest))
            earliest = flue.nextCheck;
    }
    return earliest;
}

QString PlaceAndDate(const TVisitReport &report)
{
    const QString place = Clean(report.place);
    // A report without a date of issue is dated by the visit. A missing place becomes 24 dots, to
    // be filled in by hand.
    const QDate date = report.issued.isValid() ? report.issued : report.date;
    return u"V "_s + (place.isEmpty() ? QString(24, u'.') : place) + u" dne "_s + DayText(date);
}

// What became of an issued report since, on a copy printed again: the
// reader must not take a replaced report, or one rebuilt from today's data,
// for what stands.
void AfterIssue(Paper &paper, const TVisitReport &report)
{
    // Written at the head of both the report and the notice, and nothing at all for a report that
    // is neither replaced nor rebuilt.
    if (!Clean(report.replacedBy).isEmpty())
        paper.Line(u"Nahrazena zprávou č. "_s + Clean(report.replacedBy) + u"."_s, Qt::AlignRight, true);
    if (report.fromTodaysData)
        paper.Line(u"Zpráva vytištěna podle dnešních údajů registru, obsah při vydání nebyl uložen."_s, Qt::AlignRight,
                   true);
}

void FillReport(Paper &paper, const TVisitReport &report)
{
    paper.Heading(Title, 14, Qt::AlignHCenter);
    paper.Line(u"podle vyhlášky č. 34/2016 Sb."_s, Qt::AlignHCenter);
    paper.Line(u"Číslo zprávy: "_s + OrElse(report.number, u"—"_s), Qt::AlignRight, true, 2);
    if (!Clean(report.replaces).isEmpty())
        paper.Line(u"Opravuje zprávu č. "_s + Clean(report.replaces) + u", která tímto pozbývá platnosti."_s,
                   Qt::AlignRight);
    AfterIssue(paper, report);

    QStringList client{u"Zákazník"_s, OrElse(report.clientName, u"neuveden"_s)};
    if (!Clean(report.clientAddress).isEmpty())
        client << Clean(report.clientAddress);
    QStringList sweep = SweepLines(report.sweep);
    // The caption goes in front because Columns() sets the first line of each side in bold; the
    // client's list begins with its caption in the same way.
    sweep.prepend(u"Kominík"_s);
    paper.Columns(sweep, client);
    paper.Field(u"Objekt (adresa stavby)"_s, OrElse(report.building, u"neuvedena"_s));
    paper.Field(u"Datum provedení"_s, OrElse(DayText(report.date), u"neuvedeno"_s));

    for (qsizetype i = 0; i < report.flues.size(); ++i) {
        const TReportFlue &flue = report.flues[i];
        // Taken before the heading is written: from here to KeepTogether() at the end of the loop,
        // the flue's heading and fields form one group.
        const int start = paper.Mark();
        paper.Heading(FlueHeading(flue, i), 11, Qt::AlignLeft, 6, true);
        paper.Field(u"Provedení"_s, OrElse(flue.construction, u"neuvedeno"_s));
        paper.Field(u"Vložka"_s, LinerText(flue));
        paper.Field(u"Účinná výška"_s,
                    Clean(flue.effectiveHeight).isEmpty() ? u"neuvedena"_s : Clean(flue.effectiveHeight) + u" m"_s);
        paper.Field(u"Kouřovod"_s, OrElse(flue.fluePipe, u"neuveden"_s));
        paper.Field(u"Revizní zpráva spalinové cesty"_s, OrElse(flue.revisionReport, u"nedoloženo"_s));
        // With appliances the field is left empty and serves as a caption, and each appliance
        // follows in a line of its own, indented by 5 mm.
        if (flue.appliances.isEmpty())
            paper.Field(u"Připojené spotřebiče"_s, u"žádný není uveden"_s);
        else
            paper.Field(u"Připojené spotřebiče"_s, QString());
        for (qsizetype a = 0; a < flue.appliances.size(); ++a)
            paper.Field(u"Spotřebič %1"_s.arg(a + 1), ApplianceText(flue.appliances[a]), 5);
        paper.Field(u"Provedený úkon"_s, OrElse(flue.task, u"čištění a kontrola spalinové cesty"_s));
        paper.Field(u"Nedostatky odstraněné na místě"_s, OrElse(flue.defectsRemoved, u"žádné"_s));
        paper.Field(u"Nedostatky neodstraněné"_s, OrElse(flue.defectsLeft, u"žádné"_s));
        // A deadline makes sense only for defects that were left. If they were left without one,
        // the line says so and is not dropped.
        if (!Clean(flue.defectsLeft).isEmpty())
            paper.Field(u"Termín jejich odstranění"_s, OrElse(DayText(flue.remedyDeadline), u"neurčen"_s), 5);
        if (flue.danger)
            paper.Line(u"Neodstraněný nedostatek bezprostředně ohrožuje zdraví, život nebo majetek; kominík jej "
                       u"oznamuje příslušnému orgánu."_s,
                       Qt::AlignLeft, true);
        paper.Field(u"Závěr"_s, ConclusionText(flue.conclusion), 0, true);
        paper.Field(u"Doporučení"_s, OrElse(flue.recommendations, u"žádná"_s));
        // The flue's own date, which may differ from the one for the whole report printed near the
        // signatures.
        if (flue.nextCheck.isValid())
            paper.Field(u"Příští kontrola nejpozději do"_s, DayText(flue.nextCheck));
        paper.KeepTogether(start);
    }

    // The last group runs from the note on hidden parts through the signatures, so that the
    // signature lines do not end up alone on a page while the group fits on one.
    const int start = paper.Mark();
    paper.Line(u"Skryté části spalinové cesty nebyly kontrolovány."_s, Qt::AlignLeft, false, 5);
    const QDate next = NextCheck(report);
    if (next.isValid())
        paper.Field(u"Příští kontrola nejpozději do"_s, DayText(next), 0, true);
    paper.Line(PlaceAndDate(report), Qt::AlignLeft, false, 5);
    paper.Signatures({u"Podpis a razítko kominíka"_s, u"Převzal (podpis zákazníka)"_s});
    paper.KeepTogether(start);
}

void FillNotice(Paper &paper, const TVisitReport &report)
{
    paper.Heading(NoticeTitle, 13, Qt::AlignHCenter);
    paper.Line(u"podle § 46 zákona č. 133/1985 Sb., o požární ochraně"_s, Qt::AlignHCenter);
    AfterIssue(paper, report);
    paper.Field(u"Adresát"_s, OrElse(report.authority, u"Hasičský záchranný sbor kraje / stavební úřad"_s), 0, true);
    paper.Field(u"Oznamuje (kominík)"_s, JoinNonEmpty(SweepLines(report.sweep)));
    paper.Field(u"Objekt (adresa stavby)"_s, OrElse(report.building, u"neuvedena"_s));
    // The name has its fallback inside the list, so the field is not empty even when both name and
    // address are missing.
    paper.Field(u"Vlastník nebo uživatel"_s,
                JoinNonEmpty({OrElse(report.clientName, u"neuveden"_s), report.clientAddress}));
    paper.Field(u"Datum zjištění"_s, OrElse(DayText(report.date), u"neuvedeno"_s));
    paper.Field(u"Zjištěno při kontrole, zpráva č."_s, OrElse(report.number, u"—"_s));
    // Skipped flues still count in the numbering: if only the second one is dangerous, it is
    // headed as number 2 here too, the same as in the report.
    for (qsizetype i = 0; i < report.flues.size(); ++i) {
        const TReportFlue &flue = report.flues[i];
        if (!flue.danger)
            continue;
        const int start = paper.Mark();
        paper.Heading(FlueHeading(flue, i), 11, Qt::AlignLeft, 6, true);
        paper.Field(u"Provedení"_s, OrElse(flue.construction, u"neuvedeno"_s));
        for (qsizetype a = 0; a < flue.appliances.size(); ++a)
            paper.Field(u"Spotřebič %1"_s.arg(a + 1), ApplianceText(flue.appliances[a]));
        paper.Field(u"Zjištěný nedostatek"_s, OrElse(flue.defectsLeft, u"neuveden"_s), 0, true);
        if (flue.remedyDeadline.isValid())
            paper.Field(u"Termín odstranění určený kominíkem"_s, DayText(flue.remedyDeadline));
        paper.Field(u"Závěr"_s, ConclusionText(flue.conclusion));
        paper.KeepTogether(start);
    }
    const int start = paper.Mark();
    // A deadline stored with the report goes first; otherwise it is worked out from the day of the
    // visit. With neither, the line gives only the general term of 10 working days.
    QDate by = report.noticeDeadline;
    if (!by.isValid() && report.date.isValid())
        by = DangerNoticeDeadline(report.date);
    const QString deadline = by.isValid()
        ? u"nejpozději do "_s + DayText(by) + u" (do 10 pracovních dnů ode dne zjištění)"_s
        : u"do 10 pracovních dnů ode dne zjištění"_s;
    paper.Field(u"Lhůta pro oznámení"_s, deadline, 0, false);
    paper.Line(PlaceAndDate(report), Qt::AlignLeft, false, 5);
    paper.Signatures({u"Podpis a razítko kominíka"_s});
    paper.KeepTogether(start);
}

// What every page carries outside the flowing text.
struct Margins
{
    // Left the report's number, empty when it has none; right the name of the copy, or of the
    // notice.
    QString left, right;
};

// `first` is shared by all the documents of one print, because the painter's begin() has already
// opened the first page. Two copies of a two-page report and a one-page notice are five pages with
// four newPage() calls. The printed numbers start again with each document: "Strana 1 z 2".
void DrawDocument(QPainter &painter, QPagedPaintDevice &device, Paper &paper, const Margins &marks, qreal band,
                  bool &first)
{
    // The area inside the page's margins. The marks sit at its top and the page number at its
    // bottom, in the bands that the body's height leaves free.
    const QRectF area(0, 0, device.width(), device.height());
    const int pages = paper.PageCount();
    for (int page = 0; page < pages; ++page) {
        if (!first && !device.newPage())
            throw Exception(u"nelze začít další stranu"_s);
        first = false;
        painter.setPen(Qt::black);
        painter.setFont(TextFont(8));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, marks.left);
        painter.setFont(TextFont(8, true));
        painter.drawText(area, Qt::AlignRight | Qt::AlignTop, marks.right);
        painter.setFont(TextFont(8));
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignBottom, u"Strana %1 z %2"_s.arg(page + 1).arg(pages));
        painter.save();
        // Below the upper band; DrawPage() adds its own shift to this one.
        painter.translate(0, band);
        paper.DrawPage(painter, page);
        painter.restore();
    }
}

} // namespace

void PrintVisitReport(QPagedPaintDevice &device, const TVisitReport &report, TReportCopies copies)
{
    // Before the painter begins and before width() and height() are read, as both follow from the
    // margins: an A4 sheet leaves 180 × 273 mm.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
                                     QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        throw Exception(u"nelze začít tisknout"_s);

    // A band above and below the text for the marks and the page number.
    const qreal band = QFontMetricsF(TextFont(8), &device).height() * 2;
    // One band off the top and one off the bottom: a height of 3000 with a band of 60 leaves 2880
    // for the text. DrawDocument() must get the same band, or the text would run into the marks.
    const QSizeF body(device.width(), device.height() - 2 * band);
    const QString number = Clean(report.number).isEmpty() ? QString() : u"Zpráva č. "_s + Clean(report.number);

    // The customer's copy is always printed, the sweep's only when both are asked for.
    QStringList marks{u"Výtisk pro zákazníka"_s};
    if (copies == TReportCopies::Both)
        marks << u"Výtisk pro kominíka"_s;
    bool first = true;
    {
        // Both copies are the same text: laid out once.
        Paper paper(device, body);
        FillReport(paper, report);
        paper.Paginate();
        for (const QString &mark : std::as_const(marks))
            DrawDocument(painter, device, paper, {number, mark}, band, first);
    }
    // Printed once, after the copies, however many of them there are. It is a document of its own,
    // with its own layout and page count.
    if (NeedsNotice(report)) {
        Paper paper(device, body);
        FillNotice(paper, report);
        paper.Paginate();
        DrawDocument(painter, device, paper, {number, u"Oznámení"_s}, band, first);
    }
    // Checked here because the output may fail only when it is finished, and a destructor could
    // not tell the caller.
    if (!painter.end())
        throw Exception(u"nelze dokončit tisk"_s);
}

QByteArray VisitReportPdf(const TVisitReport &report, TReportCopies copies)
{
    QByteArray bytes;
    {
        // The inner scope destroys the writer first and then the buffer. `bytes` lives outside it
        // and is returned only when both are gone.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Set before anything is painted, since the page's width and height in device units, and
        // with them the whole layout, depend on it.
        writer.setResolution(300);
        writer.setCreator(u"Vorbany"_s);
        writer.setTitle(Title + (Clean(report.number).isEmpty() ? QString() : u" č. "_s + Clean(report.number)));
        PrintVisitReport(writer, report, copies);
    } // the writer finishes the file as it goes
    return bytes;
}

void SaveVisitReportPdf(const QString &path, const TVisitReport &report, TExisting existing, TReportCopies copies)
{
    // The whole PDF is made in memory before the path is touched, so a failure while painting
    // leaves the disk as it was.
    const QByteArray pdf = VisitReportPdf(report, copies);
    if (existing == TExisting::Keep) {
        Fs::NewFile file(path);
        file.Write(pdf);
        file.Commit();
        return;
    }
    // The user agreed to replace the file: the old one stays until the new
    // one is whole.
    const QString kind = Fs::NonRegularFileKind(path);
    // Whatever is at the path and is not a regular file is refused by name, before QSaveFile opens
    // anything.
    if (!kind.isEmpty())
        throw Exception(u"cannot write "_s + path + u": it is "_s + kind);
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure; a write of fewer bytes than the
    // PDF has counts as one. QSaveFile writes to a temporary file and drops it if commit() was not
    // reached, so the old file then stays as it is.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw Exception(u"cannot write "_s + path + u": "_s + file.errorString());
}
