// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataSetModel.h"

#include "Guard.h"

// Presents a dataset's records as a Qt table model, with one blank row while the open table has
// none. The data source's signals are turned into the model's own, and two flags carry a choice
// made before a row change over to its end. Edits come in through setData(), which makes the row
// current, then puts the record in edit state and writes the field. setColumns() looks names up in
// the table held at that moment, so it has to run again after setDataSource() brings another
// table.
TDataSetModel::TDataSetModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TDataSetModel::setDataSource(TDataSource *source)
{
    beginResetModel();
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_table = source ? source->DataSet() : nullptr;
    if (m_source) {
        connect(m_source, &TDataSource::rowsAboutToBeInserted, this, [this](int row) {
            // rowCount() is 1 for no records and for one, so the first record fills the blank row
            // and no view row is added. The choice is stored because the count differs once the
            // row is in, and begin and end calls must pair up.
            m_blankFilled = m_table->RowCount() == 0;
            if (!m_blankFilled)
                beginInsertRows({}, row, row);
        });
        connect(m_source, &TDataSource::rowsInserted, this, [this](int row) {
            if (m_blankFilled)
                rowChanged(row);
            else
                endInsertRows();
        });
        connect(m_source, &TDataSource::rowsAboutToBeRemoved, this, [this](int row) {
            // The reverse case: removing the only record leaves its row standing as the blank one,
            // while going from 2 records to 1 is a real removal.
            m_blankLeft = m_table->RowCount() == 1;
            if (!m_blankLeft)
                beginRemoveRows({}, row, row);
        });
        connect(m_source, &TDataSource::rowsRemoved, this, [this](int) {
            if (m_blankLeft)
                rowChanged(0);
            else
                endRemoveRows();
        });
        connect(m_source, &TDataSource::rowChanged, this, &TDataSetModel::rowChanged);
        connect(m_source, &TDataSource::dataSetChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    endResetModel();
}

void TDataSetModel::setColumns(const QStringList &fieldNames)
{
    beginResetModel();
    m_fields.clear();
    for (const QString &name : fieldNames) {
        // A name the table lacks, or any name while there is no table, gets -1: the column keeps
        // its title but shows no data and cannot be edited.
        const TField *field = m_table ? m_table->FindField(name) : nullptr;
        m_fields.append(field ? field->Index() : -1);
    }
    m_titles = fieldNames;
    endResetModel();
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_table || !m_table->Active())
        return 0;
    return std::max(m_table->RowCount(), 1);
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

TField *TDataSetModel::fieldAt(int column) const
{
    const int field = m_fields.value(column, -1);
    if (!m_table || field < 0)
        return nullptr;
    return m_table->Fields()[field].get();
}

int TDataSetModel::maxLength(int row, const TField *field) const
{
    if (field->Size() <= 0)
        return 0;
    const std::optional<QString> now = m_table->RowValue(row, field->Index());
    // A field of size 20 holding 25 characters allows 25, so the old text can be kept or shortened
    // but not grown; holding 5, it allows 20. A missing value counts as 0.
    return std::max(field->Size(), now ? int(now->size()) : 0);
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const TField *field = fieldAt(index.column());
    if (!field)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    // A missing value reads as empty text here; setData() still tells the two apart.
    case Qt::EditRole: return m_table->RowValue(index.row(), field->Index()).value_or(QString());
    case MaxLengthRole: return maxLength(index.row(), field);
    default: return {};
    }
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    TField *field = fieldAt(index.column());
    if (!field)
        return false;
    bool set = false;
    // An exception from the move, the edit or the setter is reported through errorOccurred() and
    // leaves `set` false, so the caller learns that nothing was taken.
    RunGuarded(
        [&] {
        if (m_table->RowCount() > 0 && index.row() != m_table->CurrentRow())
            m_table->MoveTo(index.row());
        // Taken from the table, not the index, because settling the previous record during the
        // move can remove rows.
        const int row = m_table->CurrentRow();
        const QString text = value.toString();
        // Unchanged text succeeds without making the record pending. A missing value does not
        // equal the empty text, so writing "" over it goes on.
        if (m_table->RowValue(row, field->Index()) == std::optional<QString>(text)) {
            set = true;
            return;
        }
        const int limit = maxLength(row, field);
        if (limit > 0 && text.size() > limit)
            return;
        // With size 20 and 25 characters stored, a new text of 22 bypasses the setter and one of
        // 18 goes through it.
        m_table->Edit();
        // The field's own setter cuts to its size; a longer text that was
        // already there stays whole unless the user shortens it.
        if (text.size() > field->Size())
            m_table->SetCurrentValue(field->Index(), text);
        else
            field->SetAsString(text);
        set = true;
        },
        [this](const QString &message) { emit errorOccurred(message); });
    return set;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const TField *field = fieldAt(index.column());
    // A field found here implies a table, so m_table needs no check of its own.
    if (field && !field->ReadOnly() && m_table->CanModify())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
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

void TDataSetModel::indicatorChanged()
{
    // Only the row that had the indicator and the row that has it now
    // change: telling the header of every row costs a pass over all of them.
    const int rows = rowCount();
    // -1 stands for no indicator, as when the table is closed.
    const int now = m_table && m_table->Active() ? m_table->CurrentRow() : -1;
    // The remembered row may have gone since, hence the check against the row count.
    if (m_indicatorRow >= 0 && m_indicatorRow < rows && m_indicatorRow != now)
        emit headerDataChanged(Qt::Vertical, m_indicatorRow, m_indicatorRow);
    // Sent even when the row is the same, since its sign also changes with the table's state.
    // Moving from row 3 to row 7 refreshes both; staying on 7 refreshes it once.
    if (now >= 0 && now < rows)
        emit headerDataChanged(Qt::Vertical, now, now);
    m_indicatorRow = now;
}

void TDataSetModel::rowChanged(int row)
{
    // Without columns there is no last cell to name in the signal.
    if (row < 0 || m_fields.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}
