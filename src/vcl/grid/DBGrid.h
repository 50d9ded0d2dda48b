// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>

#include <functional>

#include "DataSetModel.h"
#include "DataSource.h"

struct TColumn
{
    TColumn() = default;
    TColumn(QStringView fieldName, int width)
        : FieldName(fieldName.toString())
        , Width(width)
    {
    }

    QString FieldName;
    int Width = 64;
};

// The data-aware grid: one row per record, the selected row is always the
// current record, edits follow the dataset's pending-record rules. A cell
// editor closed with the text it opened with changes nothing, and takes no
// more characters than the field holds. Failures are reported by
// errorOccurred(); the grid shows no box of its own but the question
// before a delete, which the window that owns it may put otherwise.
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

    // Asked before Ctrl+Delete deletes the record; true deletes it. By
    // default the application's "Confirm" box over the grid.
    using ConfirmHook = std::function<bool(const QString &question)>;
    void SetConfirm(ConfirmHook confirm);

Q_SIGNALS:
    void errorOccurred(const QString &message);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    template <typename F> bool guard(F &&handler);
    bool confirm(const QString &question);
    void followCurrent();
    void commitOpenEditor();
    int firstVisualColumn() const;
    int lastVisualColumn() const;

    QPointer<TDataSource> m_dataSource;
    QList<TColumn> m_columns;
    TDataSetModel *m_model;
    ConfirmHook m_confirm;
    bool m_syncing = false;
};
