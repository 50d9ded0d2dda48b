#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableView>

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

struct TColumn
{
    QString FieldName;
    int Width = 64;
};

class TDataSetModel;

// The data-aware grid: one row per record, the selected row is always the
// current record, edits follow the dataset's pending-record rules.
class TDBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *dataSource);
    void SetColumns(const QList<TColumn> &columns);
    QList<TColumn> Columns() const { return m_columns; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    void followCurrent();
    void commitOpenEditor();

    QPointer<TDataSource> m_dataSource;
    QList<TColumn> m_columns;
    TDataSetModel *m_model;
    bool m_syncing = false;
};
