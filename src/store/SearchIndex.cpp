// SPDX-License-Identifier: GPL-3.0-or-later
#include "SearchIndex.h"

#include "FieldDefs.h"
#include "Table.h"

namespace {

// Keeps exact keys and folded texts in step with the table, position for position: entry i of each
// belongs to row i. A change of the table's active state empties both and refills only the keys;
// the texts are made by the first PrepareFind or Find. From then on the row handlers update both,
// and before that the keys alone.
int fieldIndex(QStringView name)
{
    for (int i = 0; i < RegisterFieldCount; ++i) {
        if (RegisterFields[i].FieldName == name)
            return i;
    }
    return -1;
}

// The register's field behind each part of the folded texts; the keys take
// the first three.
const std::array<int, TFoldedTexts::PartCount> IndexedFields{
    fieldIndex(RegisterField::Name),
    fieldIndex(RegisterField::Address),
    fieldIndex(RegisterField::Contact),
    fieldIndex(RegisterField::Email),
};
// One part number serves both enums: KeyedPart looks up a key's part in IndexedFields, which is
// laid out in the order of the folded texts.
static_assert(int(TExactKeys::Name) == int(TFoldedTexts::Name) && int(TExactKeys::Address) == int(TFoldedTexts::Address)
              && int(TExactKeys::Phone) == int(TFoldedTexts::Phone));

} // namespace

TSearchIndex::TSearchIndex(const TADOTable &table)
    : m_table(table)
{
    // No row is read here; the keys fill at the first activeChanged that finds the table active.
    connect(&table, &TADOTable::activeChanged, this, &TSearchIndex::rebuild);
    connect(&table, &TADOTable::rowsInserted, this, &TSearchIndex::rowInserted);
    connect(&table, &TADOTable::rowsRemoved, this, &TSearchIndex::rowRemoved);
    connect(&table, &TADOTable::rowChanged, this, &TSearchIndex::rowChanged);
}

std::optional<TExactKeys::Part> TSearchIndex::KeyedPart(int fieldIndex)
{
    for (int part = 0; part < TExactKeys::PartCount; ++part) {
        if (IndexedFields[size_t(part)] == fieldIndex)
            return TExactKeys::Part(part);
    }
    return std::nullopt;
}

TFoldedTexts::Texts TSearchIndex::foldedTexts(int row) const
{
    TFoldedTexts::Texts texts;
    for (size_t part = 0; part < texts.size(); ++part) {
        // A field without a value leaves its part as it was default-made.
        if (const std::optional<QByteArrayView> bytes = m_table.StoredBytes(row, IndexedFields[part]))
            texts[part] = QUtf8StringView(bytes->data(), bytes->size());
    }
    return texts;
}

TExactKeys::Texts TSearchIndex::keyedTexts(int row) const
{
    const TFoldedTexts::Texts texts = foldedTexts(row);
    return {texts[TFoldedTexts::Name], texts[TFoldedTexts::Address], texts[TFoldedTexts::Phone]};
}

void TSearchIndex::rebuild()
{
    // Emptied before the check for an active table, so a closed one leaves no keys behind.
    m_keys.clear();
    m_texts.clear();
    m_textsReady = false;
    if (!m_table.Active())
        return;
    const int rows = m_table.RowCount();
    m_keys.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row)
        m_keys.append(keyedTexts(row));
}

void TSearchIndex::rowInserted(int row)
{
    // The texts are read from the table by row number, so the row must already be in place when
    // the signal comes.
    m_keys.insert(row, keyedTexts(row));
    if (m_textsReady)
        m_texts.insert(row, foldedTexts(row));
}

void TSearchIndex::rowRemoved(int row)
{
    // Works by number alone and reads nothing from the table, where the row may be gone.
    m_keys.remove(row);
    if (m_textsReady)
        m_texts.remove(row);
}

void TSearchIndex::rowChanged(int row)
{
    // Also said of a pending record's every field: what is stored is the
    // same then, and setting the same keys and texts costs next to nothing.
    if (row < 0 || row >= m_keys.size())
        return;
    m_keys.replace(row, keyedTexts(row));
    if (m_textsReady)
        m_texts.replace(row, foldedTexts(row));
}

void TSearchIndex::PrepareFind() const
{
    m_table.CheckActive();
    if (m_textsReady)
        return;
    // Reads the rows as they stand now, so earlier changes the handlers skipped are included.
    m_texts.make(m_table.RowCount(), [this](int row) { return foldedTexts(row); });
    m_textsReady = true;
}

void TSearchIndex::Find(QStringView query, std::vector<int> &rows, const std::vector<int> *among) const
{
    PrepareFind();
    m_texts.find(query, rows, among);
}
