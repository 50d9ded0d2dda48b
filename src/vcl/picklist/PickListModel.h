// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PackedTexts.h"
#include "PrefixIndex.h"

#include <QAbstractListModel>

class QComboBox;

// A pick list's items, filled once: the texts packed, and the index the
// completion asks on every key.
class TPickListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Adds items at the end in one batch.
    void Append(TPackedTexts &&items);

    // The first item, in list order, that begins with `prefix` (letter case
    // ignored), or -1.
    int FirstStartingWith(QStringView prefix) const { return m_index.FirstStartingWith(prefix); }
    QString Text(int row) const { return m_texts.Text(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    TPackedTexts m_texts;
    TPrefixIndex m_index;
};

// Adds `items` at the end of the pick list of `combo` (whose model is a
// TPickListModel) in one batch: the edit part stays as the user left it,
// and no change handler runs.
void AppendToPickList(QComboBox &combo, TPackedTexts &&items);
