// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

#include "Table.h"

// Links a dataset to the controls that show it. The dataset reports cursor
// moves once per walk, so a walk over many records costs the view one
// update at the end.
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

private:
    QPointer<TADOTable> m_dataSet;
};
