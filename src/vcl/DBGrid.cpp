/*
 * Shows a table's records in a Qt table view and keeps the selected row and the table's current
 * record in step. The data source relays the table's signals, and the model turns its row signals
 * into model changes and cell edits into field writes. Control runs both ways: a row chosen by the
 * user reaches the table through currentChanged(), and a move made by the table comes back through
 * followCurrent(), with m_syncing keeping the second from setting off the first. Table commands
 * run inside Application->Guard, and where its result is tested, a failure leaves the grid where
 * it was.
 */
#include "DBGrid.h"

#include "Application.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(QObject *owner)
    : QObject(owner)
{
}

void TDataSource::SetDataSet(TADOTable *dataSet)
{
    // Setting the same table again emits nothing, so the controls are not reset for no reason.
    if (m_dataSet == dataSet)
        return;
    // Without this the old table would go on announcing its moves and state through this data
    // source.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (m_dataSet) {
        connect(m_dataSet, &TADOTable::activeChanged, this, &TDataSource::dataSetChanged);
        connect(m_dataSet, &TADOTable::stateChanged, this, &TDataSource::stateChanged);
        connect(m_dataSet, &TADOTable::cursorMoved, this, &TDataSource::currentMoved);
    }
    // Sent for a null table as well, so that the controls let go of the one they showed.
    emit dataSetChanged();
}

// ------------------------------------------------------------- TDataSetModel

// The records as rows; the columns are the grid's. An open but empty table
// shows one blank row to type into, as a new record.
class TDataSetModel : public QAbstractTableModel
{
public:
    explicit TDataSetModel(QObject *parent)
        : QAbstractTableModel(parent)
    {
    }

    void setDataSet(TADOTable *table)
    {
        // The swap lies wholly between the begin and end of one reset, so a view never holds
        // indexes from the old table against rows of the new one.
        beginResetModel();
        if (m_table)
            disconnect(m_table, nullptr, this, nullptr);
        m_table = table;
        if (m_table) {
            connect(m_table, &TADOTable::rowsAboutToBeInserted, this, [this](int row) {
                // An empty table already shows one blank row. The first record fills it, so the
                // view's row count is 1 before and after; announcing an insertion would make the
                // view expect 2.
                m_blankFilled = m_table->RowCount() == 0;
                if (!m_blankFilled)
                    beginInsertRows({}, row, row);
            });
            connect(m_table, &TADOTable::rowsInserted, this, [this](int row) {
                if (m_blankFilled)
                    rowChanged(row);
                else
                    endInsertRows();
            });
            connect(m_table, &TADOTable::rowsAboutToBeRemoved, this, [this](int row) {
                // The mirror case: when the only record goes, its row stays as the blank one, so
                // it is reported as changed and not as removed.
                m_blankLeft = m_table->RowCount() == 1;
                if (!m_blankLeft)
                    beginRemoveRows({}, row, row);
            });
            connect(m_table, &TADOTable::rowsRemoved, this, [this](int) {
                if (m_blankLeft)
                    rowChanged(0);
                else
                    endRemoveRows();
            });
            connect(m_table, &TADOTable::rowChanged, this, &TDataSetModel::rowChanged);
            // Opening or closing takes the row count from 0 to at least 1 or back with no row
            // signals, so only a reset tells the views.
            connect(m_table, &TADOTable::activeChanged, this, [this] {
                beginResetModel();
                endResetModel();
            });
        }
        endResetModel();
    }

    // Looks each column's field up in the present table, so this has to run again after
    // setDataSet(). A name the table lacks gets -1, which data() shows as blank and setData()
    // refuses.
    void setColumns(const QList<TColumn> &columns)
    {
        beginResetModel();
        m_fields.clear();
        m_titles.clear();
        for (const TColumn &column : columns) {
            const TField *field = m_table ? m_table->FindField(column.FieldName) : nullptr;
            m_fields.append(field ? field->Index() : -1);
            m_titles.append(column.FieldName);
        }
        endResetModel();
    }

    TADOTable *table() const { return m_table; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid() || !m_table || !m_table->Active())
            return 0;
        // An open table with 0 records gives 1, the blank row; a closed one gave 0 above.
        return std::max(m_table->RowCount(), 1);
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_fields.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        const int field = m_fields.value(index.column(), -1);
        if (field < 0)
            return {};
        // The blank row of an empty table has no record behind it, and a missing value shows as
        // empty text.
        return m_table->RowValue(index.row(), field).value_or(QString());
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        const int field = m_fields.value(index.column(), -1);
        if (field < 0)
            return false;
        return Application->Guard([&] {
            // Fields() writes to the current record, so the table has to stand on the edited row
            // first. The blank row of an empty table has no record to move to.
            if (m_table->RowCount() > 0 && index.row() != m_table->CurrentRow())
                m_table->MoveTo(index.row());
            const QString text = value.toString();
            // Leaving a cell as it was is no change to store.
            if (m_table->RowValue(index.row(), field) == std::optional<QString>(text))
                return;
            // The record is made pending before the field is written.
            m_table->Edit();
            m_table->Fields()[field]->SetAsString(text);
        });
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (m_table && m_table->CanModify())
            f |= Qt::ItemIsEditable;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return m_titles.value(section);
        // The record indicator: current, being edited, being inserted.
        if (!m_table || !m_table->Active() || section != m_table->CurrentRow())
            return QString();
        switch (m_table->State()) {
        case dsEdit: return QStringLiteral("I");
        case dsInsert: return QStringLiteral("*");
        default: return QStringLiteral("▶");
        }
    }

    void indicatorChanged()
    {
        // The model doesn't remember which row carried the mark before, so the headers of all rows
        // are announced together.
        const int rows = rowCount();
        if (rows > 0)
            emit headerDataChanged(Qt::Vertical, 0, rows - 1);
    }

private:
    void rowChanged(int row)
    {
        // Without columns there is no last cell, and the index for column -1 would be invalid.
        if (row < 0 || m_fields.isEmpty())
            return;
        emit dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
        emit headerDataChanged(Qt::Vertical, row, row);
    }

    QPointer<TADOTable> m_table;
    QList<int> m_fields;
    QStringList m_titles;
    // Set in the signal before an insertion and read in the one after it, since RowCount() is no
    // longer 0 by then.
    bool m_blankFilled = false;
    // The same for removals: whether the record about to go was the only one.
    bool m_blankLeft = false;
};

// ------------------------------------------------------------------- TDBGrid

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new TDataSetModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    // Tab then goes from cell to cell through moveCursor() as MoveNext, which is how Tab on the
    // last cell can start a record.
    setTabKeyNavigation(true);
    setShowGrid(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setMinimumWidth(12);
    verticalHeader()->setHighlightSections(false);
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(TDataSource *dataSource)
{
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = dataSource;
    TADOTable *table = dataSource ? dataSource->DataSet() : nullptr;
    m_model->setDataSet(table);
    if (table) {
        // Lets the table fetch the text of a cell editor that is still open before it stores the
        // record.
        connect(table, &TADOTable::updateRecordRequested, this, &TDBGrid::commitOpenEditor);
    }
    if (m_dataSource) {
        connect(m_dataSource, &TDataSource::dataSetChanged, this, [this] {
            // The table itself may have been swapped.
            TADOTable *now = m_dataSource->DataSet();
            // When the same table was merely opened or closed, the model has reset itself through
            // activeChanged and the binding stays.
            if (now != m_model->table())
                SetDataSource(m_dataSource);
            followCurrent();
        });
        connect(m_dataSource, &TDataSource::currentMoved, this, &TDBGrid::followCurrent);
        connect(m_dataSource, &TDataSource::stateChanged, this, [this] { m_model->indicatorChanged(); });
    }
    // Field indexes belong to the table they were looked up in, so the columns are resolved again
    // for the new one.
    SetColumns(m_columns);
}

void TDBGrid::SetColumns(const QList<TColumn> &columns)
{
    m_columns = columns;
    m_model->setColumns(columns);
    // Puts back the configured widths, also over those the user has dragged.
    for (int i = 0; i < columns.size(); ++i)
        setColumnWidth(i, columns[i].Width);
    followCurrent();
}

// The way from table to view: selects the row of the table's current record and scrolls to it. It
// does nothing while the table is closed or has no current row.
void TDBGrid::followCurrent()
{
    TADOTable *table = m_model->table();
    m_model->indicatorChanged();
    if (!table || !table->Active() || table->CurrentRow() < 0)
        return;
    const int row = table->CurrentRow();
    const int column = std::max(currentIndex().column(), 0);
    // Both have to match: a current index whose row isn't selected still needs the call below.
    if (currentIndex().row() == row && selectionModel()->isRowSelected(row, {}))
        return;
    // Keeps currentChanged() from sending the table a move that the table itself has just made.
    m_syncing = true;
    setCurrentIndex(m_model->index(row, column));
    m_syncing = false;
    scrollTo(currentIndex());
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    TADOTable *table = m_model->table();
    if (m_syncing || !current.isValid() || !table || !table->Active() || table->RowCount() == 0)
        return;
    if (current.row() == table->CurrentRow())
        return;
    // Copied out because MoveTo() can remove rows, after which `current` may no longer fit.
    const int row = current.row();
    // The view may not be told of rows removed while settling until this
    // returns; put it right afterwards.
    Application->Guard([&] { table->MoveTo(row); });
    // It also takes the selection back to the table's own record when the move failed.
    QTimer::singleShot(0, this, &TDBGrid::followCurrent);
}

QModelIndex TDBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    TADOTable *table = m_model->table();
    const QModelIndex here = currentIndex();
    const bool lastRow = here.isValid() && here.row() == m_model->rowCount() - 1;
    const bool lastCell = lastRow && here.column() == m_model->columnCount() - 1;
    // A new record nobody has typed into yet blocks another, so holding Down doesn't pile up blank
    // records.
    const bool onUntouchedNew = table && table->State() == dsInsert && !table->Modified();
    if (table && table->CanModify() && !onUntouchedNew
        && ((action == MoveDown && lastRow) || (action == MoveNext && lastCell))) {
        // Down on the last row, or Tab on the last cell, starts a new record.
        if (!Application->Guard([&] { table->Append(); }))
            return here;
        // Tab goes on at the first column of the new record, Down stays in the same column.
        const int column = action == MoveNext ? 0 : here.column();
        return m_model->index(table->CurrentRow(), column);
    }
    if (action == MoveNext && lastCell)
        return here; // don't wrap round to the top
    return QTableView::moveCursor(action, modifiers);
}

bool TDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // An opening cell editor makes the record pending first (on an empty
    // table that starts a new one), so that any command that settles the
    // table takes the editor's text, and the editor starts from the record.
    TADOTable *table = m_model->table();
    // Repeats the view's own conditions for opening an editor, so that a click or key that opens
    // none doesn't make the record pending.
    const bool opens = state() != EditingState && index.isValid()
        && (trigger == AllEditTriggers || (editTriggers() & trigger))
        && (m_model->flags(index) & Qt::ItemIsEditable);
    if (opens && table && table->Active() && !Application->Guard([&] { table->Edit(); }))
        return false;
    return QTableView::edit(index, trigger, event);
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    TADOTable *table = m_model->table();
    // While a cell editor is open these keys belong to it.
    if (table && table->Active() && state() != EditingState) {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            Application->Guard([&] { table->Cancel(); });
            followCurrent();
            return;
        }
        if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
            Application->Guard([&] { table->Insert(); });
            followCurrent();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
            if (table->RowCount() > 0 && Application->Confirm(QStringLiteral("Delete record?")))
                Application->Guard([&] { table->Delete(); });
            followCurrent();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    TADOTable *table = m_model->table();
    QWidget *now = QApplication::focusWidget();
    // Opening a cell editor moves the focus to a child of the grid, which doesn't count as
    // leaving.
    const bool intoOwnEditor = now && isAncestorOf(now);
    const bool windowSwitch = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    // A started record nobody typed into goes away when the user leaves the grid.
    if (table && !intoOwnEditor && !windowSwitch && table->Active() && table->State() == dsInsert
        && !table->Modified())
        Application->Guard([&] { table->Cancel(); });
}

void TDBGrid::commitOpenEditor()
{
    if (state() != EditingState)
        return;
    QWidget *editor = QApplication::focusWidget();
    // The editor is found through the focus, and only a widget inside the viewport counts.
    // commitData() passes its text to setData() and leaves it open.
    if (editor && viewport()->isAncestorOf(editor))
        commitData(editor);
}
