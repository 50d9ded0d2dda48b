// SPDX-License-Identifier: GPL-3.0-or-later
#include "CustomerCard.h"

#include "ApplianceDialog.h"
#include "Application.h"
#include "CardBookings.h"
#include "CardReport.h"
#include "Connection.h"
#include "DateText.h"
#include "Errors.h"
#include "FieldNames.h"
#include "FlueDialog.h"
#include "FlueRules.h"
#include "Table.h"
#include "VisitDialog.h"
#include "WorkingDays.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

namespace {

// Where an item's flue, appliance or visit sits in the card's lists.
constexpr int FlueRole = Qt::UserRole;
// Set on appliance rows alone; selection() tells an appliance from its flue by whether this role
// holds a value. The roles store indexes into the lists of the last Reload, not register IDs.
constexpr int ApplianceRole = Qt::UserRole + 1;
// The same number as FlueRole, which does no harm because flues and visits sit in separate tree
// widgets.
constexpr int VisitRole = Qt::UserRole;

// Up to six significant digits with the Czech decimal comma and no trailing zeros: 24.5 gives
// "24,5" and 24.0 gives "24".
QString PowerText(double kw)
{
    return QLocale(QLocale::Czech).toString(kw, 'g', 6);
}

// The worst conclusion of a visit's flues stands for the visit.
QString VisitVerdict(const TVisit &visit)
{
    std::optional<TVerdict> worst;
    for (const TFlueCheck &check : visit.checks) {
        // Verdicts are ranked by their enumerator values, so TVerdict must stay ordered from best
        // to worst. Checks without a verdict are passed over, and a visit with none at all yields
        // an empty text.
        if (check.verdict && (!worst || int(*check.verdict) > int(*worst)))
            worst = check.verdict;
    }
    return worst ? VerdictText(*worst) : QString();
}

bool VisitDanger(const TVisit &visit)
{
    return std::any_of(visit.checks.cbegin(), visit.checks.cend(), [](const TFlueCheck &c) { return c.danger; });
}

} // namespace

// Purple, shared by overdue tasks in the flue list and the notice deadline in the visit list.
QColor TCustomerCard::OverdueColour()
{
    return QColor(128, 0, 128);
}

// Opens the card on the table's current record. The ID and name are copied here, so the lists and
// their changes stay with this customer even if the table later moves to another record.
TCustomerCard::TCustomerCard(TADOTable *table, QWidget *parent)
    : QDialog(parent)
    , m_table(table)
{
    setupUi(this);
    setModal(false);
    // The card deletes itself when closed, so it has to be created with new and not kept by a
    // plain pointer afterwards. As it is not modal, several cards may be open, and closing one
    // does not count towards ending the application.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);

    m_customerId = table->FieldByName(RegisterField::Id)->AsString().toLongLong();
    m_name = table->FieldByName(RegisterField::Name)->AsString();
    setWindowTitle(u"Karta zákazníka – "_s + m_name);
    Jmeno->setText(m_name);
    Adresa->setText(table->FieldByName(RegisterField::Address)->AsString());

    TADOConnection *connection = table->Connection();
    // Without an open engine m_register stays null: Reload then leaves the lists empty and
    // checkWritable refuses changes.
    if (connection && connection->Engine()) {
        m_register = std::make_unique<TFlueRegister>(*connection);
        m_readOnly = connection->ReadOnly() || !table->CanModify();
    }
    ReadOnlyNote->setVisible(m_readOnly);

    // The first column takes the spare width; the last one must not stretch as well, or the fixed
    // widths below would not hold for it.
    for (QTreeWidget *list : {FlueList, VisitList}) {
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    FlueList->setColumnWidth(1, 70);
    FlueList->setColumnWidth(2, 75);
    FlueList->setColumnWidth(3, 125);
    FlueList->setColumnWidth(4, 125);
    FlueList->setColumnWidth(5, 80);
    VisitList->setColumnWidth(1, 90);
    VisitList->setColumnWidth(2, 130);
    VisitList->setColumnWidth(3, 200);
    VisitList->setColumnWidth(4, 140);

    // Turns a handler into a slot without parameters that runs under Application->Guard. The same
    // wrapper thus fits both clicked and itemActivated, whose arguments are ignored.
    const auto guarded = [this](void (TCustomerCard::*handler)()) {
        return [this, handler] { Application->Guard([this, handler] { (this->*handler)(); }); };
    };
    connect(AddFlue, &QPushButton::clicked, this, guarded(&TCustomerCard::AddFlueClick));
    connect(AddAppliance, &QPushButton::clicked, this, guarded(&TCustomerCard::AddApplianceClick));
    connect(EditItem, &QPushButton::clicked, this, guarded(&TCustomerCard::EditItemClick));
    connect(RetireItem, &QPushButton::clicked, this, guarded(&TCustomerCard::RetireItemClick));
    connect(NewVisit, &QPushButton::clicked, this, guarded(&TCustomerCard::NewVisitClick));
    connect(CorrectReport, &QPushButton::clicked, this, guarded(&TCustomerCard::CorrectReportClick));
    connect(PrintReport, &QPushButton::clicked, this, guarded(&TCustomerCard::PrintReportClick));
    connect(SaveReportPdf, &QPushButton::clicked, this, [this] {
        Application->Guard([this] {
            const std::optional<int> visit = selectedVisit();
            if (!visit)
                return;
            QString suggested = u"Zpráva "_s + m_visits[*visit].reportNumber + u".pdf"_s;
            // A slash in the report number would be read as a folder separator; a number such as
            // 12/2024 is offered as 12-2024.
            suggested.replace(u'/', u'-');
            QString path
                = QFileDialog::getSaveFileName(this, u"Uložit jako PDF"_s, suggested, u"Dokument PDF (*.pdf)"_s);
            if (path.isEmpty())
                return;
            if (!path.endsWith(u".pdf"_s, Qt::CaseInsensitive))
                path += u".pdf"_s;
            SaveReportAs(path);
        });
    });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
    connect(FlueList, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(VisitList, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(FlueList, &QTreeWidget::itemActivated, this, guarded(&TCustomerCard::EditItemClick));

    // The booked visits, above the buttons' row.
    m_bookings = new TCardBookings(connection, m_customerId, m_readOnly || !m_register, this);
    // Inserted before the layout's last entry, so the button row stays at the bottom.
    verticalLayout->insertWidget(verticalLayout->count() - 1, m_bookings);
    Application->Guard([this] { Reload(); });
    // Repeated outside the guarded call, for the case that Reload stops on an error before it
    // reaches its own updateButtons.
    updateButtons();
}

// Reads flues, history and visits first and rebuilds the widgets afterwards, so a failed read
// leaves the rows on screen untouched. Both fill methods store indexes into these lists, so the
// lists must not change without a refill.
void TCustomerCard::Reload()
{
    if (m_register) {
        m_flues = m_register->Flues(m_customerId);
        m_history = m_register->History(m_customerId);
        m_visits = m_register->Visits(m_customerId);
    }
    fillFlues();
    fillVisits();
    updateButtons();
}

void TCustomerCard::fillFlues()
{
    // The selection has to be taken before clear() removes the current item. It is kept as
    // positions, not IDs, so it points to the same place in the new list.
    const auto kept = selection();
    FlueList->clear();
    const QDate today = Date().date;
    // Writes one due date into a column: a dash when nothing is due, a fixed text when the task
    // was never done, otherwise the date, with a remark when it rests on the customer's own last
    // check.
    const auto dueText = [&today](QTreeWidgetItem *item, int column, const TDueDate &due) {
        if (!due.isDue()) {
            item->setText(column, u"–"_s);
            return;
        }
        QString text = due.never ? u"dosud neprovedeno"_s : DateToStr({due.date});
        if (due.fromCustomer)
            text += u" (podle data poslední kontroly zákazníka)"_s;
        item->setText(column, text);
        // The due day itself is not yet late: a task due on 5 May is plain on 5 May and coloured
        // from 6 May.
        if (due.never || due.date < today)
            item->setForeground(column, OverdueColour());
    };
    for (int f = 0; f < m_flues.size(); ++f) {
        const TFlue &flue = m_flues[f];
        auto *item = new QTreeWidgetItem(FlueList);
        item->setData(0, FlueRole, f);
        item->setText(0, flue.label);
        // A flue out of service stays listed but gets no due dates, and its whole row is greyed.
        if (flue.inService) {
            const TFlueDue due = NextDue(flue, m_history, today);
            dueText(item, 3, due.cleaning);
            dueText(item, 4, due.check);
            item->setText(5, u"v provozu"_s);
        } else {
            item->setText(5, u"mimo provoz"_s);
            for (int column = 0; column < FlueList->columnCount(); ++column)
                item->setForeground(column, palette().color(QPalette::Disabled, QPalette::Text));
        }
        for (int a = 0; a < flue.appliances.size(); ++a) {
            const TAppliance &appliance = flue.appliances[a];
            auto *child = new QTreeWidgetItem(item);
            // The appliance row carries its flue's index too, so selecting it also identifies the
            // flue to change.
            child->setData(0, FlueRole, f);
            child->setData(0, ApplianceRole, a);
            QString text = appliance.kind;
            if (!appliance.type.isEmpty())
                text += u" "_s + appliance.type;
            if (appliance.condensing)
                text += u" (kondenzační)"_s;
            child->setText(0, text);
            child->setText(1, FuelText(appliance.fuel));
            child->setText(2, PowerText(appliance.powerKw));
            if (appliance.seasonal)
                child->setText(5, u"sezónně"_s);
        }
        item->setExpanded(true);
        if (kept && kept->flue == f) {
            QTreeWidgetItem *current = item;
            // When the kept appliance is gone, for instance the last one just taken out, the
            // selection falls back to its flue.
            if (kept->appliance >= 0 && kept->appliance < item->childCount())
                current = item->child(kept->appliance);
            FlueList->setCurrentItem(current);
        }
    }
    // Nothing was kept, as on the first fill; the first flue is chosen so that the buttons have
    // something to act on.
    if (!FlueList->currentItem() && FlueList->topLevelItemCount() > 0)
        FlueList->setCurrentItem(FlueList->topLevelItem(0));
}

void TCustomerCard::fillVisits()
{
    VisitList->clear();
    // Finds a flue's label by its ID; a check whose flue is not among the customer's flues gets an
    // empty label.
    const auto labelOf = [this](qint64 flueId) {
        for (const TFlue &flue : m_flues) {
            if (flue.id == flueId)
                return flue.label;
        }
        return QString();
    };
    for (int v = 0; v < m_visits.size(); ++v) {
        const TVisit &visit = m_visits[v];
        auto *item = new QTreeWidgetItem(VisitList);
        item->setData(0, VisitRole, v);
        item->setText(0, DateToStr({visit.date}));
        item->setText(1, visit.reportNumber);
        item->setText(2, u"spalinových cest: "_s + QString::number(visit.checkedCount()));
        item->setText(3, VisitVerdict(visit));
        // The sweep must tell the authority within ten working days.
        if (VisitDanger(visit)) {
            item->setText(4, DateToStr({DangerNoticeDeadline(visit.date)}));
            item->setForeground(4, OverdueColour());
        }
        // A replaced report stays on record, greyed, naming its correction.
        if (visit.replaced()) {
            for (int column = 0; column < VisitList->columnCount(); ++column) {
                item->setForeground(column, palette().color(QPalette::Disabled, QPalette::Text));
                item->setToolTip(column, u"Nahrazena zprávou č. "_s + visit.replacedBy);
            }
        }
        for (const TFlueCheck &check : visit.checks) {
            auto *child = new QTreeWidgetItem(item);
            // A check's row holds the index of its visit, so printing, saving or correcting works
            // from it just as from the visit's own row.
            child->setData(0, VisitRole, v);
            child->setText(0, labelOf(check.flueId));
            child->setText(2, check.task ? TaskText(*check.task) : QString());
            child->setText(3, check.verdict ? VerdictText(*check.verdict) : QString());
            if (check.danger)
                child->setText(4, u"ohrožení"_s);
        }
    }
    // Unlike the flue list, the previous selection is not kept; a caller that wants a certain
    // visit selects it after Reload.
    if (VisitList->topLevelItemCount() > 0)
        VisitList->setCurrentItem(VisitList->topLevelItem(0));
}

// Sets the buttons from the two selections and the state of the register. Changes need a writable
// register, while printing and saving need just a selected visit and so remain available when
// reading only.
void TCustomerCard::updateButtons()
{
    const bool writable = !m_readOnly;
    const auto chosen = selection();
    const bool flueInService = chosen && m_flues[chosen->flue].inService;
    const bool anyInService
        = std::any_of(m_flues.cbegin(), m_flues.cend(), [](const TFlue &flue) { return flue.inService; });
    AddFlue->setEnabled(writable);
    // Selecting an appliance is enough here, since the selection then names its flue as well; a
    // flue out of service takes no new appliance.
    AddAppliance->setEnabled(writable && flueInService);
    EditItem->setEnabled(writable && chosen.has_value());
    RetireItem->setEnabled(writable && flueInService);
    NewVisit->setEnabled(writable && anyInService);
    const std::optional<int> chosenVisit = selectedVisit();
    const bool visit = chosenVisit.has_value();
    CorrectReport->setEnabled(writable && visit && !m_visits[*chosenVisit].replaced());
    PrintReport->setEnabled(visit);
    SaveReportPdf->setEnabled(visit);
}

// Translates the current row into indexes for m_flues and its appliances, with -1 as the appliance
// when the row is the flue itself.
std::optional<TCustomerCard::Selection> TCustomerCard::selection() const
{
    const QTreeWidgetItem *item = FlueList->currentItem();
    if (!item)
        return std::nullopt;
    const int flue = item->data(0, FlueRole).toInt();
    // During a reload m_flues is already new while the old rows still stand. A row with index 2 is
    // refused once only two flues are left, and callers may use the result without testing it
    // again.
    if (flue < 0 || flue >= m_flues.size())
        return std::nullopt;
    const QVariant appliance = item->data(0, ApplianceRole);
    return Selection{flue, appliance.isValid() ? appliance.toInt() : -1};
}

std::optional<int> TCustomerCard::selectedVisit() const
{
    const QTreeWidgetItem *item = VisitList->currentItem();
    if (!item)
        return std::nullopt;
    const int visit = item->data(0, VisitRole).toInt();
    // The same guard as for flues: refilling the flue list runs updateButtons while the visit list
    // still holds rows from before the reload.
    if (visit < 0 || visit >= m_visits.size())
        return std::nullopt;
    return visit;
}

// Each handler that changes the register calls this first. Disabled buttons are not enough,
// because activating a row in the flue list reaches EditItemClick without any button.
void TCustomerCard::checkWritable() const
{
    if (m_readOnly || !m_register)
        throw EDatabaseError(u"Registr je otevřen jen pro čtení: kartu nelze měnit"_s);
}

void TCustomerCard::AddFlueClick()
{
    checkWritable();
    TFlue flue;
    flue.customerId = m_customerId;
    // Flues out of service count too: with two flues on record the new one is offered as "Komín
    // 3".
    flue.label = u"Komín "_s + QString::number(m_flues.size() + 1);
    TFlueDialog dialog(flue, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    flue = dialog.Flue();
    m_register->AddFlue(flue);
    Reload();
    for (int f = 0; f < FlueList->topLevelItemCount(); ++f) {
        // The new flue is looked up by ID because its place in the reloaded list is not assumed.
        // Top-level rows follow the order of m_flues, so one index serves both.
        if (m_flues[f].id == flue.id)
            FlueList->setCurrentItem(FlueList->topLevelItem(f));
    }
}

void TCustomerCard::AddApplianceClick()
{
    checkWritable();
    const auto chosen = selection();
    if (!chosen)
        return;
    // The changes go into a copy, so a cancelled dialog or a failed ChangeFlue leaves m_flues as
    // the card shows it.
    TFlue flue = m_flues[chosen->flue];
    TAppliance appliance;
    appliance.flueId = flue.id;
    TApplianceDialog dialog(appliance, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    flue.appliances.append(dialog.Appliance());
    m_register->ChangeFlue(flue);
    Reload();
}

void TCustomerCard::EditItemClick()
{
    checkWritable();
    const auto chosen = selection();
    if (!chosen)
        return;
    TFlue flue = m_flues[chosen->flue];
    if (chosen->appliance >= 0) {
        // A reference into the copied flue: assigning the dialog's result to it changes the flue
        // that is stored below. Appliances have no storing call of their own here; they are
        // written as part of their flue.
        TAppliance &appliance = flue.appliances[chosen->appliance];
        TApplianceDialog dialog(appliance, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        appliance = dialog.Appliance();
    } else {
        TFlueDialog dialog(flue, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        flue = dialog.Flue();
    }
    m_register->ChangeFlue(flue);
    Reload();
}

// A flue stays on record for the visits that name it; an appliance taken
// out is simply no longer on the flue.
void TCustomerCard::RetireItemClick()
{
    checkWritable();
    const auto chosen = selection();
    if (!chosen)
        return;
    TFlue flue = m_flues[chosen->flue];
    if (chosen->appliance >= 0) {
        // Refers to an element of the list, so it must not be used after removeAt below.
        const TAppliance &appliance = flue.appliances[chosen->appliance];
        if (!Application->Confirm(u"Vyřadit z provozu spotřebič „"_s + appliance.kind + u"“ na spalinové cestě „"_s
                                  + flue.label + u"“?"_s))
            return;
        flue.appliances.removeAt(chosen->appliance);
        m_register->ChangeFlue(flue);
    } else {
        if (!Application->Confirm(u"Vyřadit z provozu spalinovou cestu „"_s + flue.label + u"“?"_s))
            return;
        m_register->PutOutOfService(flue.id);
    }
    Reload();
}

// Offers the visit dialog the flues in service alone; those put out of service cannot be chosen
// for a new visit.
void TCustomerCard::NewVisitClick()
{
    checkWritable();
    QList<TFlue> inService;
    for (const TFlue &flue : m_flues) {
        if (flue.inService)
            inService.append(flue);
    }
    runVisitDialog(inService, nullptr);
}

void TCustomerCard::CorrectReportClick()
{
    checkWritable();
    const std::optional<int> chosen = selectedVisit();
    if (!chosen)
        return;
    // A copy, because runVisitDialog is given a pointer to it and reloads m_visits, which would
    // leave a pointer into that list dangling.
    const TVisit visit = m_visits[*chosen];
    // Repeats the condition on the button, so that a second correction of the same report is
    // refused however this method is reached.
    if (visit.replaced()) {
        throw EVisitRefused(EVisitRefused::TReason::AlreadyReplaced,
                            {.number = visit.reportNumber, .replacedBy = visit.replacedBy});
    }
    // The flues in service, and those the report covered though put out of
    // service since: a correction may still describe them.
    QList<TFlue> flues;
    for (const TFlue &flue : m_flues) {
        const bool covered = std::any_of(visit.checks.cbegin(), visit.checks.cend(),
                                         [&](const TFlueCheck &check) { return check.flueId == flue.id; });
        if (flue.inService || covered)
            flues.append(flue);
    }
    runVisitDialog(flues, &visit);
}

// Runs the visit dialog for a new visit when `corrected` is null, otherwise for the correction of
// that report. After a stored visit it selects the new report and, if the user asked for it, goes
// on to book the next visit.
void TCustomerCard::runVisitDialog(const QList<TFlue> &flues, const TVisit *corrected)
{
    TVisitDialog dialog(m_table, *m_register, m_customerId, flues, this);
    // The report to correct must be handed over before exec(), which does not return until the
    // dialog closes.
    if (corrected)
        dialog.Correct(*corrected);
    const int result = dialog.exec();
    // Whatever the dialog did, the card shows what the register now holds.
    Reload();
    if (result != QDialog::Accepted)
        return;
    for (int v = 0; v < m_visits.size(); ++v) {
        // The reload has put the selection on the first visit; the stored one is found by its
        // report number, wherever its date places it.
        if (m_visits[v].reportNumber == dialog.StoredNumber())
            VisitList->setCurrentItem(VisitList->topLevelItem(v));
    }
    // This has to follow the Reload above: nextVisitDate reckons from m_history, which includes
    // the new visit only once read again. The proposal is 8:00 on that day, and the user may still
    // change it.
    if (dialog.BookNextWanted() && m_bookings)
        m_bookings->BookVisitClick(QDateTime(nextVisitDate(dialog.Visit()), QTime(8, 0)));
}

// The earliest cleaning or check the decree next asks of the flues the
// visit covered, by the history as stored; the yearly rule where none of
// them has anything set. Never before tomorrow: a task still owed is
// booked as soon as can be.
QDate TCustomerCard::nextVisitDate(const TVisit &visit) const
{
    const QDate today = Date().date;
    QDate next;
    // Keeps the earliest date seen so far; the first due one is taken while `next` is still
    // invalid. With a cleaning due on 1 October and a check due on 1 June, 1 June remains.
    const auto earlier = [&next](const TDueDate &due) {
        if (due.isDue() && (!next.isValid() || due.date < next))
            next = due.date;
    };
    for (const TFlue &flue : m_flues) {
        const bool covered = std::any_of(visit.checks.cbegin(), visit.checks.cend(),
                                         [&](const TFlueCheck &check) { return check.flueId == flue.id; });
        // Flues the visit did not cover have no say in the date, nor do covered ones since put out
        // of service.
        if (!covered || !flue.inService)
            continue;
        const TFlueDue due = NextDue(flue, m_history, visit.date);
        earlier(due.cleaning);
        earlier(due.check);
    }
    // With nothing due on any of them, a visit on 10 March 2025 leads to 10 March 2026.
    if (!next.isValid())
        next = visit.date.addMonths(12);
    // A task due on 3 May, when today is 10 May, is proposed for 11 May.
    return std::max(next, today.addDays(1));
}

void TCustomerCard::PrintReportClick()
{
    const std::optional<int> visit = selectedVisit();
    if (!visit)
        return;
    // The visit is copied into the data, while the register is merely lent and stays owned by the
    // card.
    PrintCardReport(this, CardReportData{m_register.get(), m_visits[*visit]});
}

// Saves the selected visit's report to a path already settled, replacing a file that is there; the
// question to the user belongs to the caller. With no visit selected nothing is written.
void TCustomerCard::SaveReportAs(const QString &path)
{
    const std::optional<int> visit = selectedVisit();
    if (!visit)
        return;
    SaveCardReportPdf(path, CardReportData{m_register.get(), m_visits[*visit]});
}
