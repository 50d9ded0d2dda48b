// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateText.h"
#include "FieldDefs.h"

#include <QString>
#include <QVariant>

class TADOTable;

// A field of the current record. Reading on an empty table gives no value;
// setting needs the table in edit or insert state.
class TField
{
public:
    TField(TADOTable *dataSet, int index, const TFieldDef &def);
    virtual ~TField() = default;
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    TADOTable *DataSet() const { return m_dataSet; }
    int Index() const { return m_index; }
    QString FieldName() const { return m_fieldName; }
    // The component's name, e.g. ADOTable1Pjmenajmno.
    QString Name() const;
    TFieldType DataType() const { return m_dataType; }
    virtual int Size() const { return 0; }
    virtual bool ReadOnly() const { return false; }

    // No value reads as the empty text.
    QString AsString() const;
    virtual void SetAsString(const QString &text);
    // In the register's date format (TADOTable::DateSettings()).
    TDateTime AsDateTime() const;
    void SetAsDateTime(const TDateTime &value);
    // The value for comparison: a null QVariant when the field has no value.
    virtual QVariant Value() const;
    bool IsNull() const;
    // Value() == text, without copying the field: no value equals nothing.
    bool ValueEquals(QStringView text) const;

private:
    TADOTable *m_dataSet;
    int m_index;
    QString m_fieldName;
    TFieldType m_dataType;
};

class TWideStringField : public TField
{
public:
    using TField::TField;
    int Size() const override { return RegisterTextSize; }
    // Longer texts are cut to Size() characters without complaint.
    void SetAsString(const QString &text) override;
};

// Assigned by the engine when a record is stored.
class TAutoIncField : public TField
{
public:
    using TField::TField;
    bool ReadOnly() const override { return true; }
    void SetAsString(const QString &text) override;
    QVariant Value() const override;
};
