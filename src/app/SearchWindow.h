// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "DataSource.h"

#include "ui_SearchWindow.h"

// The customers a search found, as rows of the table: the list shows each
// from the table when painted and keeps no text of its own, so a million
// matches cost four bytes each.
class TMatchModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TMatchModel(QObject *parent = nullptr);

    // The table whose rows the matches are; another table drops them.
    void SetTable(TADOTable *table);
    TADOTable *Table() const { return m_table; }
    // Takes `rows` and hands back the matches it had, whose memory the next
    // search reuses.
    void SwapMatches(std::vector<int> &rows);
    const std::vector<int> &Matches() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QPointer<TADOTable> m_table;
    std::vector<int> m_rows;
    std::array<int, 4> m_fields{};
};

// "Hledat zákazníka": finds customers by any part of their name, address,
// phone or e-mail as the user types, and hands the one chosen to the main
// window. It keeps nothing between runs, and hears of the register's
// changes from its data source, as the grid does.
class TSearchWindow : public QWidget, public Ui::TSearchWindow
{
    Q_OBJECT

public:
    // Searches the dataset of `source`, and hears of its changes there.
    explicit TSearchWindow(TDataSource *source, QWidget *parent = nullptr);
    // The same over a data source of its own for `table`.
    explicit TSearchWindow(TADOTable *table, QWidget *parent = nullptr);

    TMatchModel *Matches() const { return m_model; }

Q_SIGNALS:
    // The table row of the customer chosen.
    void chosen(int row);
    // Ctrl+K: the card of the customer selected in the list.
    void cardRequested(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setUp();
    TADOTable *table() const { return m_source ? m_source->DataSet() : nullptr; }
    void dataSetChanged();
    void search();
    void tableChanged();
    void choose(int matchRow);
    void showCount();

    QPointer<TDataSource> m_source;
    TMatchModel *m_model;
    // The register changed while the window was hidden.
    bool m_stale = false;
    bool m_searchPosted = false;
    // What the matches were found for, while the register has not changed
    // since: a query typed on from it searches only among them.
    std::optional<QString> m_narrowable;
    std::vector<int> m_spare;
};
