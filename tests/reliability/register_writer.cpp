// SPDX-License-Identifier: GPL-3.0-or-later
// Appends marked records to Vorbany.mdb in the current directory (or to the
// register VORBANY_REGISTER names) through the program's own connection and table, as the record entry window does, and
// prints each record's ID on stdout once its Post() has returned.
//
//   register_writer TAG COUNT [BUSY_TIMEOUT_MS]
//
// COUNT 0 writes until killed. "ready" is printed once the register is open.
// An open refused with "database is locked" is tried again. A post refused
// with it stays pending, and the helper
// stores it by the next settle, as the program's next command would; the
// number of refusals goes to stderr at the end as "refusals N".
// Exit status: 0 done, 1 open failed, 2 usage, 3 any other failure.

#include "Connection.h"
#include "Errors.h"
#include "MarkedRecords.h"
#include "Table.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

const QString Locked = QStringLiteral("database is locked");
// Bounds the retries, so that a lock that never clears fails the run.
constexpr int MaxRefusalsInARow = 20000;

bool isLocked(const Exception &e)
{
    return e.Message() == Locked;
}

// Stores the refused record by settling it, retrying while the lock lasts.
void settle(TADOTable &table, long &refusals)
{
    for (int attempt = 0;; ++attempt) {
        try {
            table.First();
            return;
        } catch (const Exception &e) {
            if (!isLocked(e) || attempt >= MaxRefusalsInARow)
                throw;
            ++refusals;
            QThread::usleep(500);
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool countOk = false, timeoutOk = true;
    const int count = args.size() > 2 ? args[2].toInt(&countOk) : 0;
    const int busyTimeout = args.size() > 3 ? args[3].toInt(&timeoutOk) : 3000;
    if (args.size() < 3 || args.size() > 4 || !countOk || !timeoutOk || count < 0 || args[1].contains(u' ')) {
        std::fprintf(stderr, "usage: register_writer TAG COUNT [BUSY_TIMEOUT_MS]\n");
        return 2;
    }
    const QString tag = args[1];
    SetFormatSettings(czechSettings());

    TADOConnection connection;
    connection.setObjectName(QStringLiteral("ADOConnection1"));
    connection.BusyTimeoutMs = busyTimeout;
    const QString name = qEnvironmentVariable("VORBANY_REGISTER");
    if (!name.isEmpty())
        connection.ConnectionString = TADOConnection::ConnectionStringFor(name);
    TADOTable table;
    table.setObjectName(QStringLiteral("ADOTable1"));
    table.SetConnection(&connection);
    // Without a busy timeout the other writer's lock can refuse the open
    // too; the user would start the program again.
    for (int attempt = 0;; ++attempt) {
        try {
            connection.Open();
            table.Open();
            break;
        } catch (const Exception &e) {
            if (!isLocked(e) || attempt >= MaxRefusalsInARow) {
                std::fprintf(stderr, "open: %s\n", qPrintable(e.Message()));
                return 1;
            }
            connection.Close();
            QThread::usleep(500);
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);

    long refusals = 0;
    try {
        for (int seq = 0; count == 0 || seq < count; ++seq) {
            const QStringList texts = MarkedRecords::values(tag, seq);
            table.Append();
            for (int i = 1; i < int(RegisterFields.size()); ++i) {
                TField *field = table.FieldByName(RegisterFields[i].FieldName);
                if (i == MarkedRecords::DateField)
                    field->SetAsDateTime({MarkedRecords::dateOf(seq), QTime(0, 0)});
                else
                    field->SetAsString(texts[i - 1]);
            }
            try {
                table.Post();
            } catch (const Exception &e) {
                if (!isLocked(e))
                    throw;
                ++refusals;
                settle(table, refusals);
                // The settled record is the one appended last.
                table.MoveTo(table.RowCount() - 1);
            }
            std::printf("%s\n", qPrintable(table.FieldByName(QStringLiteral("ID"))->Value().toString()));
            std::fflush(stdout);
        }
    } catch (const Exception &e) {
        std::fprintf(stderr, "write: %s\nrefusals %ld\n", qPrintable(e.Message()), refusals);
        return 3;
    }
    std::fprintf(stderr, "refusals %ld\n", refusals);
    return 0;
}
