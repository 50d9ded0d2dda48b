// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>

#include "DataSource.h"
#include "Table.h"

// The records of a dataset as rows, one column per field named. An open but
// empty table shows one blank row to type into, as a new record. Setting a
// cell makes its record pending, as an edit in the grid does; a failure is
// reported by errorOccurred(), never thrown.
class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        // The most characters a user may give the cell: the field's size,
        // or the length of a longer text already there; 0 for no limit.
        MaxLengthRole = Qt::UserRole,
    };

    explicit TDataSetModel(QObject *parent = nullptr);

    // The source's dataset as it was when the source was set.
    TADOTable *table() const { return m_table; }
    void setDataSource(TDataSource *source);
    void setColumns(const QStringList &fieldNames);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The same text is no change; a text past MaxLengthRole is refused
    // whole. A text longer than the field's size, within the length the
    // field already had, is kept whole.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The record indicator follows the current record and its state.
    void indicatorChanged();

Q_SIGNALS:
    void errorOccurred(const QString &message);

private:
    TField *fieldAt(int column) const;
    int maxLength(int row, const TField *field) const;
    void rowChanged(int row);

    QPointer<TDataSource> m_source;
    QPointer<TADOTable> m_table;
    QList<int> m_fields;
    QStringList m_titles;
    int m_indicatorRow = -1;
    bool m_blankFilled = false;
    bool m_blankLeft = false;
};
