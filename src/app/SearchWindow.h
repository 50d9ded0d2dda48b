// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "ui_SearchWindow.h"

class TADOTable;

// The customers a search found, as rows of the table: the list shows each
// from the table when painted and keeps no text of its own, so a million
// matches cost four bytes each.
class TMatchModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TMatchModel(TADOTable *table, QObject *parent = nullptr);

    // Takes `rows` and hands back the matches it had, whose memory the next
    // search reuses.
    void SwapMatches(std::vector<int> &rows);
    const std::vector<int> &Matches() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TADOTable *m_table;
    std::vector<int> m_rows;
    std::array<int, 4> m_fields;
};

// "Hledat zákazníka": finds customers by any part of their name, address,
// phone or e-mail as the user types, and hands the one chosen to the main
// window. It keeps nothing between runs.
class TSearchWindow : public QWidget, public Ui::TSearchWindow
{
    Q_OBJECT

public:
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
    void search();
    void tableChanged();
    void choose(int matchRow);
    void showCount();

    TADOTable *m_table;
    TMatchModel *m_model;
    // The register changed while the window was hidden.
    bool m_stale = false;
    bool m_searchPosted = false;
    // What the matches were found for, while the register has not changed
    // since: a query typed on from it searches only among them.
    std::optional<QString> m_narrowable;
    std::vector<int> m_spare;
};
