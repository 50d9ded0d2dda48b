// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ColumnInfo.h"
#include "FieldNames.h"

#include <QString>
#include <QStringView>

#include <array>

enum class TFieldType { ftAutoInc, ftWideString };

struct TFieldDef
{
    QStringView FieldName;
    TFieldType DataType;
};

// The register table and its thirteen fields, in record order.
inline constexpr QStringView RegisterTableName = u"Vorbany";
inline constexpr int RegisterTextSize = 255;
inline constexpr std::array<TFieldDef, 13> RegisterFields{{
    {RegisterField::Id, TFieldType::ftAutoInc},
    {RegisterField::Name, TFieldType::ftWideString},
    {RegisterField::Address, TFieldType::ftWideString},
    {RegisterField::Contact, TFieldType::ftWideString},
    {RegisterField::Chimneys, TFieldType::ftWideString},
    {RegisterField::InspectionDate, TFieldType::ftWideString},
    {RegisterField::Note, TFieldType::ftWideString},
    {RegisterField::ReportNumber, TFieldType::ftWideString},
    {RegisterField::Email, TFieldType::ftWideString},
    {RegisterField::Inspected, TFieldType::ftWideString},
    {RegisterField::Vip, TFieldType::ftWideString},
    {RegisterField::Suitable, TFieldType::ftWideString},
    {RegisterField::IssueDate, TFieldType::ftWideString},
}};

// Whether a column holds what a field of the type takes: whole numbers for
// the record number, text for the rest.
inline bool ColumnTakes(const TColumnInfo &column, TFieldType type)
{
    return type == TFieldType::ftAutoInc ? column.isInteger : column.isText;
}

// A field component's name: the owner's name followed by the field name
// with everything but plain ASCII letters and digits dropped.
QString FieldComponentName(QStringView owner, QStringView fieldName);

// SQL identifier quoting, safe for any name.
QString QuoteIdentifier(QStringView name);

// The statement that makes an empty register table, with the engine's own
// kinds for the record number and for the texts (SQLite's by default).
QString CreateRegisterTableSql(QStringView idColumn = u"INTEGER PRIMARY KEY AUTOINCREMENT",
                               QStringView textColumn = u"TEXT");
