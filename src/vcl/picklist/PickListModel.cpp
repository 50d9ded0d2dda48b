// SPDX-License-Identifier: GPL-3.0-or-later
#include "PickListModel.h"

void TPickListModel::Append(TPackedTexts &&items)
{
    if (items.IsEmpty())
        return;
    beginInsertRows({}, int(m_texts.Size()), int(m_texts.Size() + items.Size() - 1));
    if (m_texts.IsEmpty()) {
        m_texts = std::move(items);
    } else {
        for (qsizetype i = 0; i < items.Size(); ++i)
            m_texts.Append(items.Text(i));
    }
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
