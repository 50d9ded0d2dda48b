// SPDX-License-Identifier: GPL-3.0-or-later
#include "SearchWindow.h"

#include "Application.h"
#include "FieldNames.h"
#include "FoldedTexts.h"
#include "Table.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QShortcut>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A top-level plain widget reads to a screen reader as a "filler"; this one
// is a window of its own, named by its caption, as the entry window is.
QAccessibleInterface *SearchWindowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TSearchWindow") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

TMatchModel::TMatchModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TMatchModel::SetTable(TADOTable *table)
{
    if (table == m_table)
        return;
    // A table without these fields leaves the list as it was.
    std::array<int, 4> fields{};
    if (table) {
        fields = {
            table->FieldByName(RegisterField::Name)->Index(),
            table->FieldByName(RegisterField::Address)->Index(),
            table->FieldByName(RegisterField::Contact)->Index(),
            table->FieldByName(RegisterField::InspectionDate)->Index(),
        };
    }
    beginResetModel();
    m_rows.clear();
    m_table = table;
    m_fields = fields;
    endResetModel();
}

void TMatchModel::SwapMatches(std::vector<int> &rows)
{
    beginResetModel();
    m_rows.swap(rows);
    endResetModel();
}

int TMatchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_table ? 0 : int(m_rows.size());
}

int TMatchModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TMatchModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return m_table->RowValue(m_rows[size_t(index.row())], m_fields[size_t(index.column())]).value_or(QString());
}

QVariant TMatchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    static const std::array<QString, 4> titles{u"Příjmení a jméno"_s, u"Adresa"_s, u"Kontakt"_s, u"Datum kontroly"_s};
    return titles[size_t(section)];
}

TSearchWindow::TSearchWindow(TDataSource *source, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_source(source)
    , m_model(new TMatchModel(this))
{
    setUp();
}

TSearchWindow::TSearchWindow(TADOTable *table, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_source(new TDataSource(this))
    , m_model(new TMatchModel(this))
{
    m_source->SetDataSet(table);
    setUp();
}

void TSearchWindow::setUp()
{
    m_model->SetTable(table());
    static const bool accessible = (QAccessible::installFactory(SearchWindowAccessible), true);
    Q_UNUSED(accessible);
    setupUi(this);
    MatchList->setModel(m_model);
    // Every row is as high as the next and no column is measured: sizing
    // to contents would read every match.
    MatchList->verticalHeader()->hide();
    MatchList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MatchList->verticalHeader()->setDefaultSectionSize(MatchList->fontMetrics().height() + 4);
    MatchList->horizontalHeader()->setStretchLastSection(true);
    for (const auto &[column, width] : {std::pair{0, 170}, {1, 230}, {2, 110}})
        MatchList->setColumnWidth(column, width);
    MatchList->setShowGrid(false);

    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Application->Guard([this] { search(); }); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] {
        const QModelIndex current = MatchList->currentIndex();
        choose(current.isValid() ? current.row() : 0);
    });
    connect(MatchList, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { choose(index.row()); });
    Edit1->installEventFilter(this);
    MatchList->installEventFilter(this);

    // Whatever changes the table, the list shows it as it is now.
    connect(m_source, &TDataSource::rowsInserted, this, &TSearchWindow::tableChanged);
    connect(m_source, &TDataSource::rowsRemoved, this, &TSearchWindow::tableChanged);
    // A record gets its fields one by one before it is stored: one search
    // after them all. Its row stays where it is meanwhile.
    connect(m_source, &TDataSource::rowChanged, this, [this] {
        m_narrowable.reset();
        if (m_searchPosted)
            return;
        m_searchPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
            m_searchPosted = false;
            tableChanged();
            },
            Qt::QueuedConnection);
    });
    // Opened, closed or another table: what was found is stale.
    connect(m_source, &TDataSource::dataSetChanged, this, &TSearchWindow::dataSetChanged);
    showCount();
}

void TSearchWindow::dataSetChanged()
{
    Application->Guard([this] { m_model->SetTable(table()); });
    tableChanged();
}

bool TSearchWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+K is the main window's key for the grid's customer too; here it
    // means the customer selected in the list.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_K)) {
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                const QModelIndex current = MatchList->currentIndex();
                const std::vector<int> &rows = m_model->Matches();
                const int matchRow = current.isValid() ? current.row() : 0;
                if (matchRow < int(rows.size()))
                    emit cardRequested(rows[size_t(matchRow)]);
            }
            return true;
        }
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == Edit1) {
        // The list is moved in from the input, which keeps the focus.
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: QCoreApplication::sendEvent(MatchList, event); return true;
        default: break;
        }
    } else if (watched == MatchList && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        choose(MatchList->currentIndex().isValid() ? MatchList->currentIndex().row() : 0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TSearchWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The folded texts are made once the window is wanted, so that no
    // keystroke waits for them.
    Application->Guard([this] {
        if (TADOTable *dataSet = table(); dataSet && dataSet->Active())
            dataSet->PrepareFind();
        if (m_stale)
            search();
    });
}

void TSearchWindow::search()
{
    m_stale = false;
    const QModelIndex current = MatchList->currentIndex();
    const int chosenRow = current.isValid() ? m_model->Matches()[size_t(current.row())] : -1;
    const QString query = Edit1->text();
    const bool narrow = m_narrowable && query.startsWith(*m_narrowable);
    m_narrowable.reset();
    m_spare.clear();
    if (TADOTable *dataSet = table(); dataSet && dataSet->Active() && m_model->Table() == dataSet)
        dataSet->FindRows(query, m_spare, narrow ? &m_model->Matches() : nullptr);
    m_model->SwapMatches(m_spare);
    // Typing on can only narrow what a non-blank query found.
    if (!FoldForSearch(query).trimmed().isEmpty())
        m_narrowable = query;
    // The customer that was selected stays selected while still found.
    const std::vector<int> &rows = m_model->Matches();
    const auto kept = std::lower_bound(rows.cbegin(), rows.cend(), chosenRow);
    const int select = kept != rows.cend() && *kept == chosenRow ? int(kept - rows.cbegin()) : 0;
    if (!rows.empty())
        MatchList->setCurrentIndex(m_model->index(select, 0));
    showCount();
}

void TSearchWindow::tableChanged()
{
    m_narrowable.reset();
    if (isVisible())
        Application->Guard([this] { search(); });
    else
        m_stale = true;
}

void TSearchWindow::showCount()
{
    const auto count = qsizetype(m_model->Matches().size());
    Label2->setText(Edit1->text().trimmed().isEmpty() ? QString()
                                                      : u"Nalezeno zákazníků: "_s + QLocale().toString(count));
}

void TSearchWindow::choose(int matchRow)
{
    const std::vector<int> &rows = m_model->Matches();
    if (matchRow < 0 || matchRow >= int(rows.size()))
        return;
    emit chosen(rows[size_t(matchRow)]);
}
