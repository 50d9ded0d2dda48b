// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExactKeys.h"
#include "FoldedTexts.h"

#include <QObject>
#include <QStringView>

#include <optional>
#include <vector>

class TADOTable;

// What finds a customer without walking the rows: the lookups' exact keys
// and the search's folded texts of the table's stored rows. It follows the
// table through its row signals alone, so that the cursor knows nothing of
// it; a pending record counts as it is stored, a new one as empty.
class TSearchIndex : public QObject
{
    Q_OBJECT

public:
    explicit TSearchIndex(const TADOTable &table);

    // The keys' part for the register's field `fieldIndex`; std::nullopt
    // for a field without keys, which a lookup walks.
    static std::optional<TExactKeys::Part> KeyedPart(int fieldIndex);
    const TExactKeys &Keys() const { return m_keys; }

    // Makes the folded texts, which the first find would otherwise wait
    // for: opening a million rows must not, and a table nobody searches
    // never pays for them.
    void PrepareFind() const;
    // See TFoldedTexts::find; makes the texts first when needed.
    void Find(QStringView query, std::vector<int> &rows, const std::vector<int> *among) const;

private:
    TExactKeys::Texts keyedTexts(int row) const;
    TFoldedTexts::Texts foldedTexts(int row) const;
    void rebuild();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);

    const TADOTable &m_table;
    TExactKeys m_keys;
    mutable TFoldedTexts m_texts;
    mutable bool m_textsReady = false;
};
