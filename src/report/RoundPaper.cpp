// SPDX-License-Identifier: GPL-3.0-or-later
// The round on A4, to take along and fill in at each door.
#include "Errors.h"
#include "Paper.h"
#include "Round.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// One paragraph of a block, in a single weight. Height() and Block() both build the 10-point font
// from `bold`, so the measured height is the height drawn.
struct TBlockLine
{
    QString text;
    bool bold = false;
};

// Lays the round out from top to bottom. `m_y` is where the next thing goes, in device units from
// the top of the page, and each drawing step moves it down. The device and the painter are only
// referred to, so both must outlive this object.
class TRoundPainter
{
public:
    TRoundPainter(QPagedPaintDevice &device, QPainter &painter, const QString &title)
        : m_device(device)
        , m_painter(painter)
        , m_title(title)
    {
        // Device units per millimetre, for example 300 / 25.4 ≈ 11.8 at 300 dpi. It has to be set
        // before Head(), which already places its text through mm().
        m_mm = device.logicalDpiY() / 25.4;
        Head();
    }

    qreal mm(qreal millimetres) const { return millimetres * m_mm; }

    // The height a line takes, wrapped to the text width.
    qreal Height(const TBlockLine &line) const
    {
        // Measured for the device, since a screen's metrics would wrap the text at other places
        // than the page does.
        const QFontMetricsF metrics(TextFont(10, line.bold), &m_device);
        return metrics.boundingRect(QRectF(0, 0, Width(), mm(200)), Qt::TextWordWrap, line.text).height();
    }

    // A block stays whole on one page where it fits one.
    void Block(const QList<TBlockLine> &lines, bool tickBoxes)
    {
        // The 3 mm here are the 1 + 2 mm around the closing rule below, and the 9 mm are the 2 + 7
        // mm of the tick row. A changed step below needs the same change here, or the page break
        // is decided on a wrong height.
        qreal height = mm(3);
        for (const TBlockLine &line : lines)
            height += Height(line);
        if (tickBoxes)
            height += mm(9);
        // The body runs from 24 mm to 282 mm. A block already at the top of a page stays there
        // even if it is taller than those 258 mm; otherwise it would leave an empty page behind
        // it.
        if (m_y + height > mm(297 - 15) && m_y > m_top)
            NewPage();
        for (const TBlockLine &line : lines) {
            m_painter.setFont(TextFont(10, line.bold));
            const qreal h = Height(line);
            m_painter.drawText(QRectF(mm(15), m_y, Width(), h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                               line.text);
            m_y += h;
        }
        if (tickBoxes) {
            m_y += mm(2);
            m_painter.setFont(TextFont(10));
            const QRectF box(mm(15), m_y, mm(4.5), mm(4.5));
            m_painter.drawRect(box);
            m_painter.drawText(QRectF(mm(22), m_y, mm(40), mm(5)), Qt::AlignLeft | Qt::AlignVCenter, u"hotovo"_s);
            m_painter.drawText(QRectF(mm(70), m_y, mm(40), mm(5)), Qt::AlignLeft | Qt::AlignVCenter, u"Zaplaceno:"_s);
            m_painter.drawLine(QPointF(mm(92), m_y + mm(4.5)), QPointF(mm(135), m_y + mm(4.5)));
            m_painter.drawText(QRectF(mm(137), m_y, mm(10), mm(5)), Qt::AlignLeft | Qt::AlignVCenter, u"Kč"_s);
            m_y += mm(7);
        }
        m_y += mm(1);
        m_painter.drawLine(QPointF(mm(15), m_y), QPointF(mm(195), m_y));
        m_y += mm(2);
    }

    void Heading(const QString &text)
    {
        const TBlockLine line{text, true};
        // Breaks the page unless 20 mm and the line's height are left above the 282 mm limit; the
        // heading itself takes 11 mm of them.
        if (m_y + Height(line) + mm(20) > mm(297 - 15))
            NewPage();
        m_y += mm(3);
        m_painter.setFont(TextFont(12, true));
        m_painter.drawText(QRectF(mm(15), m_y, Width(), mm(8)), Qt::AlignLeft | Qt::AlignTop, text);
        m_y += mm(8);
    }

private:
    qreal Width() const { return mm(180); }

    // Serves the first page, which the painter's begin() has opened, and each later one from
    // NewPage(). The number is raised before it is printed, so the count starts at 1.
    void Head()
    {
        m_painter.setPen(Qt::black);
        m_painter.setFont(TextFont(14, true));
        m_painter.drawText(QRectF(mm(15), mm(12), mm(150), mm(9)), Qt::AlignLeft | Qt::AlignTop, m_title);
        m_painter.setFont(TextFont(9));
        m_painter.drawText(QRectF(mm(150), mm(12), mm(45), mm(9)), Qt::AlignRight | Qt::AlignTop,
                           u"strana %1"_s.arg(++m_page));
        m_top = m_y = mm(24);
    }
    void NewPage()
    {
        if (!m_device.newPage())
            throw Exception(u"nelze přidat stranu plánu dne"_s);
        Head();
    }

    QPagedPaintDevice &m_device;
    QPainter &m_painter;
    QString m_title;
    qreal m_mm = 1;
    qreal m_y = 0;
    // Where the body begins on the current page; `m_y` equal to it means nothing is drawn there
    // yet.
    qreal m_top = 0;
    int m_page = 0;
};

QString DayTitle(const TRound &round)
{
    const QString from = round.from.toString(u"d. M. yyyy"_s);
    if (round.from == round.to)
        return u"Plán dne "_s + from;
    return u"Plán od "_s + from + u" do "_s + round.to.toString(u"d. M. yyyy"_s);
}

} // namespace

QString RoundTitle(const TRound &round)
{
    return DayTitle(round);
}

void PaintRound(QPagedPaintDevice &device, const TRound &round)
{
    // Set before the painter begins, so that the first page has it too. The margins are zero
    // because TRoundPainter counts from the sheet's corner and keeps its own 15 mm at the sides.
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        throw Exception(u"nelze začít psát plán dne"_s);
    TRoundPainter paper(device, painter, DayTitle(round));
    int stops = 0;
    for (const TRoundStop &stop : round.stops) {
        const TBooking &booking = stop.booking;
        if (booking.state == TBookingState::Cancelled)
            continue;
        // Counts the printed stops only: a round whose visits were all cancelled still gets the
        // line that nothing is booked.
        ++stops;
        // Nothing else separates the days on paper, so in a round of several days each stop
        // carries its own date before the times.
        QString head
            = round.from == round.to ? StopTimes(booking) : booking.start.toString(u"d. M. "_s) + StopTimes(booking);
        head += u"  "_s
            + (stop.customerFound ? OneLine(stop.name) : u"zákazník %1 už v rejstříku není"_s.arg(booking.customerId));
        if (!OneLine(booking.task).isEmpty())
            head += u" – "_s + OneLine(booking.task);
        if (booking.state == TBookingState::Done)
            head += u" (hotovo)"_s;
        QList<TBlockLine> lines{{head, true}};
        // An empty address is removed again below, so that the line does not begin with a comma
        // when only the phone is known.
        QStringList where{OneLine(stop.address)};
        if (!OneLine(stop.phone).isEmpty())
            where << u"tel. "_s + OneLine(stop.phone);
        where.removeAll(QString());
        if (!where.isEmpty())
            lines << TBlockLine{where.join(u", "_s)};
        for (const QString &flue : stop.flues)
            lines << TBlockLine{OneLine(flue)};
        for (const QString &defect : stop.defects)
            lines << TBlockLine{u"Nedostatek: "_s + OneLine(defect)};
        if (!OneLine(booking.note).isEmpty())
            lines << TBlockLine{u"Poznámka: "_s + OneLine(booking.note)};
        if (!OneLine(stop.note).isEmpty())
            lines << TBlockLine{u"Poznámka zákazníka: "_s + OneLine(stop.note)};
        paper.Block(lines, true);
    }
    if (stops == 0)
        paper.Block({{u"Na tento den není nic objednáno."_s}}, false);
    if (!round.offers.isEmpty()) {
        paper.Heading(u"Lze nabídnout (termín do 30 dnů)"_s);
        for (const TRoundOffer &offer : round.offers) {
            QStringList where{OneLine(offer.address)};
            if (!OneLine(offer.phone).isEmpty())
                where << u"tel. "_s + OneLine(offer.phone);
            where.removeAll(QString());
            // Name in bold, then the address with the phone, then the tasks due. There is no tick
            // row, as no visit is booked.
            paper.Block({{OneLine(offer.name), true}, {where.join(u", "_s)}, {OneLine(offer.what.join(u"; "_s))}},
                        false);
        }
    }
    // Ended here and not left to the destructor, which could not report that the last page failed.
    if (!painter.end())
        throw Exception(u"nelze dokončit plán dne"_s);
}

QByteArray RoundPdf(const TRound &round)
{
    // The title is set before any page is painted, and Finish() comes after PaintRound() has ended
    // its painter on the writer.
    PdfInMemory pdf;
    pdf.Writer().setTitle(DayTitle(round));
    PaintRound(pdf.Writer(), round);
    return pdf.Finish();
}
