// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldDefs.h"
#include "FieldNames.h"

#include <QHash>
#include <QString>
#include <QStringView>

// A statement naming the register's fields in braces, by their names in
// FieldNames.h, each put in quoted as the engines take it:
// Sql(u"SELECT {Name} FROM Vorbany") is SELECT "Příjmení a jméno:" FROM
// Vorbany. The Czech names stay spelled once; an unknown one ends the test.
inline QString Sql(QStringView statement)
{
    static const QHash<QString, QStringView> fields{
        {QStringLiteral("Name"), RegisterField::Name},
        {QStringLiteral("Address"), RegisterField::Address},
        {QStringLiteral("Contact"), RegisterField::Contact},
        {QStringLiteral("Chimneys"), RegisterField::Chimneys},
        {QStringLiteral("InspectionDate"), RegisterField::InspectionDate},
        {QStringLiteral("Note"), RegisterField::Note},
        {QStringLiteral("ReportNumber"), RegisterField::ReportNumber},
        {QStringLiteral("Email"), RegisterField::Email},
        {QStringLiteral("Inspected"), RegisterField::Inspected},
        {QStringLiteral("Vip"), RegisterField::Vip},
        {QStringLiteral("Suitable"), RegisterField::Suitable},
        {QStringLiteral("IssueDate"), RegisterField::IssueDate},
    };
    QString sql;
    qsizetype from = 0;
    for (qsizetype open; (open = statement.indexOf(u'{', from)) >= 0;) {
        const qsizetype close = statement.indexOf(u'}', open);
        const auto field
            = close < 0 ? fields.cend() : fields.constFind(statement.sliced(open + 1, close - open - 1).toString());
        if (field == fields.cend())
            qFatal("Sql: no such field in %s", qUtf8Printable(statement.toString()));
        sql += statement.sliced(from, open - from);
        sql += QuoteIdentifier(*field);
        from = close + 1;
    }
    sql += statement.sliced(from);
    return sql;
}
