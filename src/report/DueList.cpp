// SPDX-License-Identifier: GPL-3.0-or-later
#include "DueList.h"

#include "DateText.h"
#include "DueBand.h"
#include "Errors.h"
#include "FieldNames.h"
#include "Fields.h"
#include "Paper.h"
#include "Round.h"
#include "Table.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCollator>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

// Gathers the customers due for inspection, puts them in order of address and lays them out as a
// table on paged paper or in a PDF. DueCustomers() goes by the yearly bands alone, while
// DueCustomersByFlue() merges those bands with what is due on single flues. TDueListPainter first
// measures the rows in batches and only then paints page by page, because each header states the
// total number of pages. It is driven by calling Step() until that returns false, then Finish().
// WriteDueListPdf() sorts its own copy of the list, whereas PrintDueList() keeps the order it is
// given.
TDueCustomerFields::TDueCustomerFields(TADOTable &table)
    : m_id(*table.FieldByName(RegisterField::Id))
    , m_name(*table.FieldByName(RegisterField::Name))
    , m_address(*table.FieldByName(RegisterField::Address))
    , m_phone(*table.FieldByName(RegisterField::Contact))
    , m_email(*table.FieldByName(RegisterField::Email))
    , m_note(*table.FieldByName(RegisterField::Note))
    , m_inspected(*table.FieldByName(RegisterField::InspectionDate))
{
}

// Text that is no number, an empty one included, gives 0.
qint64 TDueCustomerFields::CurrentId() const
{
    return m_id.AsString().toLongLong();
}

// Fills in only what the record itself holds; band, months and flues are left for the caller to
// set.
void TDueCustomerFields::ReadCurrent(TDueCustomer &customer) const
{
    customer.id = CurrentId();
    customer.name = m_name.AsString();
    customer.address = m_address.AsString();
    customer.phone = m_phone.AsString();
    customer.email = m_email.AsString();
    customer.note = m_note.AsString();
    customer.inspected = m_inspected.AsString();
}

// The callback gets just the band and reads the rest through the table's fields, so it depends on
// the current record being the one the walk reports. Customers come out in the order of the walk.
QList<TDueCustomer> DueCustomers(TADOTable &table,
                                 const std::function<void(qint64 id, const EConvertError &)> &unreadable)
{
    const TDueCustomerFields fields(table);
    QList<TDueCustomer> due;
    WalkDue(
        table, Date(),
        [&](TDueBand band) {
        TDueCustomer &customer = due.emplace_back();
        fields.ReadCurrent(customer);
        customer.months = DueMonths(band);
        customer.band = band;
        },
        unreadable);
    return due;
}

// Works in three passes: index the register's rows by ID, walk the due items from `day` to 60 days
// later and merge them into one entry per customer, then fill in the texts from the rows.
// Customers stand in the order in which the walk first mentions them.
QList<TDueCustomer> DueCustomersByFlue(TADOTable &table, TFlueRegister &flues, const QDate &day, const QString &town)
{
    const auto column = [&table](QStringView field) { return table.FieldByName(field)->Index(); };
    const int id = column(RegisterField::Id), address = column(RegisterField::Address),
              inspected = column(RegisterField::InspectionDate);
    // The rows of the town chosen, by ID; read by row, so that the grid's
    // current record stays where the user left it.
    QHash<qint64, int> rows;
    for (int row = 0; row < table.RowCount(); ++row) {
        if (!town.isEmpty() && TownOf(table.RowValue(row, address).value_or(QString())) != town)
            continue;
        bool ok = false;
        const qint64 key = table.RowValue(row, id).value_or(QString()).toLongLong(&ok);
        // A row whose ID is no number is left out, as it could not be matched to a due item.
        // Should an ID occur twice, the later row wins.
        if (ok)
            rows.insert(key, row);
    }
    // Holds positions in `due` instead of pointers, because appending may move the entries.
    QHash<qint64, qsizetype> at;
    QList<TDueCustomer> due;
    std::optional<EConvertError> unreadable;
    const TDateTime today{day};
    flues.WalkDue(day, day.addDays(60), [&](const TFlueRegister::TDueItem &item) {
        const auto row = rows.constFind(item.customerId);
        // Also how the town takes effect: customers of other towns never got into `rows`.
        if (row == rows.cend())
            return;
        std::optional<TDueBand> band;
        // An item with flueId 0 stands for the customer as a whole and sets the band; the others
        // add a text to `flues`. A customer may get both, and Cells() then prints the flues.
        if (item.flueId == 0) {
            // The yearly rule in the overview's own bands, on the day chosen.
            const QString date = table.RowValue(*row, inspected).value_or(QString());
            try {
                band = DueBandOf(date, today, table.DateSettings());
            } catch (const EConvertError &e) {
                // Only the first unreadable date is kept, and it is thrown after the walk has
                // ended, not from inside the callback. The caller then gets the error instead of a
                // list.
                if (!unreadable)
                    unreadable.emplace(u"Záznam ID "_s + QString::number(item.customerId) + u": "_s + e.Message());
                return;
            }
            // Has to come before the entry is made, or a customer with nothing due would be
            // listed.
            if (*band == TDueBand::None)
                return;
        }
        if (!at.contains(item.customerId)) {
            at.insert(item.customerId, due.size());
            due.append(TDueCustomer{});
            due.last().id = item.customerId;
        }
        TDueCustomer &customer = due[at[item.customerId]];
        if (band) {
            customer.band = *band;
            customer.months = DueMonths(*band);
            return;
        }
        if (!customer.flues.isEmpty())
            customer.flues += u"; "_s;
        customer.flues += DueItemText(item, day);
    });
    if (unreadable)
        throw *unreadable;
    const int name = column(RegisterField::Name), phone = column(RegisterField::Contact),
              email = column(RegisterField::Email), note = column(RegisterField::Note);
    for (TDueCustomer &customer : due) {
        // The ID is sure to be found, since the walk above skipped customers without a row; the
        // default of 0 would otherwise pass for the first row.
        const int row = rows.value(customer.id);
        const auto value = [&](int index) { return table.RowValue(row, index).value_or(QString()); };
        customer.name = value(name);
        customer.address = value(address);
        customer.phone = value(phone);
        customer.email = value(email);
        customer.note = value(note);
        customer.inspected = value(inspected);
    }
    return due;
}

// Offers each town once; rows whose address yields no town add nothing.
QStringList RegisterTowns(TADOTable &table)
{
    const int address = table.FieldByName(RegisterField::Address)->Index();
    QSet<QString> towns;
    for (int row = 0; row < table.RowCount(); ++row) {
        const QString town = TownOf(table.RowValue(row, address).value_or(QString()));
        if (!town.isEmpty())
            towns.insert(town);
    }
    QStringList sorted(towns.cbegin(), towns.cend());
    // The set has no order of its own. Numeric mode puts "Praha 2" before "Praha 10".
    QCollator collator(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    collator.setNumericMode(true);
    std::sort(sorted.begin(), sorted.end(), collator);
    return sorted;
}

// With the label "Komín", a due date of 5 March 2024 and today 10 March, the line ends in "do
// 5.3.2024 (termín už uplynul)". A date equal to today is not yet past. An empty label drops the
// colon too.
QString DueItemText(const TFlueRegister::TDueItem &item, const QDate &today)
{
    const QString label = item.flueLabel.trimmed();
    QString line = label.isEmpty() ? QString() : label + u": "_s;
    line += DueWhatText(item.what);
    // A date is printed only below this point, as a flue never done has none to show. The verb's
    // ending follows the gender of the Czech noun: neuter for a cleaning, feminine for the rest.
    if (item.due.never)
        return line
            + (item.what == TFlueRegister::TDueItem::TWhat::Cleaning ? u" dosud neproběhlo"_s : u" dosud neproběhla"_s);
    line += u" do "_s + item.due.date.toString(u"d.M.yyyy"_s);
    if (item.due.date < today)
        line += u" (termín už uplynul)"_s;
    return line;
}

// Gives an empty text for None, as it does for a value outside the enumeration.
QString BandWords(TDueBand band)
{
    switch (band) {
    case TDueBand::Overdue: return u"Neuskutečněno"_s;
    case TDueBand::WithinMonth: return u"Do měsíce"_s;
    case TDueBand::WithinTwoMonths: return u"Do 2 měsíců"_s;
    case TDueBand::NeverInspected: return u"dosud bez kontroly"_s;
    case TDueBand::None: break;
    }
    return {};
}

// Any number other than 12, 11 and 10, 0 included, reads as never inspected.
QString BandWords(int months)
{
    switch (months) {
    case 12: return BandWords(TDueBand::Overdue);
    case 11: return BandWords(TDueBand::WithinMonth);
    case 10: return BandWords(TDueBand::WithinTwoMonths);
    }
    return BandWords(TDueBand::NeverInspected);
}

// Orders by town, then street, then name; customers equal in all three keep their order, as the
// sort is stable. The list is replaced only at the end, once the sorted copy is complete.
void SortByAddress(QList<TDueCustomer> &customers)
{
    // Czech order, and "Hlavní 9" before "Hlavní 10". A sort key, made once
    // per customer, compares far faster than the collator at a million;
    // the few towns get a rank instead, and names are compared only
    // between neighbours at one address.
    QCollator collator(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Keyed
    {
        int town;
        QCollatorSortKey street;
        qsizetype index;
    };
    QHash<QString, int> towns;
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(customers.size()));
    for (qsizetype i = 0; i < customers.size(); ++i) {
        const QString &address = customers[i].address;
        // The town is what follows the last comma or line break: "Hlavní 9, Brno" is cut at 8 into
        // the street "Hlavní 9" and the town "Brno". Without either, `cut` is -1, the whole
        // address counts as the town and the street is empty.
        const qsizetype cut = std::max(address.lastIndexOf(u','), address.lastIndexOf(u'\n'));
        const QString town = (cut < 0 ? address : address.mid(cut + 1)).simplified();
        auto rank = towns.constFind(town);
        // Towns are numbered from 0 as they first appear. These numbers say nothing about order;
        // townOrder translates them once all the towns are known.
        if (rank == towns.cend())
            rank = towns.insert(town, int(towns.size()));
        keyed.push_back({rank.value(), collator.sortKey(cut < 0 ? QString() : address.left(cut).simplified()), i});
    }
    QStringList townNames = towns.keys();
    std::sort(townNames.begin(), townNames.end(), collator);
    // Indexed by a town's number, giving its place in the alphabet. If Praha came first (0) and
    // Brno second (1), townOrder is {1, 0}, and Brno sorts ahead.
    std::vector<int> townOrder(size_t(townNames.size()));
    for (qsizetype i = 0; i < townNames.size(); ++i)
        townOrder[size_t(towns.value(townNames[i]))] = int(i);
    towns.clear();

    // Names are read from `customers` through the index, so the entries must stay where they are
    // until the sort is done; only the loop after it may move them out.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        if (a.town != b.town)
            return townOrder[size_t(a.town)] < townOrder[size_t(b.town)];
        if (const int order = a.street.compare(b.street))
            return order < 0;
        return collator.compare(customers[a.index].name, customers[b.index].name) < 0;
    });
    QList<TDueCustomer> sorted;
    sorted.reserve(customers.size());
    for (const Keyed &k : keyed)
        sorted.append(std::move(customers[k.index]));
    customers = std::move(sorted);
}

namespace {

// A cell's text within its width: one line where it fits, which most do
// and which costs one measurement; otherwise wrapped at words, or within a
// word too long for the cell.
class CellText
{
public:
    // Measures for the given device, so widths and heights are in its own units and match what is
    // painted there.
    CellText(const QFont &font, const QPaintDevice *device)
        : m_font(font)
        , m_device(device)
        , m_metrics(font, device)
    {
        m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
    qreal LineSpacing() const { return m_metrics.lineSpacing(); }

    // Empty text still counts as one line, so a row of empty cells keeps a normal height.
    int Lines(const QString &text, qreal width) const
    {
        if (text.isEmpty() || m_metrics.horizontalAdvance(text) <= width)
            return 1;
        QTextLayout layout(text, m_font, m_device);
        return std::max(1, wrap(layout, width));
    }

    // The one-line case uses the painter's current font, so the caller has to set the same font
    // this object was made with; the wrapped case brings its own. drawText() takes the baseline,
    // hence the ascent, while the layout is placed by its top left corner.
    void Draw(QPainter &painter, const QString &text, const QPointF &topLeft, qreal width) const
    {
        if (text.isEmpty())
            return;
        if (m_metrics.horizontalAdvance(text) <= width) {
            painter.drawText(topLeft + QPointF(0, m_metrics.ascent()), text);
            return;
        }
        QTextLayout layout(text, m_font, m_device);
        wrap(layout, width);
        layout.draw(&painter, topLeft);
    }

private:
    // Shared by Lines() and Draw(), so a text breaks the same way when measured and when painted.
    // Lines are placed by the font's line spacing because rowHeight() reckons with the same
    // figure.
    int wrap(QTextLayout &layout, qreal width) const
    {
        layout.setTextOption(m_option);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, lines * m_metrics.lineSpacing()));
            ++lines;
        }
        layout.endLayout();
        return lines;
    }

    QFont m_font;
    const QPaintDevice *m_device;
    QFontMetricsF m_metrics;
    QTextOption m_option;
};

const QString ListTitle = u"Zákazníci na řadě ke kontrole"_s;

// The columns' headings and their shares of the page's width.
struct Column
{
    QString heading;
    qreal share;
};
// The shares add up to 1, so the table fills the page's width and the last column ends at the
// closing rule. On A4 landscape with 12 mm margins, 273 mm remain, and the address gets 0.18 of
// that, about 49 mm. The order must match Cells().
const std::array<Column, 7> Columns{{
    {u"Příjmení a jméno"_s, 0.14},
    {u"Adresa"_s, 0.18},
    {u"Kontakt"_s, 0.09},
    {u"Email"_s, 0.17},
    {u"Datum kontroly"_s, 0.08},
    {u"Stav"_s, 0.13},
    {u"Poznámka"_s, 0.21},
}};

// Called once to measure a row and again to paint it, so it must give the same texts both times.
std::array<QString, Columns.size()> Cells(const TDueCustomer &c)
{
    return {OneLine(c.name),  OneLine(c.address),   OneLine(c.phone),
            OneLine(c.email), OneLine(c.inspected), c.flues.isEmpty() ? BandWords(c.band) : OneLine(c.flues),
            OneLine(c.note)};
}

// Rows are laid out in batches of this many per step, so that a caller
// showing progress gets control back often.
constexpr qsizetype RowsPerStep = 500;

} // namespace

// The state of one print run. It keeps references to the device and the customers, so both must
// outlive it, and the list must not change between measuring and painting: the heights and page
// starts refer to its rows by number.
struct TDueListPainter::Layout
{
    Layout(QPagedPaintDevice &device, const QList<TDueCustomer> &customers, const QDate &today)
        : device(device)
        , customers(customers)
        , date(today.toString(u"d. M. yyyy"_s))
        , cell(TextFont(9), &device)
        , heading(TextFont(9, true), &device)
    {
        if (!painter.begin(&device))
            throw Exception(u"nelze začít tisknout"_s);
        area = QRectF(0, 0, device.width(), device.height());
        headerHeight = QFontMetricsF(TextFont(12, true), &device).height() * 1.8;
        // At 300 dpi this is 12.5 units on each side of a cell.
        padding = device.logicalDpiX() * 3 / 72.0; // 3 pt
        qreal x = 0;
        for (size_t i = 0; i < Columns.size(); ++i) {
            left[i] = x;
            width[i] = area.width() * Columns[i].share;
            x += width[i];
        }
        // Needs the columns' widths and the padding, so it has to come after both.
        headingHeight = rowHeight(heading, [](size_t i) { return Columns[i].heading; });
        countHeight = cell.LineSpacing() * 2;
        y = BodyTop();
        // There is a first page even for an empty list; it carries the message that no customer is
        // due.
        pageStarts.push_back(0);
        heights.reserve(size_t(customers.size()));
    }

    qreal BodyTop() const { return headerHeight + (customers.isEmpty() ? 0 : headingHeight); }

    // The tallest cell decides: if one cell wraps to three lines, the row takes three line
    // spacings plus the padding above and below.
    template <typename Text> qreal rowHeight(const CellText &text, Text &&cellText) const
    {
        int lines = 1;
        for (size_t i = 0; i < Columns.size(); ++i)
            lines = std::max(lines, text.Lines(cellText(i), width[i] - 2 * padding));
        return lines * text.LineSpacing() + 2 * padding;
    }

    // Handles one batch and returns true when all is measured. The number of heights so far is
    // also the next row, so each call resumes where the last one stopped: 1200 rows take batches
    // of 500, 500 and 200.
    bool Measure()
    {
        const qsizetype end = std::min(customers.size(), qsizetype(heights.size()) + RowsPerStep);
        for (qsizetype row = qsizetype(heights.size()); row < end; ++row) {
            const auto cells = Cells(customers[row]);
            const qreal height = rowHeight(cell, [&](size_t i) { return cells[i]; });
            // A row that does not fit starts a new page, unless it is already the first one there.
            // Without that second condition a row taller than a page would leave an empty page
            // before it.
            if (y + height > area.height() && y > BodyTop()) {
                pageStarts.push_back(row);
                y = BodyTop();
            }
            y += height;
            heights.push_back(float(height));
        }
        if (qsizetype(heights.size()) < customers.size())
            return false;
        // The count below the last row, on a page of its own when it does not fit.
        if (y + countHeight > area.height()) {
            // A page start equal to the number of customers marks a page without rows; PaintPage()
            // then leaves out the headings and rules and prints only the count.
            pageStarts.push_back(customers.size());
            y = headerHeight;
        }
        measured = true;
        return true;
    }

    // The rule below the row; the columns' rules are drawn once a page.
    void DrawRow(qreal top, qreal height, const CellText &text, const std::array<QString, Columns.size()> &cells)
    {
        for (size_t i = 0; i < Columns.size(); ++i)
            text.Draw(painter, cells[i], QPointF(left[i] + padding, top + padding), width[i] - 2 * padding);
        painter.drawLine(QLineF(0, top + height, area.width(), top + height));
    }

    void DrawColumnRules(qreal top, qreal bottom)
    {
        for (size_t i = 0; i <= Columns.size(); ++i) {
            const qreal x = i < Columns.size() ? left[i] : area.width();
            painter.drawLine(QLineF(x, top, x, bottom));
        }
    }

    // Pages must be painted in order from 0, because the device can only move forward. The first
    // page is there from painter.begin(), so newPage() is called just for the later ones.
    void PaintPage(int page)
    {
        const int pages = int(pageStarts.size());
        if (page > 0 && !device.newPage())
            throw Exception(u"nelze začít další stranu"_s);
        QPen pen(Qt::black);
        // Half a point, about 2 units at 300 dpi.
        pen.setWidthF(device.logicalDpiX() * 0.5 / 72.0);
        painter.setPen(pen);
        painter.setFont(TextFont(12, true));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, ListTitle);
        painter.setFont(TextFont(9));
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, date);
        painter.drawText(area, Qt::AlignRight | Qt::AlignTop, u"Strana %1 z %2"_s.arg(page + 1).arg(pages));

        qreal top = headerHeight;
        if (customers.isEmpty()) {
            painter.drawText(QPointF(0, top + cell.LineSpacing()), u"Žádný zákazník není na řadě."_s);
            return;
        }
        const qsizetype first = pageStarts[size_t(page)];
        const qsizetype end = page + 1 < pages ? pageStarts[size_t(page) + 1] : customers.size();
        const qreal tableTop = top;
        if (first < end) {
            // DrawRow() draws only the line under a row, so the table's top line is drawn here.
            painter.drawLine(QLineF(0, top, area.width(), top));
            painter.setFont(TextFont(9, true));
            std::array<QString, Columns.size()> headings;
            for (size_t i = 0; i < Columns.size(); ++i)
                headings[i] = Columns[i].heading;
            DrawRow(top, headingHeight, heading, headings);
            top += headingHeight;
        }
        // Back from the bold font of the headings: one-line cells are painted in whatever font the
        // painter has.
        painter.setFont(TextFont(9));
        for (qsizetype row = first; row < end; ++row) {
            // Taken from Measure(), not worked out again, so the page holds just the rows that
            // were found to fit.
            const qreal height = heights[size_t(row)];
            DrawRow(top, height, cell, Cells(customers[row]));
            top += height;
        }
        if (first < end)
            DrawColumnRules(tableTop, top);
        if (page + 1 == pages) {
            // The baseline lies one and a half line spacings below the table, within the two that
            // countHeight reserved.
            painter.drawText(QPointF(0, top + cell.LineSpacing() * 1.5),
                             u"Počet zákazníků: %1"_s.arg(customers.size()));
        }
    }

    QPagedPaintDevice &device;
    const QList<TDueCustomer> &customers;
    const QString date;
    QPainter painter;
    CellText cell, heading;
    QRectF area;
    qreal headerHeight = 0, headingHeight = 0, countHeight = 0, padding = 0;
    std::array<qreal, Columns.size()> left{}, width{};
    // Rows' heights, laid out once; the first row of every page.
    std::vector<float> heights;
    std::vector<qsizetype> pageStarts;
    // The height used on the current page while measuring; painting keeps its own `top`.
    qreal y = 0;
    bool measured = false;
    // Pages painted so far, which is also the number of the next page to paint.
    int painted = 0;
};

// Starts painting on the device at once and throws when that cannot be done.
TDueListPainter::TDueListPainter(QPagedPaintDevice &device, const QList<TDueCustomer> &customers, const QDate &today)
    : d(std::make_unique<Layout>(device, customers, today))
{
}

// Ends the painting when a run was given up halfway, by a cancel or an exception. The result is
// ignored here; Finish() is the one that reports it.
TDueListPainter::~TDueListPainter()
{
    if (d->painter.isActive())
        d->painter.end();
}

// Does one batch of measuring or one page, and returns whether there is more to do. Measuring
// returns true even when it has just finished, since at least one page is still to come. The last
// page returns false, and so does any call after it, which paints nothing.
bool TDueListPainter::Step()
{
    if (!d->measured) {
        d->Measure();
        return true;
    }
    if (d->painted == int(d->pageStarts.size()))
        return false;
    d->PaintPage(d->painted++);
    return d->painted < int(d->pageStarts.size());
}

// Laying a row out and painting it count as one step each; a page of rows
// weighs its rows.
qint64 TDueListPainter::Done() const
{
    const qint64 laidOut = qint64(d->heights.size());
    if (!d->measured || d->painted == 0)
        return laidOut;
    const size_t page = size_t(d->painted);
    // The next page's first row equals the number of rows painted. With 1200 customers and pages
    // starting at rows 0, 40 and 80, two painted pages give 1200 + 80 = 1280 out of 2400.
    const qint64 painted = page < d->pageStarts.size() ? d->pageStarts[page] : d->customers.size();
    return laidOut + painted;
}

// Is 0 for an empty list, so a progress callback must not divide by it unchecked.
qint64 TDueListPainter::Total() const
{
    return 2 * qint64(d->customers.size());
}

// Ending the painter completes the output, and a failure to do so shows only here. After success
// the painter is inactive, so a second call and the destructor do nothing more.
void TDueListPainter::Finish()
{
    if (d->painter.isActive() && !d->painter.end())
        throw Exception(u"nelze dokončit tisk"_s);
}

void PrintDueList(QPagedPaintDevice &device, const QList<TDueCustomer> &customers, const QDate &today)
{
    TDueListPainter painter(device, customers, today);
    while (painter.Step()) {}
    painter.Finish();
}

// Returns false when `progress` asks to stop; `out` then holds an incomplete list for the caller
// to discard. Failures are thrown. The list is taken by value, so sorting leaves the caller's
// order alone.
bool WriteDueListPdf(QIODevice &out, QList<TDueCustomer> customers, const QDate &today,
                     const std::function<bool(qint64 done, qint64 total)> &progress)
{
    SortByAddress(customers);
    QPdfWriter writer(&out);
    // Resolution and page layout have to be set before the painter is made, as it takes the page's
    // size and all its measures from the writer at once.
    writer.setResolution(300);
    writer.setCreator(u"Vorbany"_s);
    writer.setTitle(ListTitle);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                     QPageLayout::Millimeter));
    TDueListPainter painter(writer, customers, today);
    while (painter.Step()) {
        if (progress && !progress(painter.Done(), painter.Total()))
            return false;
    }
    painter.Finish();
    // The step that paints the last page ends the loop without a report, so the full count is
    // reported here. The answer is ignored, since the document is already finished.
    if (progress)
        progress(painter.Total(), painter.Total());
    return true;
}

// Passes no progress callback, so the writing cannot be cancelled and the result needs no check; a
// failure comes out as an exception.
QByteArray DueListPdf(QList<TDueCustomer> customers, const QDate &today)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteDueListPdf(buffer, std::move(customers), today);
    return bytes;
}
