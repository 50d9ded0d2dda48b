// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The statements that write records, spelt once for the table, the tools
// and the tests. Table and column names are quoted here; every value is a
// parameter, never text pasted into the statement.

// "a", "b", … as a select or an insert lists them.
QString ColumnList(const QStringList &columns);
// No columns: a record of default values.
QString InsertSql(QStringView table, const QStringList &columns);
// `where` is SQL of the caller's, its values parameters after the SET's.
QString UpdateSql(QStringView table, const QStringList &columns, const QString &where);
QString DeleteSql(QStringView table, const QString &where);
