#pragma once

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
    {u"ID", TFieldType::ftAutoInc},
    {u"Příjmení a jméno:", TFieldType::ftWideString},
    {u"Adresa:", TFieldType::ftWideString},
    {u"Kontakt:", TFieldType::ftWideString},
    {u"Komínů celkem:", TFieldType::ftWideString},
    {u"Datum kontroly:", TFieldType::ftWideString},
    {u"Poznámka:", TFieldType::ftWideString},
    {u"Číslo zprávy:", TFieldType::ftWideString},
    {u"Email:", TFieldType::ftWideString},
    {u"Kontrolovaných", TFieldType::ftWideString},
    {u"VIP:", TFieldType::ftWideString},
    {u"Vyhovující:", TFieldType::ftWideString},
    {u"Datum vystavení:", TFieldType::ftWideString},
}};

// A field component's name: the owner's name followed by the field name
// with everything but plain ASCII letters and digits dropped.
QString FieldComponentName(QStringView owner, QStringView fieldName);

// SQL identifier quoting, safe for any name.
QString QuoteIdentifier(QStringView name);

// The statement that makes an empty register table.
QString CreateRegisterTableSql();
