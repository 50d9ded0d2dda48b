// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordSql.h"

#include "FieldDefs.h"

using namespace Qt::StringLiterals;

// Builds the text of record-writing statements, with a `?` for each column's value, which the
// caller binds in the order of the columns.
QString ColumnList(const QStringList &columns)
{
    QStringList quoted;
    for (const QString &column : columns)
        quoted.append(QuoteIdentifier(column));
    return quoted.join(u", "_s);
}

QString InsertSql(QStringView table, const QStringList &columns)
{
    // An empty pair of column brackets would be a syntax error.
    if (columns.isEmpty())
        return u"INSERT INTO "_s + QuoteIdentifier(table) + u" DEFAULT VALUES"_s;
    QStringList marks;
    marks.fill(u"?"_s, columns.size());
    return u"INSERT INTO "_s + QuoteIdentifier(table) + u" ("_s + ColumnList(columns) + u") VALUES ("_s
        + marks.join(u", "_s) + u')';
}

QString UpdateSql(QStringView table, const QStringList &columns, const QString &where)
{
    // Columns a and b take parameters 1 and 2, so the first in `where` is 3. An empty list leaves
    // SET without an assignment, which fails.
    QStringList sets;
    for (const QString &column : columns)
        sets.append(QuoteIdentifier(column) + u" = ?"_s);
    return u"UPDATE "_s + QuoteIdentifier(table) + u" SET "_s + sets.join(u", "_s) + u" WHERE "_s + where;
}

QString DeleteSql(QStringView table, const QString &where)
{
    // An empty `where` makes a syntax error, not a delete of all rows.
    return u"DELETE FROM "_s + QuoteIdentifier(table) + u" WHERE "_s + where;
}
