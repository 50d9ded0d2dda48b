// SPDX-License-Identifier: GPL-3.0-or-later
#include "Table.h"

#include "AccessFile.h"
#include "Connection.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "RecordSql.h"
#include "RecordWriter.h"
#include "SearchIndex.h"

#include "Statement.h"

#include <QAnyStringView>

#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Holds one register table in memory as a list of rows with a cursor, and passes changes on to the
// file one record at a time. Open binds the fields to the file's columns, reads the rows and
// settles the date format; moves and reads afterwards work on m_rows alone. An edit or a new
// record lives in m_buffer and m_changed until it is stored through m_writer or dropped, and the
// row the writer returns then replaces the one in memory. m_state, m_current and m_eof are shared
// by nearly all methods, so changes to them go along with signals that let views and the search
// index follow.
const QString RowCannotBeLocated
    = QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read.");

QString fieldKindName(TFieldType type)
{
    return type == TFieldType::ftAutoInc ? QStringLiteral("AutoInc") : QStringLiteral("WideString");
}

// Column names compare as SQLite compares them: ASCII letters without case.
bool sameColumnName(QStringView a, QStringView b)
{
    // Sizes are compared first, so the loop can index both strings with one counter.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        // Only A to Z are folded, by adding 32: "Name" equals "NAME", while "É" and "é" stay
        // different.
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

int fieldIndex(QStringView name)
{
    for (int i = 0; i < RegisterFieldCount; ++i) {
        // An exact, case-sensitive comparison, unlike the one used for the columns of a file.
        if (RegisterFields[i].FieldName == name)
            return i;
    }
    return -1;
}

// The fields that hold dates, the one the overview reads first.
const std::array<int, 2> DateFields{
    fieldIndex(RegisterField::InspectionDate),
    fieldIndex(RegisterField::IssueDate),
};

} // namespace

TADOTable::TADOTable(QObject *owner)
    : QObject(owner)
    , m_index(std::make_unique<TSearchIndex>(*this))
{
    createFields();
}

TADOTable::~TADOTable()
{
    // The connection keeps a list of its tables through attach and detach, so a table has to take
    // itself off before it is gone.
    if (m_connection)
        m_connection->detach(this);
}

void TADOTable::createFields()
{
    // Fields are created in the order of RegisterFields, so a field's position in m_fields, its
    // index in a row and its place in m_columns are the same number.
    for (int i = 0; i < RegisterFieldCount; ++i) {
        const TFieldDef &def = RegisterFields[i];
        if (def.DataType == TFieldType::ftAutoInc)
            m_fields.push_back(std::make_unique<TAutoIncField>(this, i, def));
        else
            m_fields.push_back(std::make_unique<TWideStringField>(this, i, def));
    }
}

void TADOTable::SetConnection(TADOConnection *connection)
{
    if (m_connection == connection)
        return;
    // Closing comes before the switch, while the old connection is still set; a pending record is
    // lost here, not stored.
    Close();
    if (m_connection)
        m_connection->detach(this);
    m_connection = connection;
    if (m_connection)
        m_connection->attach(this);
}

// The steps build on each other: the writer needs the bound columns, reading the rows needs the
// writer, and finding the date format needs the rows. The state turns to dsBrowse only after the
// steps that can throw, so a failed opening leaves the table inactive.
void TADOTable::Open()
{
    if (Active())
        return;
    if (!m_connection)
        DatabaseError(QStringLiteral("Missing Connection or ConnectionString"));
    // Opening the table opens its connection, which fails again the same
    // way when the file is missing.
    m_connection->Open();
    bindColumns();
    if (TEngine *engine = m_connection->Engine())
        m_writer = std::make_unique<TRecordWriter>(*engine, TableName, m_columns, m_arena);
    readRows();
    m_readOnly = m_connection->Engine() && m_connection->Engine()->ReadOnly(TableName);
    findDateFormat();
    m_state = dsBrowse;
    // The cursor starts on the first row; an empty table has current row -1 and is at its end at
    // once.
    m_current = m_rows.empty() ? -1 : 0;
    m_eof = m_rows.empty();
    emit activeChanged();
    emit stateChanged();
}

QList<TColumnInfo> TADOTable::columnsInFile() const
{
    if (const TAccessFile *access = m_connection->AccessFile())
        return access->Columns(TableName);
    return m_connection->Engine()->Columns(TableName);
}

void TADOTable::bindColumns()
{
    const QList<TColumnInfo> columns = columnsInFile();
    // The names are gathered aside and assigned only when every field has found a fitting column,
    // so a missing or mistyped one leaves m_columns as it was.
    QStringList bound;
    for (const auto &field : m_fields) {
        auto column = std::find_if(columns.cbegin(), columns.cend(),
                                   [&](const TColumnInfo &c) { return sameColumnName(c.name, field->FieldName()); });
        if (column == columns.cend())
            DatabaseError(QStringLiteral("Field '%1' not found").arg(field->FieldName()));
        if (!ColumnTakes(*column, field->DataType())) {
            DatabaseError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                              .arg(field->FieldName(), fieldKindName(field->DataType()), column->kindName));
        }
        // The file's own spelling is kept, since the statements name the column as the file does.
        bound.append(column->name);
    }
    m_columns = bound;
}

void TADOTable::readAccessRows()
{
    // An Access register is only read: its rows need no identity in a file.
    std::vector<Row> rows;
    m_arena.clear();
    m_connection->AccessFile()->ReadRows(TableName, m_columns,
                                         [&](const std::vector<std::optional<QByteArray>> &cells) {
        std::array<QByteArrayView, RegisterFieldCount> views;
        for (int i = 0; i < RegisterFieldCount; ++i) {
            // A cell without a value leaves its view null, while an empty text gives a view with a
            // pointer and size 0, so the two can still be told apart.
            if (cells[i])
                views[i] = QByteArrayView(cells[i]->constData(), cells[i]->size());
        }
        // The row is numbered by its position, from 1: the third row read gets 3. The views point
        // into cells, so they are packed before the callback returns.
        const Row row = PackRow(m_arena, qint64(rows.size()) + 1, views);
        rows.push_back(row);
    });
    m_rows = std::move(rows);
}

void TADOTable::readRows()
{
    if (m_connection->AccessFile()) {
        readAccessRows();
        return;
    }
    TEngine &engine = *m_connection->Engine();
    const QString key = engine.RowKey(m_columns[0]);
    std::vector<Row> rows;
    {
        // Row ids are usually dense: their maximum sizes the array once
        // instead of growing it twenty times over a million rows.
        auto highest = engine.Prepare(u"SELECT max("_s + key + u") FROM "_s + QuoteIdentifier(TableName));
        // On an empty table max() gives NULL and nothing is reserved. The limit of 1 << 24, that
        // is 16777216 rows, keeps a single huge row id from claiming memory for rows that do not
        // exist; a negative one counts as 0. This is only a reservation: more rows still fit.
        if (highest->Step() && !highest->IsNull(0))
            rows.reserve(size_t(std::clamp<qint64>(highest->Int64(0), 0, 1 << 24)));
    }
    m_arena.clear();
    auto select = engine.PrepareWalk(m_writer->RowsSelect() + engine.TableOrder(m_columns[0]));
    while (select->Step())
        rows.push_back(m_writer->Read(*select));
    m_rows = std::move(rows);
}

// Starts from the session's format and replaces it by a better source. A stored pattern wins
// outright; otherwise the date fields are tried in turn, and the second is looked at only when the
// first gave no pattern.
void TADOTable::findDateFormat()
{
    const TFormatSettings &session = FormatSettings();
    m_dateFormat = {session.ShortDateFormat, TRegisterDateFormat::Session};
    std::optional<QString> stored;
    if (TEngine *engine = m_connection->Engine())
        stored = StoredDatePattern(*engine);
    if (stored) {
        m_dateFormat = {*stored, TRegisterDateFormat::Stored};
    } else {
        // The rows are all here already: no second reading of the register.
        for (const int field : DateFields) {
            TDatePatternFinder finder(session);
            // The walk ends as soon as the finder has stopped searching, so usually not every row
            // need be converted to a QString.
            for (size_t row = 0; row < m_rows.size() && finder.Searching(); ++row) {
                if (!m_rows[row].isNull(field))
                    finder.Offer(QString::fromUtf8(m_rows[row].bytes(field)));
            }
            if (finder.Found()) {
                m_dateFormat = {finder.Pattern(), TRegisterDateFormat::Learned};
                break;
            }
        }
    }
    // The session's other settings are kept; only the date pattern is replaced.
    m_dateSettings = WithDatePattern(session, m_dateFormat.pattern);
}

bool TADOTable::writesFirstDate() const
{
    if (m_dateFormat.origin == TRegisterDateFormat::Stored)
        return false;
    // A date field counts only when it was set in this edit and holds more than white space:
    // clearing a date, or setting it to "  ", does not make a first date.
    return std::any_of(DateFields.cbegin(), DateFields.cend(), [this](int field) {
        return m_changed.test(field) && m_buffer[field] && !m_buffer[field]->trimmed().isEmpty();
    });
}

void TADOTable::PrepareFind() const
{
    m_index->PrepareFind();
}

void TADOTable::Close()
{
    if (!Active())
        return;
    // The rows go before the arena their text was packed into, and the signals come last, when the
    // table is already fully closed for whoever listens.
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_arena.clear();
    clearPending();
    m_writer.reset();
    m_readOnly = false;
    m_current = -1;
    m_eof = true;
    m_state = dsInactive;
    emit activeChanged();
    emit stateChanged();
}

bool TADOTable::CanModify() const
{
    // Four conditions must hold together: the table is open, has a connection, the connection may
    // write, and the engine lets this table be written.
    return Active() && m_connection && !m_connection->ReadOnly() && !m_readOnly;
}

void TADOTable::CheckActive() const
{
    if (!Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TADOTable::checkCanModify() const
{
    if (!CanModify())
        DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

void TADOTable::DatabaseError(const QString &message) const
{
    const QString name = objectName();
    throw EDatabaseError(name.isEmpty() ? message : name + u": "_s + message);
}

// Moves the cursor without settling anything: callers have dealt with a pending record before, or
// are just creating or removing one.
void TADOTable::setCurrent(int row, bool eof)
{
    m_current = row;
    m_eof = eof;
    noteMove();
}

void TADOTable::postMove()
{
    // The flag holds back further posts until the queued call runs, so a walk over a thousand rows
    // queues one call. It is cleared before the signal goes out, so that a slot which moves the
    // cursor again gets a new notice. With this as the context, Qt drops the call if the table is
    // destroyed first.
    m_movePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
        m_movePosted = false;
        emit cursorMoved();
        },
        Qt::QueuedConnection);
}

void TADOTable::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void TADOTable::First()
{
    CheckBrowseMode();
    setCurrent(m_rows.empty() ? -1 : 0, m_rows.empty());
}

// Takes the cases the inline Next() leaves: a closed table, which throws, a pending record, which
// is settled first, and a step from the last row. In the last case the row stays current and only
// m_eof is set.
void TADOTable::nextSlow()
{
    CheckBrowseMode();
    if (m_current + 1 < int(m_rows.size())) {
        setCurrent(m_current + 1, false);
    } else {
        m_eof = true;
        noteMove();
    }
}

void TADOTable::MoveTo(int row)
{
    CheckActive();
    // Moving to the record being edited is no move: it stays pending and nothing is stored.
    if (m_state != dsBrowse && row == m_current)
        return;
    // Noted before settling, because an unchanged new record is dropped and the rows below it
    // shift up. With a new record at row 2 and a target of 4, the wanted row is at 3 afterwards.
    // If the record was stored instead, the count stays the same and so does the target.
    const int pendingNew = m_state == dsInsert ? m_current : -1;
    const size_t before = m_rows.size();
    settlePending();
    if (pendingNew >= 0 && m_rows.size() < before && row > pendingNew)
        --row; // the dropped new record no longer stands above the target
    if (m_rows.empty()) {
        setCurrent(-1, true);
        return;
    }
    setCurrent(std::clamp(row, 0, int(m_rows.size()) - 1), false);
}

void TADOTable::CheckBrowseMode()
{
    CheckActive();
    settlePending();
}

// Asks the editors for their text first, as that may set m_modified and so decide between storing
// and dropping. If storing throws, the exception reaches the caller and the move or insert that
// wanted the settling does not happen.
void TADOTable::settlePending()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    emit updateRecordRequested();
    if (m_modified)
        storePending();
    else
        dropPending();
}

void TADOTable::Append()
{
    CheckBrowseMode();
    checkCanModify();
    startNew(int(m_rows.size()));
}

void TADOTable::Insert()
{
    CheckBrowseMode();
    checkCanModify();
    // On an empty table m_current is -1, and the new record goes to row 0.
    startNew(std::max(m_current, 0));
}

// Puts an empty row into memory as a place for the new record; nothing reaches the file until it
// is stored. The position must lie between 0 and the row count, and a former pending record must
// already be settled.
void TADOTable::startNew(int row)
{
    emit rowsAboutToBeInserted(row);
    m_rows.insert(m_rows.begin() + row, Row{}); // no text: no value at all
    emit rowsInserted(row);
    clearPending();
    setCurrent(row, false);
    setState(dsInsert);
}

void TADOTable::Edit()
{
    CheckActive();
    // A second call during an edit returns early, as filling the buffer again would lose what was
    // typed.
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    checkCanModify();
    if (m_rows.empty()) {
        startNew(0); // an empty table is edited as an insert
        return;
    }
    clearPending();
    // The buffer starts as a copy of the whole row, so unchanged fields read the same while
    // editing; m_changed alone tells which of them to write.
    const Row &row = m_rows[m_current];
    for (int i = 0; i < RegisterFieldCount; ++i)
        m_buffer[i] = row.value(i);
    // A refusal left from an earlier record must not make Cancel reread this one.
    if (m_writer)
        m_writer->ForgetRefusal();
    setState(dsEdit);
}

void TADOTable::Post()
{
    CheckActive();
    // The editors hand over their text before the state is checked and the record stored. Unlike
    // the settling done by a move, a post also stores a new record in which nothing was set.
    emit updateRecordRequested();
    if (m_state != dsEdit && m_state != dsInsert)
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    storePending();
}

void TADOTable::storePending()
{
    // An edit that set no field ends without touching the file. A new record goes on, since it has
    // still to be inserted.
    if (m_state == dsEdit && m_changed.none()) {
        finishPending();
        return;
    }
    // Comes before the write, so that a failure here leaves the record pending. The same holds
    // when the writer throws: buffer, change marks and state are cleared only by finishPending at
    // the end.
    m_connection->CheckSameFile();
    // The writer gets the date format only when this record brings the first date to a register
    // that keeps none; otherwise it gets a null pointer.
    TRegisterDateFormat *firstDate = writesFirstDate() ? &m_dateFormat : nullptr;
    const Row stored = m_state == dsInsert ? m_writer->Insert(m_changed, m_buffer, firstDate)
                                           : m_writer->Update(m_rows[m_current], m_changed, m_buffer, firstDate);
    // Stored: from here on nothing may throw, or a retry would store it twice.
    m_connection->AfterWrite();
    // The row as the writer returned it takes the place of the old one, so the next update
    // compares with what was really stored.
    m_rows[m_current] = stored;
    finishPending();
}

void TADOTable::StoreFieldsWith(int row, const std::function<TFieldUpdates(TEngine &)> &write)
{
    CheckBrowseMode();
    checkCanModify();
    // Checked after settling, since that may have changed the number of rows.
    if (row < 0 || row >= int(m_rows.size()))
        throw EOleException(RowCannotBeLocated);
    m_connection->CheckSameFile();
    const Row stored = m_writer->StoreFields(m_rows[row].rowId(), write);
    // Stored: from here on nothing may throw.
    m_connection->AfterWrite();
    m_rows[row] = stored;
    emit rowChanged(row);
}

int TADOTable::RowOfId(qint64 id) const
{
    // IDs are compared as text, byte for byte: 7 matches a stored "7" but not "007". A field
    // without a value matches nothing.
    const QByteArray wanted = QByteArray::number(id);
    const auto matches = [&](int row) {
        const std::optional<QByteArrayView> stored = StoredBytes(row, 0);
        return stored && *stored == wanted;
    };
    if (m_current >= 0 && m_current < int(m_rows.size()) && matches(m_current))
        return m_current;
    // A register whose records were never deleted keeps ID n in row n - 1.
    if (id >= 1 && id <= qint64(m_rows.size()) && matches(int(id - 1)))
        return int(id - 1);
    // Only when both quick guesses fail are all rows walked, so an unknown ID costs a full pass.
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (matches(row))
            return row;
    }
    return -1;
}

// The pending record is done with, stored or dropped: the current row
// shows what it holds in the register.
void TADOTable::finishPending()
{
    if (m_writer)
        m_writer->ForgetRefusal();
    clearPending();
    setState(dsBrowse);
    emit rowChanged(m_current);
}

void TADOTable::clearPending()
{
    m_buffer = {};
    m_changed.reset();
    m_modified = false;
}

// Returns true when the row was dealt with, either replaced by what is stored now or removed
// because it is gone; both ways end the pending state. On false nothing was changed, and the
// caller still has to finish the edit.
bool TADOTable::refreshCurrentRow()
{
    std::optional<Row> stored;
    try {
        stored = m_writer->Reread(m_rows[m_current].rowId());
    } catch (const EOleException &) {
        return false; // the engine cannot say now: keep what was read
    }
    if (!stored) {
        removeCurrentRow();
        return true;
    }
    m_rows[m_current] = *stored;
    finishPending();
    return true;
}

void TADOTable::Cancel()
{
    CheckActive();
    // Outside an edit or insert there is nothing to drop, and the call has no effect.
    if (m_state == dsEdit || m_state == dsInsert)
        dropPending();
}

void TADOTable::dropPending()
{
    if (m_state == dsEdit) {
        // After a refused update the grid would go on showing values that
        // no longer stand, and every new edit would be refused again: show
        // what is stored now, or forget the row when it is gone.
        if (m_writer && m_writer->Refused() && refreshCurrentRow())
            return;
        finishPending();
        return;
    }
    // A new record exists only in memory, so dropping it means taking its placeholder row out
    // again.
    removeCurrentRow();
}

// Forgets the current row (and any pending change to it); the one after it
// becomes current, or the one before when it was the last.
void TADOTable::removeCurrentRow()
{
    clearPending();
    const int row = m_current;
    // Remembered because the state is set to dsBrowse directly, before the row signals, so that
    // listeners do not take a neighbouring row for the pending one. The state signal follows at
    // the end, when rows and cursor agree again.
    const bool wasPending = m_state != dsBrowse;
    m_state = dsBrowse;
    emit rowsAboutToBeRemoved(row);
    m_rows.erase(m_rows.begin() + row);
    emit rowsRemoved(row);
    if (m_rows.empty())
        setCurrent(-1, true);
    else
        setCurrent(std::min(row, int(m_rows.size()) - 1), false);
    if (wasPending)
        emit stateChanged();
}

void TADOTable::Delete()
{
    CheckActive();
    // A new record is not in the file yet, so deleting it is the same as cancelling it.
    if (m_state == dsInsert) {
        dropPending();
        return;
    }
    checkCanModify();
    if (m_rows.empty())
        DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    m_connection->CheckSameFile();
    // A record another program deleted already leaves the grid without a word.
    m_writer->Delete(m_rows[m_current].rowId());
    m_connection->AfterWrite();
    removeCurrentRow();
}

int TADOTable::RecordCount() const
{
    CheckActive();
    // A new record already takes up a row in m_rows but is not stored, so it is taken off the
    // count.
    return int(m_rows.size()) - (m_state == dsInsert ? 1 : 0);
}

int TADOTable::RowCount() const
{
    return int(m_rows.size());
}

int TADOTable::RecNo() const
{
    CheckActive();
    return m_current + 1;
}

TField *TADOTable::FindField(QStringView fieldName) const
{
    for (const auto &field : m_fields) {
        if (field->FieldName() == fieldName)
            return field.get();
    }
    return nullptr;
}

TField *TADOTable::FieldByName(QStringView fieldName) const
{
    TField *field = FindField(fieldName);
    // DatabaseError does not return, so the pointer given back is never null.
    if (!field)
        DatabaseError(QStringLiteral("Field '%1' not found").arg(fieldName));
    return field;
}

std::optional<QString> TADOTable::RowValue(int row, int fieldIndex) const
{
    // Also covers an empty table, where the current row is -1. The field index is not checked:
    // callers pass one between 0 and RegisterFieldCount - 1.
    if (row < 0 || row >= int(m_rows.size()))
        return std::nullopt;
    if (m_state != dsBrowse && row == m_current)
        return m_buffer[fieldIndex];
    return m_rows[row].value(fieldIndex);
}

bool TADOTable::CurrentValueEquals(int fieldIndex, QStringView text) const
{
    CheckActive();
    if (m_current < 0)
        return false;
    if (m_state != dsBrowse) {
        const std::optional<QString> &value = m_buffer[fieldIndex];
        return value && *value == text;
    }
    const Row &row = m_rows[m_current];
    // Compares the stored UTF-8 with the UTF-16 text directly, without building a QString for each
    // record of a walk.
    return !row.isNull(fieldIndex) && QAnyStringView::equal(row.bytes(fieldIndex), text);
}

std::optional<QUtf8StringView> TADOTable::StoredText(int fieldIndex) const
{
    CheckActive();
    if (m_state != dsBrowse || m_current < 0 || m_rows[m_current].isNull(fieldIndex))
        return std::nullopt;
    return m_rows[m_current].bytes(fieldIndex);
}

std::optional<QByteArrayView> TADOTable::StoredBytes(int row, int fieldIndex) const
{
    if (row < 0 || row >= int(m_rows.size()) || m_rows[row].isNull(fieldIndex))
        return std::nullopt;
    const QUtf8StringView bytes = m_rows[row].bytes(fieldIndex);
    // An empty text is a text: only std::nullopt stands for no value.
    return bytes.isEmpty() ? QByteArrayView("", 0) : QByteArrayView(bytes.data(), bytes.size());
}

std::optional<QString> TADOTable::CurrentValue(int fieldIndex) const
{
    CheckActive();
    return RowValue(m_current, fieldIndex);
}

void TADOTable::SetCurrentValue(int fieldIndex, const QString &text)
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // The value goes into the buffer only, and the field is marked changed even when the text
    // equals the old one.
    m_buffer[fieldIndex] = text;
    m_changed.set(fieldIndex);
    m_modified = true;
    emit rowChanged(m_current);
}

void TADOTable::SeekValue(int fieldIndex, QStringView text)
{
    CheckActive();
    const std::optional<TExactKeys::Part> part = TSearchIndex::KeyedPart(fieldIndex);
    if (m_state != dsBrowse || !part) {
        // The plain walk serves fields without keys and a pending record, which Next() settles on
        // the first step. It tests the current record before moving, as does the keyed search
        // below.
        while (!Eof()) {
            if (CurrentValueEquals(fieldIndex, text))
                return;
            Next();
        }
        return;
    }
    if (m_eof)
        return;
    const QByteArray utf8 = text.toUtf8();
    const TExactKeys::Key key = TExactKeys::KeyOf(QUtf8StringView(utf8));
    const TExactKeys &keys = m_index->Keys();
    // Each hit is only a candidate with the same key, so its text is still compared; on a mismatch
    // the search goes on one row further. Starting at row 3 with candidates 3 and 9, a differing
    // text in 3 leads to 9. A negative result means there are no more.
    for (int row = m_current; (row = keys.nextCandidate(*part, key, row)) >= 0; ++row) {
        const Row &candidate = m_rows[row];
        if (!candidate.isNull(fieldIndex) && QAnyStringView::equal(candidate.bytes(fieldIndex), text)) {
            // When the current record already matches, no move is reported.
            if (row != m_current)
                setCurrent(row, false);
            return;
        }
    }
    setCurrent(int(m_rows.size()) - 1, true);
}

std::vector<int> TADOTable::FindRows(QStringView query) const
{
    std::vector<int> rows;
    FindRows(query, rows);
    return rows;
}

void TADOTable::FindRows(QStringView query, std::vector<int> &rows, const std::vector<int> *among) const
{
    m_index->Find(query, rows, among);
}
