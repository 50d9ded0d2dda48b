// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldDefs.h"

using namespace Qt::StringLiterals;

// Builds component names and the SQL that creates the register table. Column names pass through
// QuoteIdentifier, but the column types are inserted as given and must already be valid SQL.
QString FieldComponentName(QStringView owner, QStringView fieldName)
{
    QString name = owner.toString();
    for (QChar c : fieldName) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            name += c;
    }
    return name;
}

QString QuoteIdentifier(QStringView name)
{
    QString quoted = name.toString();
    // An inner quote is doubled, so a"b becomes "a""b".
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

QString CreateRegisterTableSql(QStringView idColumn, QStringView textColumn)
{
    QString sql = u"CREATE TABLE "_s + QuoteIdentifier(RegisterTableName) + u" ("_s;
    for (const TFieldDef &def : RegisterFields) {
        // This branch writes no comma, so the ftAutoInc field has to stay first in RegisterFields.
        if (def.DataType == TFieldType::ftAutoInc)
            sql += QuoteIdentifier(def.FieldName) + u' ' + idColumn.toString();
        else
            sql += u", "_s + QuoteIdentifier(def.FieldName) + u' ' + textColumn.toString();
    }
    return sql + u')';
}
