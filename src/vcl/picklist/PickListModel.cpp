// SPDX-License-Identifier: GPL-3.0-or-later
#include "PickListModel.h"

#include <QComboBox>
#include <QSignalBlocker>

// Stores a combo box's items and rebuilds their prefix index with each batch added.
void TPickListModel::Append(TPackedTexts &&items)
{
    if (items.IsEmpty())
        return;
    // With 5 texts held and 3 added, rows 5 to 7 are announced.
    beginInsertRows({}, int(m_texts.Size()), int(m_texts.Size() + items.Size() - 1));
    if (m_texts.IsEmpty()) {
        m_texts = std::move(items);
    } else {
        for (qsizetype i = 0; i < items.Size(); ++i)
            m_texts.Append(items.Text(i));
    }
    // The index answers from m_texts, so it is rebuilt before views hear of the new rows.
    m_index.Build(&m_texts);
    endInsertRows();
}

int TPickListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_texts.Size());
}

QVariant TPickListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_texts.Size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_texts.Text(index.row());
}

void AppendToPickList(QComboBox &combo, TPackedTexts &&items)
{
    if (items.IsEmpty())
        return;
    const QSignalBlocker blocker(&combo);
    const int index = combo.currentIndex();
    const QString editText = combo.currentText();
    static_cast<TPickListModel *>(combo.model())->Append(std::move(items));
    // Qt selects the first item when an empty box is filled; this puts -1 back. The text follows,
    // since changing the index overwrites it.
    combo.setCurrentIndex(index);
    combo.setEditText(editText);
}
