// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin: looks after register files from the command line, for
// setting up a new machine, bringing data over, scripts, demos and
// benchmarks.

#include "AdminSupport.h"
#include "Commands.h"
#include "DateText.h"
#include "Errors.h"
#include "Files.h"
#include "RegisterName.h"

#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const char Usage[] = R"(Usage: vorbany-admin COMMAND ARGUMENTS...

Looks after Vorbany register files. The program itself opens "Vorbany.mdb" in
the current directory; despite the name it is an SQLite 3 database, which the
sqlite3 shell can read too.

Commands:
  create FILE            Make a new, empty register in FILE.
  create --demo N FILE   The same, filled with N made-up customers whose
                         inspections spread over the last 14 months. The same
                         N on the same day gives the same file.
  import SOURCE NEW      Make a new register NEW from the "Vorbany" table of
                         SOURCE, an Access database (Jet 3 or Jet 4, .mdb) or
                         a CSV file, keeping each record's ID, texts and order;
                         when NEW is on a server, SOURCE may also be a
                         register file. NEW may also be an existing register
                         file that holds no customer yet.
  import --keep-dates SOURCE NEW
                         The same, storing inspection dates that do not read
                         as dates as they are; without it a CSV file with one
                         is refused, naming its line.
  import --append [--keep-dates] SOURCE REGISTER
                         Add the customers of SOURCE (read as import reads
                         it; also a register file) to the existing REGISTER,
                         all in one transaction or none. Each gets a new ID
                         after the largest the register has given, in
                         SOURCE's order; SOURCE's IDs are not kept. Every
                         inspection date must read in the register's own
                         date format, unless --keep-dates.
  import --append --preview N SOURCE REGISTER
                         Change nothing; print what the append would do as
                         CSV lines (commas, UTF-8, CR LF), the first field
                         saying what each holds, in this order:
                           customers,COUNT   the customers it would add
                           dates,EXAMPLE     the register's date format, as
                                             it writes 31 December
                           fields,NAME,...   the register's fields SOURCE
                                             fills, in the register's order
                           row,VALUE,...     the first N customers as they
                                             would be stored, one value per
                                             field named (ID left out)
                           date,UNIT,NUMBER,TEXT
                                             each inspection date the
                                             register would not read: UNIT
                                             "line" (CSV) or "record"
  export FILE OUT        Write the register in FILE to a new CSV file OUT,
                         which import reads back into the same register.
  export --excel FILE OUT
                         The same for a spreadsheet: semicolons, UTF-8 with a
                         byte order mark; texts beginning with = + - @ get an
                         apostrophe before them, which import takes away.
  export [--excel] --visits OUT FILE
                         Write the visits (table "Kontroly"), one row per flue
                         per visit, to a new CSV file OUT.
  due FILE [--format text|csv]
                         List the customers due for an inspection, as the
                         program's overview does: one line per customer in
                         register order with the months since the last
                         inspection (12, 11 or 10, or "dosud bez kontroly"
                         when the inspection date is empty), name, phone and
                         e-mail.
                         text: fields separated by tabs (tabs and line breaks
                         inside a field become spaces); csv: with a header.
  due --pdf OUT.pdf FILE The same customers on A4 in a new PDF file for the
                         day's route: by town (after the address's last
                         comma), street and number, with the band in words,
                         the note and the count at the end.
  due --flues [--within DAYS] [--format text|csv | --pdf OUT.pdf] FILE
                         Each flue in service whose next check or cleaning
                         (by the decree's intervals and the visits on record)
                         falls within DAYS (default 60) or is past: customer
                         ID, name, flue, task, date (YYYY-MM-DD) and state
                         ("po termínu", "dosud neprovedeno"). A customer with
                         no flue on record: the yearly inspection date.
                         --pdf: the same customers on A4 for the round, by
                         address, each with the tasks due and their dates.
  remind --smtp URL --from ADDRESS [--letters OUT.pdf] [--letters-for-invalid]
         [--template TEMPLATE] [--user NAME] [--cacert CAFILE]
         [--dry-run [--show-messages]] [--flues [--within DAYS]] FILE
                         Remind the customers due (as due lists them) of their
                         inspection: an e-mail to those with an address, a
                         letter page in OUT.pdf to the others, once for each
                         inspection date; each reminder is recorded in the
                         table "Připomínky" beside "Vorbany". One line per
                         customer on stdout: sent, letter, refused (with the
                         server's reason), invalid (with the reason) or
                         skipped. One run at a time per register.
                         --from: ADDRESS or "Name <ADDRESS>"; the sweep's name
                         on record is used when none is given.
                         --smtp: smtp://HOST[:PORT] or smtps://HOST[:PORT];
                         STARTTLS when offered, and required for any host but
                         this machine; the certificate is always checked.
                         --user: log in with the password in the environment
                         variable VORBANY_SMTP_PASSWORD (else ~/.netrc).
                         --cacert: trust this PEM file's authorities instead.
                         --template: UTF-8 text with {name}, {address}, {date},
                         {next}, {band}, {sweep} and {phone}; a first line
                         "Předmět: ..." is the subject.
                         --letters-for-invalid: letters for invalid addresses.
                         --flues: the customers due as due --flues lists them
                         (DAYS default 60), one message each naming every
                         flue, task and date due ("Komín 1: kontrola do
                         17.6.2027"), each task and date once (table
                         "Připomínky spalinových cest"); a customer with no
                         flue on record by the yearly rule as without it.
                         --dry-run: list who would be reminded (and write the
                         letters as a preview); nothing is sent or recorded.
                         --show-messages: with --dry-run, each message under its
                         line as the customer will read it (From, To, Subject,
                         the text), every line of it after a tab.
  backup REGISTER OUT    Copy the register, as it stands at one moment, into
                         a new register file OUT, while other programs go on
                         using it (through SQLite's online backup; a server's
                         records are read in one snapshot).
  backup --daily REGISTER
                         Make today's copy of REGISTER as the program makes it
                         when it opens a register file: into the same folder,
                         $XDG_DATA_HOME/vorbany/backups/NAME-DIGEST/, by the
                         same rotation; nothing when today's copy is there.
                         For cron, and for a register on a server, which the
                         program does not copy by itself (its copy is a
                         register file).
  restore BACKUP REGISTER
                         Put the records of BACKUP, a register file or a
                         server's register, back into the existing REGISTER
                         in place, in one transaction: programs that have
                         REGISTER open see the change as made elsewhere.
                         A BACKUP holding a record check finds a problem in
                         is refused. REGISTER as it was is first copied
                         beside it, as NAME-pred-obnovou-DATETIME.mdb.
  sweep [--name NAME] [--ico ICO] [--address ADDRESS] [--phone PHONE]
        [--email EMAIL] [--licence LICENCE] REGISTER
                         Store the sweep's details given (the IČO is checked
                         by its check digit); without options print them.
  check REGISTER         Run the engine's integrity check and check every
                         record: a whole positive ID not used twice, texts in
                         UTF-8, an inspection date readable in the register's
                         date format. One line per problem on standard output.
  report --visit ID OUT.pdf REGISTER
                         Write the report of one visit (the sweep's check and
                         cleaning of a customer's flues on one day, under one
                         report number) to a new PDF file OUT.pdf: the
                         customer's copy and the sweep's, then the notice to
                         the authority when a defect endangers health, life
                         or property. ID is any row of the table "Kontroly"
                         of that visit.
  report --customer ID OUT.pdf REGISTER
                         The same for the customer's latest visit (a corrected
                         report gives way to its correction). A customer
                         deleted from the register keeps the visits; the
                         report then leaves the name empty.

A register on a PostgreSQL server is named by a connection URI wherever a
register FILE is taken, e.g. postgresql://jan@server/firma or
postgresql:///firma?host=/run/postgresql. create makes the "Vorbany" table in
a database that has none; import copies a register file, an Access database or
a CSV file into such a database (all in one transaction); export and due read
from the server as from a file. Give the password in ~/.pgpass or PGPASSWORD
rather than in the URI; messages never show it.

create, import, backup and report never overwrite anything: they fail if the
new file already exists (import fills an existing register file only while it
holds no customer), and leave no half-made file behind when they fail or are
stopped by Ctrl+C, SIGTERM or SIGHUP; import --append adds all or nothing. export does not overwrite OUT either,
and writes it whole or not at all. File names are file names, never SQLite URIs.

CSV files are UTF-8 (a byte order mark is allowed) or Windows-1250, as RFC
4180 has them or as spreadsheets save them: commas, semicolons or tabs between
fields, quotes around a field that holds one, a quote or a line break, each
quote inside doubled. The first line names the columns by the register's
field names, exactly ("Příjmení a jméno:", "Adresa:", ...), in any order; the
fields it does not name stay empty, and a record with an empty ID gets the
next number. An empty field is a field nobody filled in; "" is an empty text.
export writes CR LF line ends, the thirteen fields in the register's order.
A file with the byte order mark and semicolons, as export --excel writes it,
has one apostrophe taken away before = + - @, a tab or a CR (after any
apostrophes).

Options may come before or after the register (due, remind and report).

Exit status: 0 done, 1 failed (remind: also a reminder not sent; check: also
problems found), 2 wrong usage. due exits with 1 when it passed over records
whose inspection date it could not read; it names each on stderr
("record ID 17: ...") and lists the others.

Options:
  -h, --help             Show this help.
  -v, --version          Show the version.
)";

// Tests stand on a fixed day through this; it is not for users.
void UseTodayFromEnvironment()
{
    const QString today = qEnvironmentVariable("VORBANY_TODAY");
    if (today.isEmpty())
        return;
    const QDate date = QDate::fromString(today, u"yyyy-MM-dd"_s);
    if (!date.isValid())
        throw Failure{ExitFailure, u"VORBANY_TODAY must be a date as YYYY-MM-DD, not '"_s + today + u"'"_s};
    SetClock([date] { return QDateTime(date, QTime(12, 0)); });
}

int Run(const QStringList &args)
{
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (args.contains(u"--version"_s) || args.contains(u"-v"_s)) {
        std::fputs("vorbany-admin " VORBANY_VERSION "\n", stdout);
        return 0;
    }
    if (args.isEmpty())
        throw UsageError(u"no command given"_s);
    UseTodayFromEnvironment();
    if (std::any_of(args.cbegin(), args.cend(), CarriesPassword))
        PrintError(PasswordInUriWarning());
    const QString &command = args[0];
    if (command == u"create"_s)
        return Create(args.mid(1));
    if (command == u"import"_s)
        return Import(args.mid(1));
    if (command == u"export"_s)
        return Export(args.mid(1));
    if (command == u"due"_s)
        return Due(args.mid(1));
    if (command == u"remind"_s)
        return Remind(args.mid(1));
    if (command == u"backup"_s)
        return Backup(args.mid(1));
    if (command == u"restore"_s)
        return Restore(args.mid(1));
    if (command == u"check"_s)
        return Check(args.mid(1));
    if (command == u"sweep"_s)
        return Sweep(args.mid(1));
    if (command == u"report"_s)
        return WriteReport(args.mid(1));
    throw UsageError(u"unknown command '"_s + command + u"'"_s);
}

// The offscreen platform complains of a missing runtime folder it never
// uses; stderr is for the tool's own messages.
void QuietAboutRuntimeDir(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(u"QStandardPaths:"_s))
        return;
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char *argv[])
{
    Fs::InstallSignalCleanup(); // before any file is made
    // Paper needs fonts, which only a GUI application has; from cron or a
    // terminal there is no display, and none is needed.
    bool paper = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        paper = paper || arg.startsWith("--pdf") || arg.startsWith("--letters");
    }
    paper = paper || (argc > 1 && QByteArrayView(argv[1]) == "report");
    if (paper && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (paper)
        qInstallMessageHandler(QuietAboutRuntimeDir);
    // Either also takes LC_TIME for the date texts.
    const std::unique_ptr<QCoreApplication> app
        = paper ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    try {
        return Run(QCoreApplication::arguments().mid(1));
    } catch (const Exception &e) {
        PrintError(e.Message());
        return ExitCodeOf(e);
    } catch (const std::exception &e) {
        PrintError(QString::fromLocal8Bit(e.what()));
        return ExitFailure;
    }
}
