// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ColumnInfo.h"
#include "Fields.h"
#include "RecordWriter.h"
#include "RegisterDates.h"
#include "RowStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QUtf8StringView>

#include <array>
#include <bitset>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TADOConnection;
class TRows;
class TStatement;
class TEngine;
class TSearchIndex;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };

// The register table as a static cursor: opening reads every row once, in
// the engine's order, into memory; moves never touch the file; storing a
// record writes that one row. A changed record writes only its changed
// fields, and only where each still holds what was read, so that another
// program's change is never overwritten unseen: otherwise the post is
// refused and the record stays pending. A record started or changed and not yet
// stored is pending; First(), Next(), Append(), Insert() and MoveTo() settle
// it first: store it when it was changed, drop it when not.
class TADOTable : public QObject
{
    Q_OBJECT

public:
    explicit TADOTable(QObject *owner = nullptr);
    ~TADOTable() override;

    TADOConnection *Connection() const { return m_connection; }
    void SetConnection(TADOConnection *connection);
    QString TableName = RegisterTableName.toString();
    TCursorType CursorType = ctStatic; // the platform's setting; every table here is static

    bool Active() const { return m_state != dsInactive; }
    void Open();
    void Close(); // a pending record is dropped

    TDataSetState State() const { return m_state; }
    bool Modified() const { return m_modified; }
    bool CanModify() const;

    void First();
    // Walks are the program's hot path: a plain move stays inline.
    void Next()
    {
        if (m_state == dsBrowse && m_current + 1 < int(m_rows.size())) {
            ++m_current;
            m_eof = false;
            noteMove();
            return;
        }
        nextSlow();
    }
    bool Eof() const
    {
        if (m_state == dsInactive)
            CheckActive();
        return m_eof;
    }
    // Makes row `row` (0-based, as the grid counts) current, settling first.
    void MoveTo(int row);

    void Append();
    void Insert(); // before the current record
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Settles a pending record: stores it when changed, drops it when not.
    void CheckBrowseMode();
    // In one write transaction: runs `write`, which writes what it needs
    // through the engine and returns the fields (index, text) to set in
    // stored row `row`, then sets them whatever they hold now (the caller's
    // values are the newer facts) and shows the row as it then stands. A
    // pending record is settled first; nothing is stored when that, `write`
    // or the update fails, nor when the row is gone from the register.
    using TFieldUpdates = TRecordWriter::TFieldUpdates;
    void StoreFieldsWith(int row, const std::function<TFieldUpdates(TEngine &)> &write);
    // The stored row whose ID is `id`; -1 when none. Looks at the current
    // row first.
    int RowOfId(qint64 id) const;

    // Stored records; RowCount() also counts a new record still pending.
    int RecordCount() const;
    int RowCount() const;
    int RecNo() const; // 1-based, 0 when there is no current record
    int CurrentRow() const { return m_current; }

    const std::vector<std::unique_ptr<TField>> &Fields() const { return m_fields; }
    TField *FieldByName(QStringView fieldName) const; // throws when unknown
    TField *FindField(QStringView fieldName) const;   // nullptr when unknown

    // Any row's value as the grid shows it, pending changes included; no
    // value is std::nullopt.
    std::optional<QString> RowValue(int row, int fieldIndex) const;

    // For the fields: the current record's value and setting it.
    std::optional<QString> CurrentValue(int fieldIndex) const;
    // Whether the current record's field holds exactly `text` (no value
    // equals nothing), without making a copy of the field.
    bool CurrentValueEquals(int fieldIndex, QStringView text) const;
    // The current record's text as it was read, UTF-8, without a copy: for
    // walks that gather a field of every record. std::nullopt while the
    // record is pending or when the field has no value.
    std::optional<QUtf8StringView> StoredText(int fieldIndex) const;
    // Any stored row's text exactly as the engine handed it over, bytes
    // that are not UTF-8 and a leading U+FEFF included; pending changes are
    // not seen. std::nullopt when the field has no value.
    std::optional<QByteArrayView> StoredBytes(int row, int fieldIndex) const;
    void SetCurrentValue(int fieldIndex, const QString &text);

    // Walks on from the current record as Next() does to the first whose
    // field holds exactly `text` (as ValueEquals compares); without one it
    // ends past the last record, which stays current.
    void SeekValue(int fieldIndex, QStringView text);
    // The rows whose name, address, phone or e-mail as stored contains
    // `query`, in any case and without diacritics; see TSearchIndex.
    std::vector<int> FindRows(QStringView query) const;
    void FindRows(QStringView query, std::vector<int> &rows, const std::vector<int> *among = nullptr) const;
    // Makes what a find walks, which the first find would otherwise wait
    // for (a few hundred milliseconds at a million records).
    void PrepareFind() const;

    // The format the register's dates are read and written in, whatever the
    // session's locale: the one the register keeps, else the one its dates
    // are in, else the session's. Found when the table opens; the session's
    // while closed.
    const TRegisterDateFormat &DateFormat() const { return m_dateFormat; }
    const TFormatSettings &DateSettings() const { return Active() ? m_dateSettings : FormatSettings(); }

    // Throws the closed-dataset error unless open.
    void CheckActive() const;
    [[noreturn]] void DatabaseError(const QString &message) const;

Q_SIGNALS:
    void activeChanged();
    void stateChanged();
    // Delivered through the event loop, once for a whole walk.
    void cursorMoved();
    void rowsAboutToBeInserted(int row);
    void rowsInserted(int row);
    void rowsAboutToBeRemoved(int row);
    void rowsRemoved(int row);
    void rowChanged(int row);
    // Emitted before a pending record is stored or settled, so that an
    // editor still holding text can hand it to the field first.
    void updateRecordRequested();

private:
    using Row = TStoredRow;

    void createFields();
    QList<TColumnInfo> columnsInFile() const;
    void bindColumns();
    void readRows();
    void readAccessRows();
    void findDateFormat();
    // The pending record holds a date and the register keeps no format yet.
    bool writesFirstDate() const;
    void checkCanModify() const;
    void startNew(int row);
    void storePending();
    void dropPending();
    void removeCurrentRow();
    void setCurrent(int row, bool eof);
    void nextSlow();
    // Moves are reported once per burst, after the walk that made them.
    void noteMove()
    {
        if (!m_movePosted)
            postMove();
    }
    void postMove();
    void setState(TDataSetState state);
    bool refreshCurrentRow();
    void finishPending();
    void clearPending();
    void settlePending();

    TADOConnection *m_connection = nullptr;
    std::vector<std::unique_ptr<TField>> m_fields;
    QStringList m_columns; // the file's column name for each field
    std::vector<Row> m_rows;
    TTextArena m_arena;
    // Follows the rows through the signals above.
    std::unique_ptr<TSearchIndex> m_index;
    int m_current = -1;
    bool m_movePosted = false;
    bool m_eof = true;
    TDataSetState m_state = dsInactive;
    // The pending record: its values and which of them were set.
    TFieldValues m_buffer;
    std::bitset<RegisterFieldCount> m_changed;
    bool m_modified = false;
    // The engine lets this connection only read the table.
    bool m_readOnly = false;
    // While open on an engine's register: an Access register is only read.
    std::unique_ptr<TRecordWriter> m_writer;
    TRegisterDateFormat m_dateFormat;
    TFormatSettings m_dateSettings;
};
