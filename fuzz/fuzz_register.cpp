// SPDX-License-Identifier: GPL-3.0-or-later
// Opens arbitrary bytes as the register file, as the program does at
// start-up, walks every record reading every field, and appends one record
// when the file lets it. Every failure must be one of the store's own
// exceptions: anything else escaping, or any memory error, is a finding.

#include "Connection.h"
#include "DateText.h"
#include "Errors.h"
#include "FieldNames.h"
#include "Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace {

// The register file, in a directory of its own; the current directory stays
// put, as libFuzzer's paths are relative to it.
QString registerPath;

void walkAndAppend(TADOTable &table)
{
    table.First();
    while (!table.Eof()) {
        for (const auto &field : table.Fields()) {
            (void)field->AsString();
            (void)field->Value();
            try {
                (void)field->AsDateTime();
            } catch (const EConvertError &) {
            }
        }
        table.Next();
    }
    if (!table.CanModify())
        return;
    table.Append();
    table.FieldByName(RegisterField::Name)->SetAsString(QStringLiteral("Nový"));
    table.FieldByName(RegisterField::InspectionDate)->SetAsDateTime({QDate(2025, 3, 15), QTime(0, 0)});
    table.Post();
    (void)table.FieldByName(RegisterField::Id)->Value();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The engine's driver is a Qt plugin, which wants an application object.
    static QCoreApplication app(*argc, *argv);
    // Memory-backed when there is /dev/shm: the append syncs the file.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/vorbany-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/vorbany-fuzz-XXXXXX"));
    if (!dir.isValid())
        qFatal("no temporary directory");
    registerPath = dir.filePath(QStringLiteral("Vorbany.mdb"));
    SetFormatSettings({QStringLiteral("%-d.%-m.%Y"), QStringLiteral("%H:%M:%S"), {}, {}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A journal or WAL left by the previous input would be applied to this one.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(registerPath + QLatin1String(suffix));
    {
        QFile file(registerPath);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            qFatal("cannot write %s", qPrintable(registerPath));
    }

    TADOConnection connection;
    connection.ConnectionString = TADOConnection::ConnectionStringFor(registerPath);
    connection.BusyTimeoutMs = 0;
    TADOTable table;
    table.setObjectName(QStringLiteral("ADOTable1"));
    table.SetConnection(&connection);
    try {
        connection.Open();
        table.Open();
        walkAndAppend(table);
    } catch (const Exception &) {
    }
    return 0;
}
