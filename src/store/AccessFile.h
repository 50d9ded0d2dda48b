// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ColumnInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// True when the file starts with a Jet 3 or Jet 4 database header.
bool IsAccessFile(const QString &path);

// Reads the tables of an Access (Jet 3 or Jet 4) database file through
// libmdb, for reading only: the file is never opened for writing. Every
// failure is an EOleException with a one-line message.
class TAccessFile
{
public:
    explicit TAccessFile(const QString &path);
    ~TAccessFile();
    TAccessFile(const TAccessFile &) = delete;
    TAccessFile &operator=(const TAccessFile &) = delete;

    // Table names compare without regard to case, as Jet compares them.
    // Throws "no such table: <name>".
    QList<TColumnInfo> Columns(const QString &table) const;

    // Every row in file order, one value per requested column (exact
    // names; "no such column: <name>" otherwise); std::nullopt for NULL,
    // texts as UTF-8, other kinds as libmdb renders them for mdb-export.
    void ReadRows(const QString &table, const QStringList &columns,
                  const std::function<void(const std::vector<std::optional<QByteArray>> &)> &onRow) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
