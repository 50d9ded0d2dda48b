// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the register's 100,000 rows from a PostgreSQL server once through
// libpq (the store's engine) and once through Qt's QPSQL driver, nine times
// each, and prints the median and the best of each; also the store's whole table open
// on the server. The register is made in a schema "vorbany_bench" when it
// is not there yet.
//
//   vorbany-pg-drivers URI [FILE]   e.g. postgresql://postgres@/vorbany?host=/tmp/pg
//
// With FILE, a register file holding the same rows, the table open, a
// lookup, one append + post and one edit + post are timed on both.

#include "Connection.h"
#include "Errors.h"
#include "PgEngine.h"
#include "RegisterName.h"
#include "Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Compares ways of reading and changing one register by handing closures to medianMs, which prints
// the count and the best time while main prints the median it returns. Both drivers run the text
// from selectAll over the same table, so their times can be compared. The second half goes through
// TADOTable instead, and there the order matters: the lookup, append and edit all work on the
// table that the open measurement leaves open. Rows is both the number of rows generated and the
// count the closing loop trims down to.
constexpr int Rows = 100'000;

// Each run returns a count, which keeps its work from being idle and lets the reader check that
// two measurements covered the same data. Only the last run's count is printed.
double medianMs(const char *what, const std::function<qint64()> &run)
{
    std::vector<double> times;
    qint64 check = 0;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        timer.start();
        check = run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("    (%lld %s; best %.2f ms)\n", static_cast<long long>(check), what, times.front());
    // With nine sorted times this is index 4, so four runs are at or below it and four at or
    // above; one slow first run does not move it much.
    return times[times.size() / 2];
}

// The columns come in the order of RegisterFields, and both reading loops take indexes 0 to 12, so
// that list must keep at least thirteen entries. The schema is written out because this connection
// sets no search path.
QString selectAll()
{
    QStringList columns;
    for (const TFieldDef &def : RegisterFields)
        columns << QuoteIdentifier(def.FieldName);
    return u"SELECT "_s + columns.join(u", "_s) + u" FROM vorbany_bench.\"Vorbany\" ORDER BY \"ID\""_s;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vorbany-pg-drivers URI [FILE]\n");
        return 2;
    }
    const QString uri = QString::fromLocal8Bit(argv[1]);
    try {
        TPgEngine engine(uri, false);
        engine.Execute(u"CREATE SCHEMA IF NOT EXISTS vorbany_bench"_s);
        // The replacement matches the exact start of the engine's own statement, so a change of
        // its wording there has to be followed here. It puts the table into the bench schema and
        // lets a later run find it already made.
        engine.Execute(engine.RegisterTableSql().replace(u"CREATE TABLE \"Vorbany\""_s,
                                                         u"CREATE TABLE IF NOT EXISTS vorbany_bench.\"Vorbany\""_s));
        const auto count = engine.Prepare(u"SELECT count(*) FROM vorbany_bench.\"Vorbany\""_s);
        // Only an empty table is filled, so a second run does not double the rows. Row 42, for
        // example, gets the phone '+420 700000042' and a NULL note, since only every fourth row
        // has one.
        if (count->Step() && count->Int64(0) == 0) {
            // Texts of the lengths the demo register has.
            engine.Execute(
                QStringLiteral(
                    "INSERT INTO vorbany_bench.\"Vorbany\" (\"Příjmení a jméno:\", \"Adresa:\", \"Kontakt:\", "
                    "\"Komínů celkem:\", \"Datum kontroly:\", \"Poznámka:\", \"Číslo zprávy:\", \"Email:\", "
                    "\"Kontrolovaných\", \"VIP:\", \"Vyhovující:\", \"Datum vystavení:\") "
                    "SELECT 'Dvořáková Marie ' || g, 'Horní Bečva ' || g, '+420 7' || lpad(g::text, 8, '0'), '3', "
                    "'15.3.2025', CASE WHEN g % 4 = 0 THEN 'vložka nerez, komín ve štítu' END, 'Z-' || g, "
                    "'marie' || g || '@example.cz', '3', '', '3', '16.3.2025' FROM generate_series(1, %1) g")
                    .arg(Rows));
        }

        std::printf("libpq (the store's statements):\n");
        const double libpq = medianMs("bytes of text", [&] {
            qint64 bytes = 0;
            // Preparing is inside the timed run, as exec with the query text is in the QPSQL one.
            const auto select = engine.Prepare(selectAll());
            while (select->Step()) {
                for (int i = 0; i < 13; ++i)
                    bytes += select->IsNull(i) ? 0 : select->Text(i).size();
            }
            return bytes;
        });
        std::printf("  %.1f ms\n", libpq);

        // QPSQL takes its settings apart; the URI's host (a socket folder)
        // and database are enough here.
        const QUrl url(uri);
        // For the example URI in the head comment this gives the host /tmp/pg, the database
        // vorbany (the path without its slash) and the user postgres.
        const QUrlQuery query(url);
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"bench"_s);
        db.setHostName(query.hasQueryItem(u"host"_s) ? query.queryItemValue(u"host"_s, QUrl::FullyDecoded)
                                                     : url.host());
        db.setDatabaseName(url.path().mid(1));
        db.setUserName(url.userName());
        if (!db.open()) {
            std::fprintf(stderr, "QPSQL: %s\n", qPrintable(db.lastError().text()));
            return 1;
        }
        std::printf("QPSQL (forward only):\n");
        const double qpsql = medianMs("bytes of text", [&] {
            qint64 bytes = 0;
            QSqlQuery q(db);
            // Has to be set before exec; it tells the driver that the rows are read once in order
            // and need not be kept for moving back.
            q.setForwardOnly(true);
            if (!q.exec(selectAll()))
                qFatal("%s", qPrintable(q.lastError().text()));
            while (q.next()) {
                for (int i = 0; i < 13; ++i) {
                    const QVariant v = q.value(i);
                    // Counts UTF-8 bytes, not QString units: 'č' is one unit but two bytes. The
                    // conversion is part of the time measured.
                    bytes += v.isNull() ? 0 : v.toString().toUtf8().size();
                }
            }
            return bytes;
        });
        std::printf("  %.1f ms\n", qpsql);

        // The table classes get no schema name, so the search path sent with the connection leads
        // them to the bench table. %3D is an encoded '=', needed inside a URI parameter; the
        // joining sign is '&' when the URI already has a query.
        const QString benchUri = uri + (uri.contains(u'?') ? u'&' : u'?') + u"options=-csearch_path%3Dvorbany_bench"_s;
        QStringList registers{benchUri};
        if (argc == 3)
            registers << QString::fromLocal8Bit(argv[2]);
        for (const QString &name : registers) {
            std::printf("%s:\n", qPrintable(DisplayName(name)));
            TADOConnection connection;
            connection.ConnectionString = TADOConnection::ConnectionStringFor(name);
            TADOTable table;
            table.SetConnection(&connection);
            // Closing the connection as well makes each run pay for connecting again. The first
            // run closes what was not yet opened, and the ninth leaves the table open for the
            // steps below.
            const double open = medianMs("records", [&] {
                table.Close();
                connection.Close();
                table.Open();
                return qint64(table.RecordCount());
            });
            std::printf("  table open %.1f ms\n", open);
            // The main window's lookup by phone, as its Search walks, missing.
            const TField *phone = table.FieldByName(u"Kontakt:"_s);
            // A miss visits each record, so the count printed equals the number of records. It
            // runs before the appends, which would lengthen the walk.
            const double lookup = medianMs("records walked", [&] {
                qint64 walked = 0;
                for (table.First(); !table.Eof(); table.Next(), ++walked) {
                    if (phone->ValueEquals(u"no such phone"))
                        break;
                }
                return walked;
            });
            std::printf("  lookup, miss %.2f ms\n", lookup);
            // Nine runs add nine records, so a register of 100,000 ends at 100,009.
            const double post = medianMs("records", [&] {
                table.Append();
                table.FieldByName(u"Příjmení a jméno:"_s)->SetAsString(u"Nový zákazník"_s);
                table.Post();
                return qint64(table.RecordCount());
            });
            std::printf("  append + post %.2f ms\n", post);
            const double edit = medianMs("records", [&] {
                table.First();
                table.Edit();
                // Static, so it runs on across registers: the first gets 'změna 1' to 'změna 9',
                // the second 10 to 18. Each post thus has a text different from the one before.
                static int change = 0;
                table.FieldByName(u"Poznámka:"_s)->SetAsString(u"změna %1"_s.arg(++change));
                table.Post();
                return qint64(table.RecordCount());
            });
            std::printf("  edit + post %.2f ms\n", edit);
            // Leave the rows as they were for the next run.
            while (table.RecordCount() > Rows) {
                // MoveTo counts from 0, so the last record is at RecordCount() - 1, read anew in
                // each round because Delete shortens the table.
                table.MoveTo(table.RecordCount() - 1);
                table.Delete();
            }
        }
    } catch (const Exception &e) {
        // An Exception from any step above ends the program here with status 1; wrong arguments
        // give 2.
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
