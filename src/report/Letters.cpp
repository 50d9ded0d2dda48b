// SPDX-License-Identifier: GPL-3.0-or-later
#include "Letters.h"

#include "Errors.h"
#include "Paper.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <optional>

using namespace Qt::StringLiterals;


// Writes the letters into one PDF held in memory, a page for each, by painting every block at a
// fixed place on the sheet. The sender's lines are put together once before the loop and repeated
// on each page, while address, subject and body come from the letter at hand. The painter must end
// before the PDF is finished, because finishing destroys the writer it paints on.
QByteArray LettersPdf(const QList<TLetter> &letters, const TLetterSender &sender, const QDate &today)
{
    PdfInMemory pdf;
    QPdfWriter &device = pdf.Writer();
    device.setTitle(u"Připomínky kontroly komína"_s);
    // Without margins the origin is the sheet's corner, so the millimetres below count from the
    // paper's edge.
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // At the 300 dpi PdfInMemory sets, this is about 11.8 dots, and mm(25) about 295.
    const qreal dotsPerMm = device.resolution() / 25.4;
    auto mm = [dotsPerMm](qreal millimetres) { return millimetres * dotsPerMm; };

    QPainter painter;
    if (!painter.begin(&device))
        throw Exception(u"nelze začít psát dopisy"_s);
    const QString date = today.toString(u"d. M. yyyy"_s);
    QStringList senderAddress;
    // Split before OneLine, which would turn the line breaks into spaces.
    for (const QString &part : sender.address.split(u'\n'))
        if (!OneLine(part).isEmpty())
            senderAddress << OneLine(part);
    QStringList head = senderAddress;
    if (!OneLine(sender.phone).isEmpty())
        head << u"tel. "_s + OneLine(sender.phone);
    if (!OneLine(sender.email).isEmpty())
        head << OneLine(sender.email);
    if (!OneLine(sender.ico).isEmpty())
        head << u"IČO "_s + OneLine(sender.ico);
    QStringList returnParts{OneLine(sender.name)};
    returnParts << senderAddress;
    // An empty name would otherwise leave the return address starting with a comma.
    returnParts.removeAll(QString());
    const QString returnAddress = returnParts.join(u", "_s);
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const TLetter &letter = letters[i];
        // Beginning the painter has already opened the first page.
        if (i > 0)
            device.newPage();
        painter.setPen(Qt::black);

        // The letterhead, right of where the window's field begins.
        painter.setFont(TextFont(11, true));
        painter.drawText(QRectF(mm(25), mm(15), mm(165), mm(6)), Qt::AlignLeft | Qt::AlignTop, OneLine(sender.name));
        painter.setFont(TextFont(9));
        painter.drawText(QRectF(mm(25), mm(21), mm(165), mm(20)), Qt::AlignLeft | Qt::AlignTop, head.join(u'\n'));
        // The return address, small, in the window above the customer's.
        if (!returnAddress.isEmpty()) {
            painter.setFont(TextFont(7));
            painter.drawText(QRectF(mm(25), mm(45), mm(80), mm(4)), Qt::AlignLeft | Qt::AlignTop, returnAddress);
        }

        // The address field of a DL window envelope (DIN 5008, form B):
        // 20 mm from the left edge, 45 mm from the top, 85 x 45 mm.
        painter.setFont(TextFont(11));
        QStringList addressLines{OneLine(letter.name)};
        for (const QString &part : letter.address.split(u'\n'))
            if (!OneLine(part).isEmpty())
                addressLines << OneLine(part);
        // Starts below the return address and ends at 90 mm, the window's lower edge (45 + 45).
        painter.drawText(QRectF(mm(25), mm(50), mm(80), mm(40)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         addressLines.join(u'\n'));

        painter.setFont(TextFont(10));
        painter.drawText(QRectF(mm(25), mm(98.5), mm(165), mm(6)), Qt::AlignRight | Qt::AlignTop, date);
        painter.setFont(TextFont(11, true));
        painter.drawText(QRectF(mm(25), mm(105), mm(165), mm(8)), Qt::AlignLeft | Qt::AlignTop,
                         OneLine(letter.subject));

        QTextDocument body;
        // Lays the text out at the PDF's resolution, so that point sizes and the width in dots
        // agree.
        body.documentLayout()->setPaintDevice(&device);
        body.setDefaultFont(TextFont(11));
        // The default margin would push the body right of the 25 mm edge the other blocks share.
        body.setDocumentMargin(0);
        body.setPlainText(letter.text);
        body.setTextWidth(mm(160));
        painter.save();
        painter.translate(mm(25), mm(118));
        // Keeps the body between 118 and 278 mm of the sheet's 297; nothing runs on to another
        // page.
        const QRectF clip(0, 0, mm(160), mm(160));
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, Qt::black);
        body.documentLayout()->draw(&painter, context);
        // Undoes the shift and the clip, which would otherwise carry over to the next letter.
        painter.restore();
    }
    if (!painter.end())
        throw Exception(u"nelze dokončit dopisy"_s);
    return pdf.Finish();
}
