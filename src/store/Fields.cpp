// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fields.h"

#include "Table.h"

// Gives typed access to one column of the table's current record. A TField holds the table pointer
// and a column index but no value, so each read follows the table as it moves, and the table must
// outlive the field. Dates travel as text: SetAsDateTime goes through the virtual SetAsString, so
// a subclass's rules apply to them too.
TField::TField(TADOTable *dataSet, int index, const TFieldDef &def)
    : m_dataSet(dataSet)
    , m_index(index)
    , m_fieldName(def.FieldName.toString())
    , m_dataType(def.DataType)
{
}

QString TField::Name() const
{
    return FieldComponentName(m_dataSet->objectName(), m_fieldName);
}

QString TField::AsString() const
{
    return m_dataSet->CurrentValue(m_index).value_or(QString());
}

void TField::SetAsString(const QString &text)
{
    m_dataSet->SetCurrentValue(m_index, text);
}

TDateTime TField::AsDateTime() const
{
    return StrToDateTime(AsString(), m_dataSet->DateSettings());
}

void TField::SetAsDateTime(const TDateTime &value)
{
    SetAsString(DateTimeToStr(value, m_dataSet->DateSettings()));
}

QVariant TField::Value() const
{
    const std::optional<QString> value = m_dataSet->CurrentValue(m_index);
    return value ? QVariant(*value) : QVariant();
}

bool TField::ValueEquals(QStringView text) const
{
    return m_dataSet->CurrentValueEquals(m_index, text);
}

bool TField::IsNull() const
{
    return !m_dataSet->CurrentValue(m_index).has_value();
}

void TWideStringField::SetAsString(const QString &text)
{
    // Lengths count UTF-16 units: if units 255 and 256 form one pair, the cut drops to 254.
    qsizetype length = std::min<qsizetype>(text.size(), Size());
    // Never keep half of a surrogate pair.
    if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    TField::SetAsString(text.left(length));
}

void TAutoIncField::SetAsString(const QString &)
{
    DataSet()->DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(FieldName()));
}

QVariant TAutoIncField::Value() const
{
    const std::optional<QString> value = DataSet()->CurrentValue(Index());
    if (!value)
        return {};
    bool ok = false;
    const qint64 id = value->toLongLong(&ok);
    // A number is returned as qint64, so IDs compare by value; other text comes back unchanged.
    return ok ? QVariant(id) : QVariant(*value);
}
