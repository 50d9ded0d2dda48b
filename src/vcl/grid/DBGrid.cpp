// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBGrid.h"

#include "Application.h"
#include "Guard.h"
#include "TextLimit.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

const char OpenedText[] = "vorbanyOpenedText";

// The cell editor. It starts from the record's text and hands it back only
// when the user changed it, so that opening and closing an editor never
// turns a field without a value into the empty text. It takes no more
// characters than the field holds; a text longer than a line edit can hold
// is shown read-only, for it could not be given back whole.
class TCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *openEditor() const { return m_editor; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        m_editor = editor;
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        if (!edit) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        const QString text = index.data(Qt::EditRole).toString();
        const bool fits = text.size() < edit->maxLength();
        edit->setReadOnly(!fits);
        LimitLength(edit, fits ? index.data(TDataSetModel::MaxLengthRole).toInt() : 0);
        edit->setText(text);
        edit->setProperty(OpenedText, edit->text());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        if (!edit) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        if (edit->isReadOnly() || edit->text() == edit->property(OpenedText).toString())
            return;
        if (model->setData(index, edit->text(), Qt::EditRole))
            edit->setProperty(OpenedText, edit->text()); // handed over once, not again on closing
    }

private:
    mutable QPointer<QWidget> m_editor;
};

TCellDelegate *cellDelegate(const QAbstractItemView *view)
{
    return qobject_cast<TCellDelegate *>(view->itemDelegate());
}

} // namespace

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new TDataSetModel(this))
{
    setModel(m_model);
    setItemDelegate(new TCellDelegate(this));
    connect(m_model, &TDataSetModel::errorOccurred, this, &TDBGrid::errorOccurred);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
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

template <typename F> bool TDBGrid::guard(F &&handler)
{
    return RunGuarded(std::forward<F>(handler), [this](const QString &message) { emit errorOccurred(message); });
}

void TDBGrid::SetConfirm(ConfirmHook confirm)
{
    m_confirm = std::move(confirm);
}

bool TDBGrid::confirm(const QString &question)
{
    return m_confirm ? m_confirm(question) : TApplication::AskToConfirm(question, this);
}

void TDBGrid::SetDataSource(TDataSource *dataSource)
{
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = dataSource;
    m_model->setDataSource(dataSource);
    if (m_dataSource) {
        connect(m_dataSource, &TDataSource::updateRecordRequested, this, &TDBGrid::commitOpenEditor);
        connect(m_dataSource, &TDataSource::dataSetChanged, this, [this] {
            // The table itself may have been swapped.
            TADOTable *now = m_dataSource->DataSet();
            if (now != m_model->table())
                SetDataSource(m_dataSource);
            followCurrent();
        });
        connect(m_dataSource, &TDataSource::currentMoved, this, &TDBGrid::followCurrent);
        connect(m_dataSource, &TDataSource::stateChanged, this, [this] { m_model->indicatorChanged(); });
    }
    SetColumns(m_columns);
}

void TDBGrid::SetColumns(const QList<TColumn> &columns)
{
    m_columns = columns;
    QStringList names;
    for (const TColumn &column : columns)
        names.append(column.FieldName);
    m_model->setColumns(names);
    for (int i = 0; i < columns.size(); ++i)
        setColumnWidth(i, columns[i].Width);
    followCurrent();
}

void TDBGrid::followCurrent()
{
    TADOTable *table = m_model->table();
    m_model->indicatorChanged();
    if (!table || !table->Active() || table->CurrentRow() < 0)
        return;
    const int row = table->CurrentRow();
    const int column = std::max(currentIndex().column(), 0);
    if (currentIndex().row() == row && selectionModel()->isRowSelected(row, {}))
        return;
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
    const int row = current.row();
    // The view may not be told of rows removed while settling until this
    // returns; put it right afterwards.
    guard([&] { table->MoveTo(row); });
    QTimer::singleShot(0, this, &TDBGrid::followCurrent);
}

int TDBGrid::firstVisualColumn() const
{
    const QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

int TDBGrid::lastVisualColumn() const
{
    const QHeaderView *header = horizontalHeader();
    for (int visual = header->count() - 1; visual >= 0; --visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

QModelIndex TDBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    TADOTable *table = m_model->table();
    const QModelIndex here = currentIndex();
    const bool lastRow = here.isValid() && here.row() == m_model->rowCount() - 1;
    // Tab follows the columns as they stand on screen, moved or not.
    const bool lastCell = lastRow && here.column() == lastVisualColumn();
    const bool leavesLastRow = (action == MoveDown && lastRow) || (action == MoveNext && lastCell);
    // Typing still in an open editor counts: the record is not untouched.
    if (leavesLastRow)
        commitOpenEditor();
    const bool onUntouchedNew = table && table->State() == dsInsert && !table->Modified();
    if (leavesLastRow && table && table->CanModify() && !onUntouchedNew) {
        // Down on the last row, or Tab on the last cell, starts a new record.
        if (!guard([&] { table->Append(); }))
            return here;
        const int column = action == MoveNext ? firstVisualColumn() : here.column();
        return m_model->index(table->CurrentRow(), column);
    }
    // Neither end wraps round to the other: that would move the record.
    if (action == MoveNext && lastCell)
        return here;
    if (action == MovePrevious && here.isValid() && here.row() == 0 && here.column() == firstVisualColumn())
        return here;
    return QTableView::moveCursor(action, modifiers);
}

bool TDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // An opening cell editor makes the record pending first (on an empty
    // table that starts a new one), so that any command that settles the
    // table takes the editor's text, and the editor starts from the record.
    TADOTable *table = m_model->table();
    const bool opens = state() != EditingState && index.isValid()
        && (trigger == AllEditTriggers || (editTriggers() & trigger)) && (m_model->flags(index) & Qt::ItemIsEditable);
    if (opens && table && table->Active() && !guard([&] { table->Edit(); }))
        return false;
    return QTableView::edit(index, trigger, event);
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    TADOTable *table = m_model->table();
    if (table && table->Active() && state() != EditingState) {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            guard([&] { table->Cancel(); });
            followCurrent();
            return;
        }
        if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
            guard([&] { table->Insert(); });
            followCurrent();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
            // A register that cannot be changed is not offered for deleting.
            if (table->CanModify() && table->RowCount() > 0 && confirm(QStringLiteral("Delete record?")))
                guard([&] { table->Delete(); });
            followCurrent();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// A letter composed with a dead key (Č, Š, Ř, Ž on a Czech keyboard) comes
// from the input method, not as a key press. It opens the cell editor as a
// typed key does and goes into it; Qt would open the editor and drop it.
void TDBGrid::inputMethodEvent(QInputMethodEvent *event)
{
    if (state() != EditingState && !event->commitString().isEmpty() && event->preeditString().isEmpty()
        && currentIndex().isValid()) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, event->commitString());
        if (edit(currentIndex(), AnyKeyPressed, &key)) {
            event->accept();
            return;
        }
    }
    QTableView::inputMethodEvent(event);
}

void TDBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    TADOTable *table = m_model->table();
    QWidget *now = QApplication::focusWidget();
    const bool intoOwnEditor = now && isAncestorOf(now);
    const bool windowSwitch = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    // A started record nobody typed into goes away when the user leaves the grid.
    if (table && !intoOwnEditor && !windowSwitch && table->Active() && table->State() == dsInsert && !table->Modified())
        guard([&] { table->Cancel(); });
}

void TDBGrid::commitOpenEditor()
{
    if (state() != EditingState)
        return;
    if (TCellDelegate *delegate = cellDelegate(this); delegate && delegate->openEditor())
        commitData(delegate->openEditor());
}

#include "DBGrid.moc"
