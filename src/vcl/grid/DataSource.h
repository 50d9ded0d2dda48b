// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

#include "Table.h"

// Links a dataset to the controls that show it: the one place they hear the
// dataset from, so that swapping the dataset or the source is one
// disconnection for each control. The dataset reports cursor moves once per
// walk, so a walk over many records costs the view one update at the end.
class TDataSource : public QObject
{
    Q_OBJECT

public:
    explicit TDataSource(QObject *owner = nullptr);

    TADOTable *DataSet() const { return m_dataSet; }
    void SetDataSet(TADOTable *dataSet);

Q_SIGNALS:
    // The dataset was opened, closed or swapped: everything shown is stale.
    void dataSetChanged();
    // The current record moved (delivered once per burst of moves).
    void currentMoved();
    // Insert, edit or browse state changed.
    void stateChanged();
    // The dataset's rows, as TADOTable reports them.
    void rowsAboutToBeInserted(int row);
    void rowsInserted(int row);
    void rowsAboutToBeRemoved(int row);
    void rowsRemoved(int row);
    void rowChanged(int row);
    // A pending record is about to be stored or settled: an editor still
    // holding text hands it to the field first.
    void updateRecordRequested();

private:
    QPointer<TADOTable> m_dataSet;
};
