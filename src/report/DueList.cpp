// SPDX-License-Identifier: GPL-3.0-or-later
#include "DueList.h"

#include "DateText.h"
#include "DueBand.h"
#include "Errors.h"
#include "FieldNames.h"
#include "Fields.h"
#include "Table.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCollator>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

using namespace Qt::StringLiterals;

QList<TDueCustomer> DueCustomers(TADOTable &table,
                                 const std::function<void(qint64 id, const EConvertError &)> &unreadable)
{
    const TField &id = *table.FieldByName(RegisterField::Id);
    const TField &inspected = *table.FieldByName(RegisterField::InspectionDate);
    const TField &name = *table.FieldByName(RegisterField::Name);
    const TField &address = *table.FieldByName(RegisterField::Address);
    const TField &phone = *table.FieldByName(RegisterField::Contact);
    const TField &email = *table.FieldByName(RegisterField::Email);

    QList<TDueCustomer> due;
    const TDateTime today = Date();
    for (table.First(); !table.Eof(); table.Next()) {
        int months = 0;
        try {
            months = DueBand(inspected.AsDateTime(), today);
        } catch (const EConvertError &e) {
            if (!unreadable)
                throw;
            unreadable(id.AsString().toLongLong(), e);
            continue;
        }
        if (months == 0)
            continue;
        due.append({id.AsString().toLongLong(), name.AsString(), address.AsString(), phone.AsString(), email.AsString(),
                    inspected.AsString(), months});
    }
    return due;
}

QString BandWords(int months)
{
    switch (months) {
    case 12: return u"Neuskutečněno"_s;
    case 11: return u"Do měsíce"_s;
    case 10: return u"Do 2 měsíců"_s;
    }
    return {};
}

void SortByAddress(QList<TDueCustomer> &customers)
{
    // Czech order, and "Zlín 9" before "Zlín 12".
    QCollator collator(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(customers.begin(), customers.end(), [&](const TDueCustomer &a, const TDueCustomer &b) {
        if (const int order = collator.compare(a.address, b.address))
            return order < 0;
        return collator.compare(a.name, b.name) < 0;
    });
}

namespace {

QFont TextFont(qreal points, bool bold = false)
{
    QFont font(u"DejaVu Sans"_s);
    font.setStyleHint(QFont::SansSerif);
    // No "fi" ligature: an address copied from the PDF must stay as typed.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A register's text may hold line breaks and control characters; on paper
// they would only break the table.
QString OneLine(const QString &text)
{
    QString line = text;
    for (QChar &c : line) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            c = u' ';
    }
    return line.simplified();
}

void FillTable(QTextDocument &document, const QList<TDueCustomer> &customers)
{
    QTextCursor cursor(&document);
    if (customers.isEmpty()) {
        cursor.insertText(u"Žádný zákazník není na řadě."_s);
        return;
    }
    const QStringList headings{u"Příjmení a jméno"_s, u"Adresa"_s, u"Kontakt"_s, u"Email"_s,
                               u"Datum kontroly"_s,   u"Stav"_s};
    QTextTableFormat format;
    format.setHeaderRowCount(1);
    format.setBorderCollapse(true);
    format.setBorder(0.5);
    format.setBorderBrush(Qt::black);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setColumnWidthConstraints({
        QTextLength(QTextLength::PercentageLength, 19),
        QTextLength(QTextLength::PercentageLength, 25),
        QTextLength(QTextLength::PercentageLength, 12),
        QTextLength(QTextLength::PercentageLength, 21),
        QTextLength(QTextLength::PercentageLength, 10),
        QTextLength(QTextLength::PercentageLength, 13),
    });
    QTextTable *table = cursor.insertTable(int(customers.size()) + 1, int(headings.size()), format);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (int column = 0; column < headings.size(); ++column)
        table->cellAt(0, column).firstCursorPosition().insertText(headings[column], bold);
    for (int row = 0; row < customers.size(); ++row) {
        const TDueCustomer &c = customers[row];
        const QStringList cells{c.name, c.address, c.phone, c.email, c.inspected, BandWords(c.months)};
        for (int column = 0; column < cells.size(); ++column)
            table->cellAt(row + 1, column).firstCursorPosition().insertText(OneLine(cells[column]));
    }
}

} // namespace

void PrintDueList(QPagedPaintDevice &device, const QList<TDueCustomer> &customers, const QDate &today)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw Exception(u"nelze začít tisknout"_s);

    const QRectF area(0, 0, device.width(), device.height());
    const QFont headerFont = TextFont(9);
    const QFont titleFont = TextFont(12, true);
    const qreal headerHeight = QFontMetricsF(titleFont, &device).height() * 1.8;

    QTextDocument document;
    document.documentLayout()->setPaintDevice(&device);
    document.setDefaultFont(TextFont(9));
    document.setDocumentMargin(0);
    document.setPageSize(QSizeF(area.width(), area.height() - headerHeight));
    FillTable(document, customers);

    const QString date = today.toString(u"d. M. yyyy"_s);
    const int pages = std::max(1, document.pageCount());
    const qreal bodyHeight = document.pageSize().height();
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            device.newPage();
        painter.setPen(Qt::black);
        painter.setFont(titleFont);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, u"Zákazníci na řadě ke kontrole"_s);
        painter.setFont(headerFont);
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, date);
        painter.drawText(area, Qt::AlignRight | Qt::AlignTop, u"Strana %1 z %2"_s.arg(page + 1).arg(pages));

        painter.save();
        painter.translate(0, headerHeight - page * bodyHeight);
        const QRectF visible(0, page * bodyHeight, area.width(), bodyHeight);
        painter.setClipRect(visible);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = visible;
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    if (!painter.end())
        throw Exception(u"nelze dokončit tisk"_s);
}

namespace {

// A PDF in memory, so that the caller decides where and how it is stored.
class PdfInMemory
{
public:
    PdfInMemory()
        : m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::WriteOnly);
        m_writer.emplace(&m_buffer);
        m_writer->setResolution(300);
        m_writer->setCreator(u"Vorbany"_s);
    }
    QPdfWriter &Writer() { return *m_writer; }
    QByteArray Finish()
    {
        m_writer.reset(); // writes the end of the file
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::optional<QPdfWriter> m_writer;
};

} // namespace

QByteArray DueListPdf(QList<TDueCustomer> customers, const QDate &today)
{
    SortByAddress(customers);
    PdfInMemory pdf;
    pdf.Writer().setTitle(u"Zákazníci na řadě ke kontrole"_s);
    pdf.Writer().setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                           QPageLayout::Millimeter));
    PrintDueList(pdf.Writer(), customers, today);
    return pdf.Finish();
}
