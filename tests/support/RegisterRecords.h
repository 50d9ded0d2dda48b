#pragma once

#include "FieldDefs.h"
#include "RegisterFixture.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QStringView>
#include <QTest>
#include <QVariant>

// Stores records in the fixture's register as another program would, in
// table order: each record's texts fill `fields` in order, every value bound,
// never pasted into the statement; a null QString stores no value.
inline void AddRecords(const RegisterFixture &reg, const QList<QStringView> &fields, const QList<QStringList> &records)
{
    QStringList columns, marks;
    for (QStringView field : fields) {
        columns << QuoteIdentifier(field);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO ") + QuoteIdentifier(RegisterTableName) + QStringLiteral(" (")
        + columns.join(u", ") + QStringLiteral(") VALUES (") + marks.join(u", ") + u')';
    const QString name = QStringLiteral("fixture-records");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(reg.path());
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
        for (const QStringList &record : records) {
            QCOMPARE(record.size(), fields.size());
            for (const QString &text : record)
                q.addBindValue(text.isNull() ? QVariant() : QVariant(text));
            QVERIFY2(q.exec(), qPrintable(sql + QStringLiteral(" -> ") + q.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
}
