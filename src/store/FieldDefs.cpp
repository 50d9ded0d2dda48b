#include "FieldDefs.h"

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
    quoted.replace(u'"', u"\"\"");
    return u'"' + quoted + u'"';
}

QString CreateRegisterTableSql()
{
    QString sql = u"CREATE TABLE " + QuoteIdentifier(RegisterTableName) + u" (";
    for (const TFieldDef &def : RegisterFields) {
        if (def.DataType == TFieldType::ftAutoInc)
            sql += QuoteIdentifier(def.FieldName) + u" INTEGER PRIMARY KEY AUTOINCREMENT";
        else
            sql += u", " + QuoteIdentifier(def.FieldName) + u" TEXT";
    }
    return sql + u')';
}
