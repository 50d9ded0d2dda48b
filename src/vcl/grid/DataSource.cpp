// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataSource.h"

// Re-emits a dataset's signals as its own, so a control keeps its connections while the table
// underneath is swapped.
TDataSource::TDataSource(QObject *owner)
    : QObject(owner)
{
}

void TDataSource::SetDataSet(TADOTable *dataSet)
{
    // Connecting the same table again would deliver each signal twice.
    if (m_dataSet == dataSet)
        return;
    // The QPointer is null once its table is destroyed, which leaves nothing to disconnect.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (m_dataSet) {
        connect(m_dataSet, &TADOTable::activeChanged, this, &TDataSource::dataSetChanged);
        connect(m_dataSet, &TADOTable::stateChanged, this, &TDataSource::stateChanged);
        connect(m_dataSet, &TADOTable::cursorMoved, this, &TDataSource::currentMoved);
        connect(m_dataSet, &TADOTable::rowsAboutToBeInserted, this, &TDataSource::rowsAboutToBeInserted);
        connect(m_dataSet, &TADOTable::rowsInserted, this, &TDataSource::rowsInserted);
        connect(m_dataSet, &TADOTable::rowsAboutToBeRemoved, this, &TDataSource::rowsAboutToBeRemoved);
        connect(m_dataSet, &TADOTable::rowsRemoved, this, &TDataSource::rowsRemoved);
        connect(m_dataSet, &TADOTable::rowChanged, this, &TDataSource::rowChanged);
        connect(m_dataSet, &TADOTable::updateRecordRequested, this, &TDataSource::updateRecordRequested);
    }
    // Comes last, and for a null dataset too, so a listener calling DataSet() gets the new one.
    emit dataSetChanged();
}
