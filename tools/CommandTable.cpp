// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of vorbany-admin and its help.

#include "CommandLine.h"
#include "Commands.h"

using namespace Qt::StringLiterals;

namespace {

// An option that takes no value.
TOption Flag(const QString &name)
{
    // The value name stays empty, which makes TakesValue() false and lets the parser refuse
    // "--NAME=VALUE". The other members of TOption keep their defaults: no message for a missing
    // value, and nothing put on paper.
    return {QCommandLineOption(name)};
}

// An option that takes a value, shown in the help as `valueName`.
TOption Valued(const QString &name, const QString &valueName, const QString &missing = {}, bool paper = false)
{
    // The braces fill TOption by position: option, missing, paper. `valueName` does two jobs, so
    // it must not be empty and must match the synopsis: it tells the parser that a value follows,
    // and HelpEntries() searches the help for "--NAME VALUE" with this very text. The empty second
    // argument is Qt's own option description, left blank because Help() takes its text from the
    // usage entries. When `missing` is empty, Misuse() words the error itself: "remind --smtp"
    // with nothing after it gives "--smtp needs a value".
    return {QCommandLineOption(name, QString(), valueName), missing, paper};
}

// Ends with the line break after "Commands:", so the first entry from HelpEntries() starts on a
// line of its own. The text begins right after the opening parenthesis; a line break there would
// put a blank line at the top of the help.
const QString Intro = uR"(Usage: vorbany-admin COMMAND ARGUMENTS...

Looks after Vorbany register files. The program itself opens "Vorbany.mdb" in
the current directory; despite the name it is an SQLite 3 database, which the
sqlite3 shell can read too.

Commands:
)"_s;

// The line break straight after the opening parenthesis is part of the text and makes the blank
// line between the last command and these notes. HelpEntries() reads only the usage entries of the
// table, so option names mentioned here, such as --append or --excel, are not compared with the
// parser: renaming an option means changing these paragraphs by hand. The -h and -v options are
// described here because no command lists them; written into a command's usage, they would count
// as options that command does not take.
const QString Notes = uR"(
A register on a PostgreSQL server is named by a connection URI wherever a
register FILE is taken, e.g. postgresql://jan@server/firma or
postgresql:///firma?host=/run/postgresql. create makes the "Vorbany" table in
a database that has none; import copies a register file, an Access database or
a CSV file into such a database (all in one transaction); export and due read
from the server as from a file. Give the password in ~/.pgpass or PGPASSWORD
rather than in the URI; messages never show it.

create, import, backup and report never overwrite anything: they fail if the
new file already exists (import fills an existing register only while it
holds no customer), and leave no half-made file behind when they fail or are
stopped by Ctrl+C, SIGTERM or SIGHUP; import --append adds all or nothing.
export does not overwrite OUT either, and writes it whole or not at all. File
names are file names, never SQLite URIs.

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

Options may come before or after the other arguments, a value after its option
(--format csv) or joined to it (--format=csv); after -- every argument is an
operand, so a file name may begin with a dash.

Exit status: 0 done, 1 failed (remind: also a reminder not sent; check: also
problems found), 2 wrong usage. due exits with 1 when it passed over records
whose inspection date it could not read; it names each on stderr
("record ID 17: ...") and lists the others.

Options:
  -h, --help             Show this help.
  -v, --version          Show the version.
)"_s;

} // namespace

// Builds the table on the first call and hands out the same list from then on. Its order is the
// order of the help. VisitOptions() runs while the list is being built, so it must not call
// Commands(), FindCommand() or Help(), even indirectly: entering the initialization of a local
// static again from within itself is undefined behaviour. The list is const, and pointers to its
// elements are handed out by FindCommand(), so it has to stay one shared object rather than be
// returned by value.
const QList<TCommand> &Commands()
{
    // An entry gives, by position, the name, the usage entries, the options, the function and, if
    // wanted, `paper`. Every "--name" in the usage needs its option and every option a mention, or
    // HelpEntries() throws; repeated mentions count once, so --append may stand in two synopses.
    // Nothing is wrapped later: a description starts at column 25, so a line of 55 characters ends
    // at 80. Adjacent literals join into one string, hence the explicit "\n" at the line ends. In
    // a synopsis of several lines only the last decides the padding: "      REGISTER" with its two
    // added spaces has 16 characters and gets 9 more.
    static const QList<TCommand> commands{
        {u"create"_s,
         {
             {u"create FILE"_s, u"Make a new, empty register in FILE."_s},
             {u"create --demo N FILE"_s,
              u"The same, filled with N made-up customers whose\n"
              "inspections spread over the last 14 months. The same\n"
              "N on the same day gives the same file."_s},
         },
         {Valued(u"demo"_s, u"N"_s, u"--demo needs a number of customers"_s)},
         Create},
        {u"import"_s,
         {
             {u"import SOURCE NEW"_s,
              u"Make a new register NEW from the \"Vorbany\" table of\n"
              "SOURCE, an Access database (Jet 3 or Jet 4, .mdb) or\n"
              "a CSV file, keeping each record's ID, texts and order;\n"
              "when NEW is on a server, SOURCE may also be a\n"
              "register file, whose every table comes along. NEW may\n"
              "also be an existing register that holds no customer\n"
              "yet; a record whose ID that register has given or\n"
              "names before gets a new one."_s},
             {u"import --keep-dates SOURCE NEW"_s,
              u"The same, storing inspection dates that do not read\n"
              "as dates as they are; without it a CSV file with one\n"
              "is refused, naming its line."_s},
             {u"import --append [--keep-dates] SOURCE REGISTER"_s,
              u"Add the customers of SOURCE (read as import reads\n"
              "it; also a register file) to the existing REGISTER,\n"
              "all in one transaction or none. Each gets a new ID\n"
              "after the largest the register has given, in\n"
              "SOURCE's order; SOURCE's IDs are not kept. A register\n"
              "file brings its customers' flues, appliances and\n"
              "visits too, under their report numbers: a number\n"
              "REGISTER has already refuses it all. Every\n"
              "inspection date must read in the register's own\n"
              "date format, unless --keep-dates."_s},
             {u"import --append --preview N SOURCE REGISTER"_s,
              u"Change nothing; print what the append would do as\n"
              "CSV lines (commas, UTF-8, CR LF), the first field\n"
              "saying what each holds, in this order:\n"
              "  customers,COUNT   the customers it would add\n"
              "  dates,EXAMPLE     the register's date format, as\n"
              "                    it writes 31 December\n"
              "  fields,NAME,...   the register's fields SOURCE\n"
              "                    fills, in the register's order\n"
              "  row,VALUE,...     the first N customers as they\n"
              "                    would be stored, one value per\n"
              "                    field named (ID left out)\n"
              "  date,UNIT,NUMBER,TEXT\n"
              "                    each inspection date the\n"
              "                    register would not read: UNIT\n"
              "                    \"line\" (CSV) or \"record\""_s},
         },
         {Flag(u"keep-dates"_s), Flag(u"append"_s),
          Valued(u"preview"_s, u"N"_s, u"--preview needs the number of rows to show"_s)},
         Import},
        {u"export"_s,
         {
             {u"export FILE OUT"_s,
              u"Write the register in FILE to a new CSV file OUT,\n"
              "which import reads back into the same register."_s},
             {u"export --excel FILE OUT"_s,
              u"The same for a spreadsheet: semicolons, UTF-8 with a\n"
              "byte order mark; texts beginning with = + - @ get an\n"
              "apostrophe before them, which import takes away."_s},
             {u"export [--excel] --visits OUT FILE"_s,
              u"Write the visits (table \"Kontroly\"), one row per flue\n"
              "per visit, to a new CSV file OUT. A value that does not\n"
              "read goes out as stored, its row named on stderr."_s},
         },
         {Flag(u"excel"_s), Valued(u"visits"_s, u"OUT"_s, u"--visits needs the name of the CSV file to make"_s)},
         Export},
        {u"due"_s,
         {
             {u"due FILE [--format text|csv]"_s,
              u"List the customers due for an inspection, as the\n"
              "program's overview does: one line per customer in\n"
              "register order with the months since the last\n"
              "inspection (12, 11 or 10, or \"dosud bez kontroly\"\n"
              "when the inspection date is empty), name, phone and\n"
              "e-mail.\n"
              "text: fields separated by tabs (tabs and line breaks\n"
              "inside a field become spaces); csv: with a header."_s},
             {u"due --pdf OUT.pdf FILE"_s,
              u"The same customers on A4 in a new PDF file for the\n"
              "day's route: by town (after the address's last\n"
              "comma), street and number, with the band in words,\n"
              "the note and the count at the end."_s},
             {u"due --flues [--within DAYS] [--format text|csv | --pdf OUT.pdf] FILE"_s,
              u"Each flue in service whose next check or cleaning\n"
              "(by the decree's intervals and the visits on record;\n"
              "a flue with none from the customer's inspection\n"
              "date when it reads as one) falls within DAYS\n"
              "(default 60) or is past: customer\n"
              "ID, name, flue, task, date (YYYY-MM-DD) and state\n"
              "(\"po termínu\", \"dosud neprovedeno\"). A customer with\n"
              "no flue on record: the yearly inspection date.\n"
              "--pdf: the same customers on A4 for the round, by\n"
              "address, each with the tasks due and their dates."_s},
         },
         {Valued(u"format"_s, u"text|csv"_s, u"--format needs text or csv"_s),
          Valued(u"pdf"_s, u"OUT.pdf"_s, u"--pdf needs the name of the PDF file to write"_s, true), Flag(u"flues"_s),
          Valued(u"within"_s, u"DAYS"_s, u"--within needs a number of days"_s)},
         Due},
        {u"remind"_s,
         {
             {u"remind --smtp URL --from ADDRESS [--letters OUT.pdf] [--letters-for-invalid]\n"
              "       [--template TEMPLATE] [--user NAME] [--cacert CAFILE]\n"
              "       [--dry-run [--show-messages]] [--flues [--within DAYS]] FILE"_s,
              u"Remind the customers due (as due lists them) of their\n"
              "inspection: an e-mail to those with an address, a\n"
              "letter page in OUT.pdf to the others, once for each\n"
              "inspection date; each reminder is recorded in the\n"
              "table \"Připomínky\" beside \"Vorbany\". One line per\n"
              "customer on stdout: sent, letter, refused (with the\n"
              "server's reason), invalid (with the reason) or\n"
              "skipped. An e-mail is recorded as it goes; one the\n"
              "register could not confirm is named on stderr\n"
              "(unconfirmed: ...) and never sent again. One run at a\n"
              "time per register, whatever name reaches it.\n"
              "--from: ADDRESS or \"Name <ADDRESS>\"; the sweep's name\n"
              "on record is used when none is given.\n"
              "--smtp: smtp://HOST[:PORT] or smtps://HOST[:PORT];\n"
              "STARTTLS when offered, and required for any host but\n"
              "this machine; the certificate is always checked.\n"
              "--user: log in with the password in the environment\n"
              "variable VORBANY_SMTP_PASSWORD (else ~/.netrc).\n"
              "--cacert: trust this PEM file's authorities instead.\n"
              "--template: UTF-8 text with {name}, {address}, {date},\n"
              "{next}, {band}, {sweep}, {phone} and {objednano} (the\n"
              "next visit booked); a first line\n"
              "\"Předmět: ...\" is the subject.\n"
              "--letters-for-invalid: letters for invalid addresses.\n"
              "--flues: the customers due as due --flues lists them\n"
              "(DAYS default 60), one message each naming every\n"
              "flue, task and date due (\"Komín 1: kontrola do\n"
              "17.6.2027\"), each task and date once (table\n"
              "\"Připomínky spalinových cest\"); a customer with no\n"
              "flue on record by the yearly rule as without it.\n"
              "--dry-run: list who would be reminded (and write the\n"
              "letters as a preview); nothing is sent or recorded.\n"
              "--show-messages: with --dry-run, each message under its\n"
              "line as the customer will read it (From, To, Subject,\n"
              "the text), every line of it after a tab."_s},
         },
         {Valued(u"smtp"_s, u"URL"_s), Valued(u"from"_s, u"ADDRESS"_s), Valued(u"letters"_s, u"OUT.pdf"_s, {}, true),
          Flag(u"letters-for-invalid"_s), Valued(u"template"_s, u"TEMPLATE"_s), Valued(u"user"_s, u"NAME"_s),
          Valued(u"cacert"_s, u"CAFILE"_s), Flag(u"dry-run"_s), Flag(u"show-messages"_s), Flag(u"flues"_s),
          Valued(u"within"_s, u"DAYS"_s)},
         Remind},
        {u"backup"_s,
         {
             {u"backup REGISTER OUT"_s,
              u"Copy the register, every table of it, as it stands\n"
              "at one moment, into a new register file OUT, while\n"
              "other programs go on using it (through SQLite's\n"
              "online backup; a server's tables are read in one\n"
              "snapshot)."_s},
             {u"backup --daily REGISTER"_s,
              u"Make today's copy of REGISTER as the program makes it\n"
              "when it opens a register file: into the same folder,\n"
              "$XDG_DATA_HOME/vorbany/backups/NAME-DIGEST/, by the\n"
              "same rotation; nothing when today's copy is there.\n"
              "For cron, and for a register on a server, which the\n"
              "program does not copy by itself (its copy is a\n"
              "register file)."_s},
         },
         {Flag(u"daily"_s)},
         Backup},
        {u"restore"_s,
         {
             {u"restore BACKUP REGISTER"_s,
              u"Put BACKUP, a register file or a server's register,\n"
              "back into the existing REGISTER in place, every table\n"
              "in one transaction: programs that have REGISTER open\n"
              "see the change as made elsewhere. Report numbers,\n"
              "reminders sent and IDs given never go back; the\n"
              "reports issued since the backup are named. A BACKUP\n"
              "holding a record check finds a problem in is refused.\n"
              "REGISTER as it was is first copied beside it, as\n"
              "NAME-pred-obnovou-DATETIME.mdb."_s},
         },
         {},
         Restore},
        {u"sweep"_s,
         {
             {u"sweep [--name NAME] [--ico ICO] [--address ADDRESS] [--phone PHONE]\n"
              "      [--email EMAIL] [--licence LICENCE] REGISTER"_s,
              u"Store the sweep's details given (the IČO is checked\n"
              "by its check digit); without options print them."_s},
         },
         {Valued(u"name"_s, u"NAME"_s), Valued(u"ico"_s, u"ICO"_s), Valued(u"address"_s, u"ADDRESS"_s),
          Valued(u"phone"_s, u"PHONE"_s), Valued(u"email"_s, u"EMAIL"_s), Valued(u"licence"_s, u"LICENCE"_s)},
         Sweep},
        {u"check"_s,
         {
             {u"check REGISTER"_s,
              u"Run the engine's integrity check and check every\n"
              "record: a whole positive ID not used twice, texts in\n"
              "UTF-8, an inspection date readable in the register's\n"
              "date format. Then the tables beside it: dates, IDs,\n"
              "rows named by others, report numbers and the counter,\n"
              "words from their lists, settings, the sweep and the\n"
              "reminder logs. One line per problem on standard output."_s},
         },
         {},
         Check},
        {u"report"_s,
         {
             {u"report --visit ID OUT.pdf REGISTER"_s,
              u"Write the report of one visit (the sweep's check and\n"
              "cleaning of a customer's flues on one day, under one\n"
              "report number) to a new PDF file OUT.pdf: the\n"
              "customer's copy and the sweep's, then the notice to\n"
              "the authority when a defect endangers health, life\n"
              "or property. ID is any row of the table \"Kontroly\"\n"
              "of that visit. The report says what it said when it\n"
              "was issued, and names the report that replaced it;\n"
              "one whose content was not kept (stored before Vorbany\n"
              "kept it, or by another program) is made from today's\n"
              "records and says so."_s},
             {u"report --customer ID OUT.pdf REGISTER"_s,
              u"The same for the customer's latest visit (a corrected\n"
              "report gives way to its correction). A customer\n"
              "deleted from the register keeps the visits; a report\n"
              "whose content was not kept then leaves the name empty."_s},
         },
         {Valued(u"visit"_s, u"ID"_s, u"--visit needs an ID"_s),
          Valued(u"customer"_s, u"ID"_s, u"--customer needs an ID"_s)},
         WriteReport,
         true},
        {u"visit"_s,
         {
             {u"visit --customer ID --flue ID[,ID...] --date YYYY-MM-DD --task TASK\n"
              "      [--removed TEXT] [--unremoved TEXT --deadline YYYY-MM-DD]\n"
              "      [--verdict VERDICT] [--recommend TEXT] [--danger]\n"
              "      [--corrects NUMBER] REGISTER"_s,
              u"Record a visit as the customer card's \"Nová návštěva\"\n"
              "does, by the same rules: TASK done on each flue given\n"
              "(the customer's own and in service), the defects\n"
              "removed, those left with the date to remove them by,\n"
              "the verdict (default vyhovuje), a recommendation and\n"
              "whether a defect endangers health, life or property.\n"
              "TASK: čištění, kontrola, \"čištění a kontrola\" or\n"
              "revize; VERDICT: vyhovuje, \"vyhovuje po odstranění\n"
              "nedostatků\" or nevyhovuje. The date is not after\n"
              "today; one report a customer a day. The visit gets\n"
              "the next report number, printed as the last line,\n"
              "and its report is kept as issued.\n"
              "--corrects: a new report that replaces the customer's\n"
              "report NUMBER (not one replaced already); reprinted,\n"
              "the old one says so."_s},
         },
         VisitOptions(),
         RecordVisit},
        {u"book"_s,
         {
             {u"book --customer ID --at \"YYYY-MM-DD HH:MM\" [--minutes N] [--task TASK]\n"
              "     [--note TEXT] REGISTER"_s,
              u"Book a visit of the customer ID (table \"Objednávky\"),\n"
              "local time, N minutes long (default 30); print the\n"
              "booking's ID. A booking that overlaps others is kept,\n"
              "and each overlap is said on stderr. A customer not in\n"
              "the register is refused."_s},
             {u"book --cancel ID REGISTER"_s, u"Mark the booking ID cancelled (\"zrušeno\")."_s},
         },
         {Valued(u"customer"_s, u"ID"_s, u"--customer needs an ID"_s),
          Valued(u"at"_s, u"\"YYYY-MM-DD HH:MM\""_s, u"--at needs a date and time"_s),
          Valued(u"minutes"_s, u"N"_s, u"--minutes needs a number of minutes"_s),
          Valued(u"task"_s, u"TASK"_s, u"--task needs a text"_s), Valued(u"note"_s, u"TEXT"_s, u"--note needs a text"_s),
          Valued(u"cancel"_s, u"ID"_s, u"--cancel needs an ID"_s)},
         Book},
        {u"round"_s,
         {
             {u"round --date YYYY-MM-DD [--format text|csv] [--pdf OUT.pdf] [--ics OUT.ics]\n"
              "      REGISTER"_s,
              u"The day's round: the bookings not cancelled in time\n"
              "order, each with the time, customer ID, name, address,\n"
              "phone, task and state (\"objednáno\", \"hotovo\" once a\n"
              "visit of the customer is stored that day), then under\n"
              "it each flue in service with its tasks and dates by\n"
              "the decree (without flues: the yearly inspection),\n"
              "the defects left open with their deadlines and the\n"
              "notes; then after \"nabídka:\" the customers due within\n"
              "30 days (or past) in the towns of the day's bookings\n"
              "who are not booked (the town: after the address's\n"
              "last comma, else the address without its number).\n"
              "--pdf: the same on A4, a block per stop with room to\n"
              "tick \"hotovo\" and write the amount paid.\n"
              "--ics: the bookings as an iCalendar file for a phone's\n"
              "calendar (Europe/Prague time, one event per booking,\n"
              "a cancelled one as cancelled).\n"
              "With --pdf or --ics the list is printed only when\n"
              "--format is given."_s},
             {u"round --from YYYY-MM-DD --to YYYY-MM-DD [--ics OUT.ics] REGISTER"_s,
              u"The same for the days from --from to --to, e.g. a\n"
              "week for the phone's calendar; no customers offered."_s},
         },
         {Valued(u"date"_s, u"YYYY-MM-DD"_s, u"--date needs a date"_s),
          Valued(u"from"_s, u"YYYY-MM-DD"_s, u"--from needs a date"_s),
          Valued(u"to"_s, u"YYYY-MM-DD"_s, u"--to needs a date"_s),
          Valued(u"format"_s, u"text|csv"_s, u"--format needs text or csv"_s),
          Valued(u"pdf"_s, u"OUT.pdf"_s, u"--pdf needs the name of the PDF file to write"_s, true),
          Valued(u"ics"_s, u"OUT.ics"_s, u"--ics needs the name of the calendar file to write"_s)},
         Round},
    };
    // A reference to the static list, so callers that keep it or take addresses from it share one
    // table. It stays in place until the static objects are destroyed at the end of the program;
    // code that runs in destructors of other static objects should not count on it.
    return commands;
}

// The comparison is exact and case-sensitive, with no abbreviations: "Create" and "crea" find
// nothing. "--help" and "--version" are not in the table and give null as well, so a caller has to
// deal with them apart from this lookup. The pointer found leads into the static table, so it
// needs no freeing and may be kept while the program runs.
const TCommand *FindCommand(const QString &name)
{
    // Has to bind by reference. With a plain `TCommand command` the loop would copy each entry,
    // and the address returned would be that of a local object already gone.
    for (const TCommand &command : Commands()) {
        // The first match wins, so of two entries with the same name the second could never be
        // run, although Help() would still show both.
        if (command.name == name)
            return &command;
    }
    // Null is the ordinary answer for a mistyped command, not an error raised here; a caller must
    // test it before reading `run` or handing the command to TArguments or NeedsPaper(), which
    // take references.
    return nullptr;
}

// Puts the help together from the introduction, the table's entries and the notes. HelpEntries()
// checks the table against its options on the way, so one mismatch in any command throws
// std::logic_error and no help comes out at all. Neither building the table nor parsing arguments
// makes that check: after a change to a usage text or an option, calling this function once is
// what tests the whole table.
QString Help()
{
    // Works on a copy; appending to it leaves the shared constant as it was, so repeated calls
    // give the same text.
    QString help = Intro;
    // An entry ends with its own line break, so nothing is put between them. A command with
    // several usage entries gets them one after another in the order of the table.
    for (const TCommand &command : Commands())
        help += HelpEntries(command);
    // The notes come last and bring their own blank line. They are added after the loop because
    // they describe rules common to several commands and are not part of what HelpEntries()
    // checks.
    return help + Notes;
}
