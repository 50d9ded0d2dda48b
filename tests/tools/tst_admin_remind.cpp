// SPDX-License-Identifier: GPL-3.0-or-later
// vorbany-admin remind and due --pdf: reminders to the due customers through
// a real mail server, letters and the due list on paper. The tool runs on a
// fixed day, 15 March 2027, through VORBANY_TODAY.

#include "AdminTest.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "FlueStore.h"
#include "SmtpServer.h"
#include "SqliteEngine.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString Id = RegisterField::Id.toString();
const QString Name = RegisterField::Name.toString();
const QString Address = RegisterField::Address.toString();
const QString Phone = RegisterField::Contact.toString();
const QString Email = RegisterField::Email.toString();
const QString Inspected = RegisterField::InspectionDate.toString();
const QString Today = u"2027-03-15"_s;
const QString From = u"kominik@example.cz"_s;

// Two due with e-mail, one due without, one not due, one whose address the
// server refuses.
const QList<QVariantMap> Customers{
    {{Name, u"Novák Jan"_s},
     {Address, u"Zlín 12"_s},
     {Phone, u"777 123 456"_s},
     {Email, u"jan@example.cz"_s},
     {Inspected, u"03/15/2026"_s}},
    {{Name, u"Dvořáková Šárka"_s},
     {Address, u"Zlín 3"_s},
     {Email, u"sarka@example.cz"_s},
     {Inspected, u"04/20/2026"_s}},
    {{Name, u"Černý Petr"_s}, {Address, u"Vsetín 7"_s}, {Phone, u"603 000 111"_s}, {Inspected, u"01/01/2026"_s}},
    {{Name, u"Kučera Tomáš"_s}, {Address, u"Zlín 1"_s}, {Email, u"tomas@example.cz"_s}, {Inspected, u"12/01/2026"_s}},
    {{Name, u"Odmítnutý Karel"_s},
     {Address, u"Brno 5"_s},
     {Email, u"refuse-me@example.cz"_s},
     {Inspected, u"03/01/2026"_s}},
};

Outcome Remind(const QString &dir, const QStringList &args, const QMap<QString, QString> &env = {})
{
    QMap<QString, QString> all = env;
    all.insert(u"VORBANY_TODAY"_s, Today);
    return RunAdmin(dir, QStringList{u"remind"_s} + args, all);
}

// (customer ID, inspection date, how) of each reminder recorded.
QList<QVariantList> Recorded(const QString &dir)
{
    Reader reader(QDir(dir).filePath(u"Vorbany.mdb"_s));
    if (!reader.Value(u"SELECT count(*) FROM sqlite_master WHERE name = 'Připomínky'"_s).toInt())
        return {};
    return reader.Rows(u"SELECT \"ID\", \"Datum kontroly:\", \"Jak\" FROM \"Připomínky\" ORDER BY \"ID\""_s);
}

QStringList Lines(const QByteArray &out)
{
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

// The message, with its text's line ends (CR LF, as MIME has text) made
// plain.
QJsonObject MessageTo(const SmtpServer &server, const QString &address)
{
    for (QJsonObject message : server.Received()) {
        if (message[u"rcpt_tos"_s].toArray().contains(address)) {
            QString body = message[u"body"_s].toString();
            message[u"body"_s] = body.replace(u"\r\n"_s, u"\n"_s);
            return message;
        }
    }
    return {};
}

// A flue in service with one appliance.
TFlue FlueOf(qint64 customer, const QString &label, TFuel fuel)
{
    TFlue flue;
    flue.customerId = customer;
    flue.label = label;
    TAppliance appliance;
    appliance.fuel = fuel;
    appliance.powerKw = 20;
    flue.appliances = {appliance};
    return flue;
}

void StoreVisit(TFlueRegister &store, qint64 customer, const QDate &date, qint64 flue, TTask task)
{
    TVisit visit;
    visit.customerId = customer;
    visit.date = date;
    TFlueCheck check;
    check.flueId = flue;
    check.task = task;
    visit.checks = {check};
    // Stored on the day the tool stands on: no visit is dated after today.
    SetClock([] { return QDateTime(QDate::fromString(Today, Qt::ISODate), QTime(12, 0)); });
    const auto restore = qScopeGuard([] { SetClock({}); });
    store.StoreVisit(visit);
}

// (customer ID, task) of each flue reminder recorded.
QList<QVariantList> FluesRecorded(const QString &dir)
{
    Reader reader(QDir(dir).filePath(u"Vorbany.mdb"_s));
    if (!reader.Value(u"SELECT count(*) FROM sqlite_master WHERE name = 'Připomínky spalinových cest'"_s).toInt())
        return {};
    return reader.Rows(u"SELECT \"ID\", \"Úkon\", \"Jak\" FROM \"Připomínky spalinových cest\" "
                       "ORDER BY 1, 2"_s);
}

} // namespace

class TestAdminRemind : public QObject
{
    Q_OBJECT

private slots:
    void remindsDueCustomersOnce();
    void dryRunSendsNothing();
    void optionsBeforeOrAfterRegister_data();
    void optionsBeforeOrAfterRegister();
    void refusesUnsafeSettings_data();
    void refusesUnsafeSettings();
    void startTlsWithLogin();
    void serverStoppedMidRun();
    void unreachableServerRecordsNothing();
    void lettersForCustomersWithoutEmail();
    void templateFillsPlaceholders();
    void reminderNamesTheBooking_data();
    void reminderNamesTheBooking();
    void templateMistakesRefused_data();
    void templateMistakesRefused();
    void refusalAfterTheTextIsTheCustomers();
    void dateInEnglish_data();
    void dateInEnglish();
    void headersFolded_data();
    void headersFolded();
    void invalidAddressesReported_data();
    void invalidAddressesReported();
    void sweepIsTheSender();
    void oneRunAtATime_data();
    void oneRunAtATime();
    void unconfirmedMailNotSentAgain_data();
    void unconfirmedMailNotSentAgain();
    void unwritableLogRefusedBeforeSending();
    void dueListOnPaper();
    void remindsByFlue();
    void flueLettersRecordedWithTheirPdf();
    void dueFluesOnPaper();
};

void TestAdminRemind::remindsDueCustomersOnce()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, Customers));
    SmtpServer server({u"--refuse"_s, u"refuse-me"_s});
    QVERIFY(server.Listening());
    const QStringList args{u"--smtp"_s, server.Url(), u"--from"_s, From, u"Vorbany.mdb"_s};

    Outcome outcome = Remind(dir.path(), args);
    QCOMPARE(outcome.exitCode, 1); // the refused recipient
    QCOMPARE(outcome.err, QByteArray());
    const QStringList lines = Lines(outcome.out);
    QVERIFY2(lines.contains(u"sent\tNovák Jan\tjan@example.cz"_s), outcome.out);
    QVERIFY2(lines.contains(u"sent\tDvořáková Šárka\tsarka@example.cz"_s), outcome.out);
    QVERIFY2(lines.contains(u"skipped\tČerný Petr\tVsetín 7\tno e-mail address"_s), outcome.out);
    const QStringList refused = lines.filter(u"refused\tOdmítnutý Karel\trefuse-me@example.cz\t"_s);
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused[0].contains(u"550"_s) && refused[0].contains(u"User unknown"_s), qPrintable(refused[0]));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(server.Recipients(), (QStringList{u"jan@example.cz"_s, u"sarka@example.cz"_s}));

    // A proper Czech e-mail, read by another program's parser.
    const QJsonObject jan = MessageTo(server, u"jan@example.cz"_s);
    QCOMPARE(jan[u"mail_from"_s].toString(), From);
    QCOMPARE(jan[u"to"_s].toString(), u"Novák Jan <jan@example.cz>"_s);
    QCOMPARE(jan[u"from"_s].toString(), From);
    QCOMPARE(jan[u"subject"_s].toString(), u"Připomínka pravidelné kontroly komína"_s);
    QVERIFY(jan[u"date_parses"_s].toBool());
    QCOMPARE(jan[u"content_type"_s].toString(), u"text/plain"_s);
    QCOMPARE(jan[u"charset"_s].toString(), u"utf-8"_s);
    const QString raw = jan[u"raw"_s].toString();
    QVERIFY2(raw.contains(u"\r\nSubject: =?UTF-8?B?"_s), qPrintable(raw));
    QVERIFY2(raw.contains(u"\r\nMessage-ID: <"_s), qPrintable(raw));
    QVERIFY2(raw.startsWith(u"Date: Mon, 15 Mar 2027 12:00:00 "_s), qPrintable(raw)); // the tool's clock
    // In the customer's words: when it was and when the next is due, never
    // the overview's band names.
    const QString body = jan[u"body"_s].toString();
    QVERIFY2(body.contains(u"Vaše poslední kontrola komína byla 15.3.2026; další měla proběhnout do 15.3.2027."_s),
             qPrintable(body));
    QVERIFY2(body.contains(u"Váš kominík"_s) && !body.contains(u"Neuskutečněno"_s), qPrintable(body));
    const QString sarka = MessageTo(server, u"sarka@example.cz"_s)[u"body"_s].toString();
    QVERIFY2(sarka.contains(u"byla 20.4.2026; další je třeba provést do 20.4.2027."_s), qPrintable(sarka));
    QVERIFY2(!sarka.contains(u"Do 2 měsíců"_s), qPrintable(sarka));
    QVERIFY(jan[u"message_id"_s] != MessageTo(server, u"sarka@example.cz"_s)[u"message_id"_s]);

    // Only what the server accepted is recorded.
    QCOMPARE(Recorded(dir.path()),
             (QList<QVariantList>{{1, u"03/15/2026"_s, u"e-mail"_s}, {2, u"04/20/2026"_s, u"e-mail"_s}}));
    {
        Reader reader(QDir(dir.path()).filePath(u"Vorbany.mdb"_s));
        QCOMPARE(reader.Value(u"SELECT min(\"Kdy\") FROM \"Připomínky\""_s).toString(), u"2027-03-15T12:00:00"_s);
    }

    // Again: nothing new; the refused one is tried again.
    outcome = Remind(dir.path(), args);
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(Lines(outcome.out).filter(u"sent\t"_s), QStringList());
    QCOMPARE(server.Received().size(), 2);

    // A new inspection date makes the customer due for a new reminder.
    {
        Reader writer(QDir(dir.path()).filePath(u"Vorbany.mdb"_s), false);
        writer.Rows(Sql(u"UPDATE Vorbany SET {InspectionDate} = '03/10/2026' WHERE ID = 1"));
    }
    outcome = Remind(dir.path(), args);
    QCOMPARE(Lines(outcome.out).filter(u"sent\t"_s), QStringList{u"sent\tNovák Jan\tjan@example.cz"_s});
    QCOMPARE(server.Recipients().size(), 3);
    QCOMPARE(Recorded(dir.path()).size(), 3);
    // The register itself is as it was.
    Reader reader(QDir(dir.path()).filePath(u"Vorbany.mdb"_s));
    QCOMPARE(reader.Register().size(), Customers.size());
}

void TestAdminRemind::dryRunSendsNothing()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, Customers));
    SmtpServer server;
    QVERIFY(server.Listening());
    const QByteArray before = ReadAll(QDir(dir.path()).filePath(u"Vorbany.mdb"_s));

    const Outcome outcome = Remind(dir.path(),
                                   {u"--dry-run"_s, u"--smtp"_s, server.Url(), u"--from"_s, From, u"--letters"_s,
                                    u"letters.pdf"_s, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(Lines(outcome.out),
             (QStringList{
                 u"would send\tNovák Jan\tjan@example.cz"_s,
                 u"would send\tDvořáková Šárka\tsarka@example.cz"_s,
                 u"would write\tČerný Petr\tVsetín 7"_s,
                 u"would send\tOdmítnutý Karel\trefuse-me@example.cz"_s,
             }));
    QCOMPARE(server.Received().size(), 0);
    // The letters as a preview, and nothing recorded.
    QCOMPARE(Entries(dir.path()), (QStringList{u"Vorbany.mdb"_s, u"letters.pdf"_s}));
    QCOMPARE(PdfPages(QDir(dir.path()).filePath(u"letters.pdf"_s)), 1);
    QCOMPARE(ReadAll(QDir(dir.path()).filePath(u"Vorbany.mdb"_s)), before);
}

void TestAdminRemind::optionsBeforeOrAfterRegister_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("expected"); // the first line

    const QByteArray wouldSend = "would send\tNovák Jan\tjan@example.cz";
    QTest::newRow("remind, options first") << QStringList{u"remind"_s, u"--dry-run"_s, u"Vorbany.mdb"_s} << wouldSend;
    QTest::newRow("remind, options after") << QStringList{u"remind"_s, u"Vorbany.mdb"_s, u"--dry-run"_s} << wouldSend;
    QTest::newRow("remind, around") << QStringList{u"remind"_s, u"--from=a@b.cz"_s, u"Vorbany.mdb"_s, u"--dry-run"_s}
                                    << wouldSend;
    const QByteArray due = "12\tNovák Jan\t777 123 456\tjan@example.cz";
    QTest::newRow("due, options first") << QStringList{u"due"_s, u"--format"_s, u"text"_s, u"Vorbany.mdb"_s} << due;
    QTest::newRow("due, options after") << QStringList{u"due"_s, u"Vorbany.mdb"_s, u"--format=text"_s} << due;
}

void TestAdminRemind::optionsBeforeOrAfterRegister()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, Customers));
    const Outcome outcome = RunAdmin(dir.path(), args, {{u"VORBANY_TODAY"_s, Today}});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out.left(outcome.out.indexOf('\n')), expected);
}

void TestAdminRemind::refusesUnsafeSettings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password"); // in VORBANY_SMTP_PASSWORD
    QTest::addColumn<QByteArray>("message");

    const QStringList from{u"--from"_s, From, u"Vorbany.mdb"_s};
    QTest::newRow("no server") << from << QString() << QByteArray("needs --smtp");
    QTest::newRow("password in the URL") << QStringList{u"--smtp"_s, u"smtp://jan:tajne-heslo@127.0.0.1"_s} + from
                                         << QString() << QByteArray("not in the URL");
    QTest::newRow("another scheme") << QStringList{u"--smtp"_s, u"http://127.0.0.1"_s} + from << QString()
                                    << QByteArray("--smtp takes");
    QTest::newRow("user without password") << QStringList{u"--smtp"_s, u"smtp://127.0.0.1"_s, u"--user"_s, u"jan"_s}
            + from << QString() << QByteArray("VORBANY_SMTP_PASSWORD");
    QTest::newRow("sender with a header")
        << QStringList{u"--smtp"_s, u"smtp://127.0.0.1"_s, u"--from"_s, u"a@b.cz\r\nBcc: c@d.cz"_s, u"Vorbany.mdb"_s}
        << QString() << QByteArray("--from takes one e-mail address");
}

void TestAdminRemind::refusesUnsafeSettings()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, Customers));
    const Outcome outcome = Remind(dir.path(), args);
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains(message), outcome.err);
    QVERIFY2(!outcome.err.contains("tajne-heslo"), outcome.err);
    QCOMPARE(Recorded(dir.path()), QList<QVariantList>());
}

void TestAdminRemind::startTlsWithLogin()
{
    QTemporaryDir dir;
    QVERIFY(MakeCertificate(dir.path()));
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {Customers[0]}));
    SmtpServer server({u"--tls"_s, QDir(dir.path()).filePath(u"cert.pem"_s), QDir(dir.path()).filePath(u"key.pem"_s),
                       u"--login"_s, u"jan:tajne-heslo"_s});
    QVERIFY(server.Listening());
    const QStringList args{u"--smtp"_s, server.Url(), u"--from"_s, From, u"--user"_s, u"jan"_s, u"Vorbany.mdb"_s};
    const QMap<QString, QString> password{{u"VORBANY_SMTP_PASSWORD"_s, u"tajne-heslo"_s}};

    // A certificate nobody vouches for is refused before anything is sent.
    Outcome outcome = Remind(dir.path(), args, password);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err), outcome.err);
    QVERIFY2(outcome.err.contains("1 e-mail reminders not sent"), outcome.err);
    QCOMPARE(server.Received().size(), 0);
    QCOMPARE(Recorded(dir.path()), QList<QVariantList>());

    outcome = Remind(dir.path(), QStringList{u"--cacert"_s, u"cert.pem"_s} + args, password);
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray("sent\tNovák Jan\tjan@example.cz\n"));
    const QList<QJsonObject> received = server.Received();
    QCOMPARE(received.size(), 1);
    QVERIFY(received[0][u"tls"_s].toBool());
    QVERIFY(received[0][u"login"_s].toBool());
    QVERIFY(!received[0][u"raw"_s].toString().contains(u"tajne-heslo"_s));
    QCOMPARE(Recorded(dir.path()).size(), 1);

    // A wrong password ends the run; it is never shown.
    {
        Reader writer(QDir(dir.path()).filePath(u"Vorbany.mdb"_s), false);
        writer.Rows(u"DELETE FROM \"Připomínky\""_s);
    }
    outcome = Remind(dir.path(), QStringList{u"--cacert"_s, u"cert.pem"_s} + args,
                     {{u"VORBANY_SMTP_PASSWORD"_s, u"spatne-heslo"_s}});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err), outcome.err);
    QVERIFY2(!outcome.err.contains("heslo") && !outcome.out.contains("heslo"), outcome.err);
    QCOMPARE(Recorded(dir.path()), QList<QVariantList>());
}

void TestAdminRemind::serverStoppedMidRun()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {Customers[0], Customers[1], Customers[4]}));
    SmtpServer server({u"--stop-after"_s, u"1"_s});
    QVERIFY(server.Listening());

    const Outcome outcome = Remind(dir.path(), {u"Vorbany.mdb"_s, u"--smtp"_s, server.Url(), u"--from"_s, From});
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(outcome.out, QByteArray("sent\tNovák Jan\tjan@example.cz\n"));
    QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains("2 e-mail reminders not sent"), outcome.err);
    QCOMPARE(server.Recipients(), QStringList{u"jan@example.cz"_s});
    QCOMPARE(Recorded(dir.path()), (QList<QVariantList>{{1, u"03/15/2026"_s, u"e-mail"_s}}));
}

void TestAdminRemind::unreachableServerRecordsNothing()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, Customers));
    QString url;
    {
        SmtpServer gone;
        QVERIFY(gone.Listening());
        url = gone.Url();
    }
    const Outcome outcome = Remind(dir.path(), {u"--smtp"_s, url, u"--from"_s, From, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains("3 e-mail reminders not sent"), outcome.err);
    QCOMPARE(Lines(outcome.out).filter(u"sent"_s), QStringList());
    QCOMPARE(Recorded(dir.path()), QList<QVariantList>());
}

void TestAdminRemind::lettersForCustomersWithoutEmail()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {Customers[0], Customers[2], Customers[3]}));
    SmtpServer server;
    QVERIFY(server.Listening());
    const QStringList args{u"--smtp"_s,    server.Url(),     u"--from"_s,     From,
                           u"--letters"_s, u"letters.pdf"_s, u"Vorbany.mdb"_s};

    Outcome outcome = Remind(dir.path(), args);
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(Lines(outcome.out),
             (QStringList{u"letter\tČerný Petr\tVsetín 7"_s, u"sent\tNovák Jan\tjan@example.cz"_s}));
    const QString letters = QDir(dir.path()).filePath(u"letters.pdf"_s);
    QCOMPARE(PdfPages(letters), 1);
    const QString text = PdfText(letters);
    for (const QString &expected : {u"Černý Petr"_s, u"Vsetín 7"_s, u"15. 3. 2027"_s,
                                    u"Připomínka pravidelné kontroly komína"_s, u"byla 1.1.2026"_s, u"1.1.2027"_s})
        QVERIFY2(text.contains(expected), qPrintable(expected + u" not in:\n"_s + text));
    QVERIFY(!text.contains(u"Novák"_s));
    QVERIFY2(!text.contains(u"Neuskutečněno"_s), qPrintable(text));
    QCOMPARE(Recorded(dir.path()),
             (QList<QVariantList>{{1, u"03/15/2026"_s, u"e-mail"_s}, {2, u"01/01/2026"_s, u"dopis"_s}}));

    // Nobody left to write to: no file, and the old one is never overwritten.
    QVERIFY(QFile::rename(letters, letters + u".old"_s));
    outcome = Remind(dir.path(), args);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray());
    QVERIFY(!QFile::exists(letters));
    QVERIFY(QFile::rename(letters + u".old"_s, letters));
    outcome = Remind(dir.path(), args);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err), outcome.err);
}

void TestAdminRemind::templateFillsPlaceholders()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(
        dir.path(), u"Vorbany.mdb"_s,
        {Customers[0], {{Name, u"Malý {band} Ivo"_s}, {Email, u"ivo@example.cz"_s}, {Inspected, u"04/01/2026"_s}}}));
    QVERIFY(WriteAll(
        QDir(dir.path()).filePath(u"dopis.txt"_s),
        u"Předmět: Kominík – termín pro {name}\n\nVážený zákazníku {name},\n{address}; {date}; {next}; {band}.\n"_s
            .toUtf8()));
    SmtpServer server;
    QVERIFY(server.Listening());
    const Outcome outcome = Remind(
        dir.path(), {u"--template"_s, u"dopis.txt"_s, u"--smtp"_s, server.Url(), u"--from"_s, From, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    const QJsonObject jan = MessageTo(server, u"jan@example.cz"_s);
    QCOMPARE(jan[u"subject"_s].toString(), u"Kominík – termín pro Novák Jan"_s);
    QCOMPARE(jan[u"body"_s].toString(),
             u"Vážený zákazníku Novák Jan,\nZlín 12; 15.3.2026; 15.3.2027; termín kontroly už uplynul.\n"_s);
    // A customer's own text is not read as a placeholder.
    QCOMPARE(MessageTo(server, u"ivo@example.cz"_s)[u"body"_s].toString(),
             u"Vážený zákazníku Malý {band} Ivo,\n; 1.4.2026; 1.4.2027; kontrola je na řadě do měsíce.\n"_s);
}

// Jan's visits: one past, one on 20 March; Šárka's on 18 March is
// cancelled; Ivana's was the day before. The tool's clock stands at noon
// of 15 March, so a booking that morning is past too.
void TestAdminRemind::reminderNamesTheBooking_data()
{
    QTest::addColumn<QByteArray>("words");
    QTest::addColumn<QString>("jan");
    QTest::addColumn<QString>("others");
    QTest::newRow("built-in")
        << QByteArray()
        << u"Dobrý den,\n\npřipomínáme kontrolu Vašeho komína: návštěvu u Vás máme objednanou na 20. 3. 2027 v "
           u"8:30.\n\nS pozdravem\nVáš kominík"_s
        << u"Dobrý den,\n\nVaše poslední kontrola komína byla"_s;
    QTest::newRow("template") << QByteArray("{name}: [{objednano}]\n") << u"Novák Jan: [20. 3. 2027 v 8:30]"_s
                              << u": []"_s;
}

void TestAdminRemind::reminderNamesTheBooking()
{
    QFETCH(QByteArray, words);
    QFETCH(QString, jan);
    QFETCH(QString, others);
    QTemporaryDir dir;
    QVERIFY(
        MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s,
                         {Customers[0],
                          Customers[1],
                          {{Name, u"Malá Ivana"_s}, {Email, u"ivana@example.cz"_s}, {Inspected, u"03/01/2026"_s}}}));
    const auto book = [&](const QStringList &args) {
        const Outcome outcome = RunAdmin(dir.path(), QStringList{u"book"_s} + args + QStringList{u"Vorbany.mdb"_s});
        QVERIFY2(outcome.exitCode == 0, outcome.err);
    };
    book({u"--customer"_s, u"1"_s, u"--at"_s, u"2027-03-15 08:00"_s});
    book({u"--customer"_s, u"1"_s, u"--at"_s, u"2027-03-20 08:30"_s});
    book({u"--customer"_s, u"2"_s, u"--at"_s, u"2027-03-18 10:00"_s});
    book({u"--cancel"_s, u"3"_s});
    book({u"--customer"_s, u"3"_s, u"--at"_s, u"2027-03-14 09:00"_s});
    QStringList args{u"--smtp"_s, u"--from"_s, From, u"Vorbany.mdb"_s};
    if (!words.isEmpty()) {
        QVERIFY(WriteAll(QDir(dir.path()).filePath(u"dopis.txt"_s), words));
        args << u"--template"_s << u"dopis.txt"_s;
    }
    SmtpServer server;
    QVERIFY(server.Listening());
    args.insert(1, server.Url());
    const Outcome outcome = Remind(dir.path(), args);
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY2(MessageTo(server, u"jan@example.cz"_s)[u"body"_s].toString().startsWith(jan),
             qPrintable(MessageTo(server, u"jan@example.cz"_s)[u"body"_s].toString()));
    for (const QString &address : {u"sarka@example.cz"_s, u"ivana@example.cz"_s}) {
        const QString body = MessageTo(server, address)[u"body"_s].toString();
        QVERIFY2(body.contains(others) && !body.contains(u"objednan"_s), qPrintable(body));
    }
}

void TestAdminRemind::templateMistakesRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("unknown placeholder") << QByteArray("Dobrý den, {Name}.\n")
                                         << QByteArray("unknown placeholder {Name}");
    QTest::newRow("unclosed") << QByteArray("Kontrola {date byla.\n") << QByteArray("not closed");
    QTest::newRow("unknown in the subject")
        << QByteArray("Předmět: Pro {jmeno}\n\nText\n") << QByteArray("unknown placeholder {jmeno}");
    QTest::newRow("NUL") << QByteArray("Dobrý den\0{name}\n", 17) << QByteArray("NUL");
}

// A mistake in the user's text would reach every customer: nothing is sent.
void TestAdminRemind::templateMistakesRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {Customers[0]}));
    QVERIFY(WriteAll(QDir(dir.path()).filePath(u"dopis.txt"_s), text));
    SmtpServer server;
    QVERIFY(server.Listening());
    const Outcome outcome = Remind(
        dir.path(), {u"--template"_s, u"dopis.txt"_s, u"--smtp"_s, server.Url(), u"--from"_s, From, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains(message), outcome.err);
    QCOMPARE(outcome.out, QByteArray());
    QCOMPARE(server.Received().size(), 0);
    QCOMPARE(Recorded(dir.path()), QList<QVariantList>());
}

// A content filter that says no once it has the whole text refuses that
// customer only: the run goes on, and the refused one is not recorded.
void TestAdminRemind::refusalAfterTheTextIsTheCustomers()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {Customers[0], Customers[4], Customers[1]}));
    SmtpServer server({u"--refuse-data"_s, u"refuse-me"_s});
    QVERIFY(server.Listening());
    const Outcome outcome = Remind(dir.path(), {u"--smtp"_s, server.Url(), u"--from"_s, From, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(outcome.err, QByteArray());
    const QStringList lines = Lines(outcome.out);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], u"sent\tNovák Jan\tjan@example.cz"_s);
    QVERIFY2(lines[1].startsWith(u"refused\tOdmítnutý Karel\trefuse-me@example.cz\t554"_s), qPrintable(lines[1]));
    QCOMPARE(lines[2], u"sent\tDvořáková Šárka\tsarka@example.cz"_s);
    QCOMPARE(server.Recipients(), (QStringList{u"jan@example.cz"_s, u"sarka@example.cz"_s}));
    QCOMPARE(Recorded(dir.path()),
             (QList<QVariantList>{{1, u"03/15/2026"_s, u"e-mail"_s}, {3, u"04/20/2026"_s, u"e-mail"_s}}));
}

// The Date header names the day and the month in English, whatever the
// locale the tool runs in.
void TestAdminRemind::dateInEnglish_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << u"C.UTF-8"_s;
    QTest::newRow("Czech") << u"cs_CZ.UTF-8"_s;
}

void TestAdminRemind::dateInEnglish()
{
    QFETCH(QString, locale);
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {Customers[0]}));
    SmtpServer server;
    QVERIFY(server.Listening());
    const Outcome outcome
        = Remind(dir.path(), {u"--smtp"_s, server.Url(), u"--from"_s, From, u"Vorbany.mdb"_s}, {{u"LC_ALL"_s, locale}});
    QCOMPARE(outcome.exitCode, 0);
    const QJsonObject jan = MessageTo(server, u"jan@example.cz"_s);
    QVERIFY(jan[u"date_parses"_s].toBool());
    const QString raw = jan[u"raw"_s].toString();
    QVERIFY2(raw.startsWith(u"Date: Mon, 15 Mar 2027 12:00:00 "_s), qPrintable(raw));
}

void TestAdminRemind::headersFolded_data()
{
    QTest::addColumn<QString>("name");    // the customer's
    QTest::addColumn<QString>("subject"); // the template's
    QTest::addColumn<QString>("from");    // --from
    QTest::addColumn<QString>("fromParsed");

    const QString longWord = QString(1200, u'A');
    QStringList words;
    for (int i = 0; i < 150; ++i)
        words << u"slovo%1"_s.arg(i);
    const QString plain = u"Kominík Jan <"_s + From + u">"_s;
    QTest::newRow("ASCII name of one long word") << longWord << u"Kontrola"_s << From << From;
    QTest::newRow("ASCII name of many words") << words.join(u' ') << u"Kontrola"_s << From << From;
    QTest::newRow("long Czech subject") << u"Novák Jan"_s << u"Připomínka kontroly "_s.repeated(40).trimmed() << From
                                        << From;
    QTest::newRow("long ASCII subject") << u"Novak"_s << words.join(u' ') << From << From;
    QTest::newRow("sender with a name") << u"Novák Jan"_s << u"Kontrola"_s << plain << plain;
    QTest::newRow("sender with a quoted name")
        << u"O'Brien, Pat"_s << u"Kontrola"_s << u"\"Komínek, s.r.o.\" <"_s + From + u">"_s
        << u"\"Komínek, s.r.o.\" <"_s + From + u">"_s;
}

// No header line past 998 characters, none past 78 where a break is
// possible, and another program's parser reads back what was meant.
void TestAdminRemind::headersFolded()
{
    QFETCH(QString, name);
    QFETCH(QString, subject);
    QFETCH(QString, from);
    QFETCH(QString, fromParsed);
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s,
                             {{{Name, name}, {Email, u"jan@example.cz"_s}, {Inspected, u"03/15/2026"_s}}}));
    QVERIFY(WriteAll(QDir(dir.path()).filePath(u"dopis.txt"_s), (u"Předmět: "_s + subject + u"\n\nText\n"_s).toUtf8()));
    SmtpServer server;
    QVERIFY(server.Listening());
    const Outcome outcome = Remind(
        dir.path(), {u"--template"_s, u"dopis.txt"_s, u"--smtp"_s, server.Url(), u"--from"_s, from, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    const QJsonObject message = MessageTo(server, u"jan@example.cz"_s);
    const QString raw = message[u"raw"_s].toString();
    const QString headers = raw.left(raw.indexOf(u"\r\n\r\n"_s));
    for (const QString &line : headers.split(u"\r\n"_s))
        QVERIFY2(line.size() <= 78, qPrintable(u"%1 characters: "_s.arg(line.size()) + line.left(100)));
    QCOMPARE(message[u"subject"_s].toString(), subject);
    // Python's parser puts a space between a name's encoded words, which
    // RFC 2047 says to drop; the letters are what matters.
    QVERIFY2(message[u"to"_s].toString().remove(u' ').contains(QString(name).remove(u' ')),
             qPrintable(message[u"to"_s].toString().left(200)));
    QCOMPARE(message[u"from"_s].toString(), fromParsed);
    QCOMPARE(message[u"mail_from"_s].toString(), From);
}

void TestAdminRemind::invalidAddressesReported_data()
{
    QTest::addColumn<bool>("lettersForInvalid");
    QTest::newRow("reported only") << false;
    QTest::newRow("and a letter") << true;
}

// An "Email:" that is not one mailbox is named with the reason; a letter is
// written for it only when asked.
void TestAdminRemind::invalidAddressesReported()
{
    QFETCH(bool, lettersForInvalid);
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s,
                             {{{Name, u"Novák Jan"_s},
                               {Address, u"Zlín 12"_s},
                               {Email, u"jan novak@seznam.cz"_s},
                               {Inspected, u"03/15/2026"_s}},
                              {{Name, u"Dvojí Eva"_s},
                               {Address, u"Zlín 3"_s},
                               {Email, u"eva@example.cz, petr@example.cz"_s},
                               {Inspected, u"03/15/2026"_s}},
                              Customers[2]}));
    SmtpServer server;
    QVERIFY(server.Listening());
    QStringList args{u"--smtp"_s, server.Url(), u"--from"_s, From, u"--letters"_s, u"letters.pdf"_s, u"Vorbany.mdb"_s};
    if (lettersForInvalid)
        args << u"--letters-for-invalid"_s;
    const Outcome outcome = Remind(dir.path(), args);
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 1);
    QStringList expected{u"invalid\tNovák Jan\tjan novak@seznam.cz\ta space in the address"_s,
                         u"invalid\tDvojí Eva\teva@example.cz, petr@example.cz\tmore than one address"_s};
    if (lettersForInvalid)
        expected << u"letter\tNovák Jan\tZlín 12"_s << u"letter\tDvojí Eva\tZlín 3"_s;
    expected << u"letter\tČerný Petr\tVsetín 7"_s;
    QCOMPARE(Lines(outcome.out), expected);
    QCOMPARE(PdfPages(QDir(dir.path()).filePath(u"letters.pdf"_s)), lettersForInvalid ? 3 : 1);
    QCOMPARE(Recorded(dir.path()).size(), lettersForInvalid ? 3 : 1);
    QCOMPARE(server.Received().size(), 0);
}

// The sweep on record signs the e-mails and heads the letters.
void TestAdminRemind::sweepIsTheSender()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {Customers[0], Customers[2]}));
    {
        Reader writer(QDir(dir.path()).filePath(u"Vorbany.mdb"_s), false);
        writer.Rows(u"CREATE TABLE \"Kominík\" (\"Jméno\" TEXT, \"Adresa\" TEXT, \"IČO\" TEXT, \"Telefon\" TEXT, "
                    "\"Email\" TEXT, \"Oprávnění\" TEXT)"_s);
        writer.Rows(u"INSERT INTO \"Kominík\" VALUES (?, ?, ?, ?, ?, ?)"_s,
                    {u"Josef Sazeč"_s, u"Hlavní 1, 760 01 Zlín"_s, u"12345678"_s, u"777 000 111"_s,
                     u"sazec@example.cz"_s, u"K-123"_s});
    }
    SmtpServer server;
    QVERIFY(server.Listening());
    Outcome outcome = Remind(
        dir.path(), {u"--smtp"_s, server.Url(), u"--from"_s, From, u"--letters"_s, u"letters.pdf"_s, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    const QJsonObject jan = MessageTo(server, u"jan@example.cz"_s);
    QCOMPARE(jan[u"from"_s].toString(), u"Josef Sazeč <"_s + From + u">"_s);
    QVERIFY2(jan[u"body"_s].toString().endsWith(u"S pozdravem\nJosef Sazeč\ntel. 777 000 111\n"_s),
             qPrintable(jan[u"body"_s].toString()));
    const QString text = PdfText(QDir(dir.path()).filePath(u"letters.pdf"_s));
    for (const QString &expected : {u"Josef Sazeč"_s, u"Hlavní 1, 760 01 Zlín"_s, u"tel. 777 000 111"_s,
                                    u"IČO 12345678"_s, u"Josef Sazeč, Hlavní 1, 760 01 Zlín"_s, u"Vsetín 7"_s})
        QVERIFY2(text.contains(expected), qPrintable(expected + u" not in:\n"_s + text));

    // A name given with --from stands.
    {
        Reader writer(QDir(dir.path()).filePath(u"Vorbany.mdb"_s), false);
        writer.Rows(u"DELETE FROM \"Připomínky\""_s);
    }
    outcome = Remind(
        dir.path(), {u"--smtp"_s, server.Url(), u"--from"_s, u"Kominictví Zlín <"_s + From + u">"_s, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(server.Received().last()[u"from"_s].toString(), u"Kominictví Zlín <"_s + From + u">"_s);
}

void TestAdminRemind::oneRunAtATime_data()
{
    QTest::addColumn<QString>("first");  // the name the run at work was given
    QTest::addColumn<QString>("second"); // the name the other is given

    QTest::newRow("the same name") << u"Vorbany.mdb"_s << u"Vorbany.mdb"_s;
    QTest::newRow("a hard link") << u"Vorbany.mdb"_s << u"kopie.mdb"_s;
    QTest::newRow("a hard link in another folder") << u"Vorbany.mdb"_s << u"jinde/kopie.mdb"_s;
    QTest::newRow("a symbolic link") << u"Vorbany.mdb"_s << u"odkaz.mdb"_s;
    QTest::newRow("the name, the first through a symbolic link") << u"odkaz.mdb"_s << u"Vorbany.mdb"_s;
    QTest::newRow("through a linked folder") << u"Vorbany.mdb"_s << u"slozka/Vorbany.mdb"_s;
}

// A second run while one is at work, whatever name it reaches the register
// by, says so and touches nothing; each customer gets one mail.
void TestAdminRemind::oneRunAtATime()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {Customers[0], Customers[1]}));
    const QByteArray path = QFile::encodeName(dir.filePath(u"Vorbany.mdb"_s));
    QVERIFY(QDir(dir.path()).mkdir(u"jinde"_s));
    QCOMPARE(::link(path.constData(), QFile::encodeName(dir.filePath(u"kopie.mdb"_s)).constData()), 0);
    QCOMPARE(::link(path.constData(), QFile::encodeName(dir.filePath(u"jinde/kopie.mdb"_s)).constData()), 0);
    QCOMPARE(::symlink("Vorbany.mdb", QFile::encodeName(dir.filePath(u"odkaz.mdb"_s)).constData()), 0);
    QCOMPARE(
        ::symlink(QFile::encodeName(dir.path()).constData(), QFile::encodeName(dir.filePath(u"slozka"_s)).constData()),
        0);
    SmtpServer server({u"--hold"_s});
    QVERIFY(server.Listening());
    const QStringList args{u"--smtp"_s, server.Url(), u"--from"_s, From};

    QProcess atWork;
    SetUpAdmin(atWork, dir.path(), {{u"VORBANY_TODAY"_s, Today}});
    atWork.start(QStringLiteral(VORBANY_ADMIN), QStringList{u"remind"_s} + args + QStringList{first});
    QVERIFY(server.WaitUntilHolding());

    const Outcome refused = Remind(dir.path(), args + QStringList{second});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(IsOneErrorLine(refused.err)
                 && refused.err.contains("another remind is running on " + QFile::encodeName(second) + ";"),
             refused.err);
    QCOMPARE(refused.out, QByteArray());
    // The lock is not SQLite's: the program still reads and writes the
    // register meanwhile.
    {
        Reader writer(dir.filePath(u"Vorbany.mdb"_s), false);
        writer.Rows(Sql(u"UPDATE Vorbany SET {Note} = 'Pes na zahradě' WHERE ID = 2"));
        QCOMPARE(writer.Value(Sql(u"SELECT {Note} FROM Vorbany WHERE ID = 2")).toString(), u"Pes na zahradě"_s);
    }

    server.Release();
    const Outcome done = OutcomeOf(atWork);
    QCOMPARE(done.err, QByteArray());
    QCOMPARE(done.exitCode, 0);
    QCOMPARE(Lines(done.out).size(), 2);
    // Once it has ended, the other name may run, and finds nobody left.
    const Outcome after = Remind(dir.path(), args + QStringList{second});
    QCOMPARE(after.err, QByteArray());
    QCOMPARE(after.exitCode, 0);
    QCOMPARE(after.out, QByteArray());
    QCOMPARE(server.Recipients(), (QStringList{u"jan@example.cz"_s, u"sarka@example.cz"_s}));
    QCOMPARE(Recorded(dir.path()).size(), 2);
}

void TestAdminRemind::unconfirmedMailNotSentAgain_data()
{
    QTest::addColumn<bool>("flues");
    QTest::addColumn<bool>("fillDisk");         // else the server is lost
    QTest::addColumn<QStringList>("firstSent"); // the customers told "sent" by the first run
    QTest::addColumn<QStringList>("firstTook"); // what the first server kept
    QTest::addColumn<QByteArray>("why");        // Dvořáková's mail is unconfirmed
    QTest::addColumn<QByteArray>("failure");

    const QStringList both{u"Novák Jan"_s, u"Dvořáková Šárka"_s};
    const QStringList bothTook{u"jan@example.cz"_s, u"sarka@example.cz"_s};
    const QByteArray accepted = "the mail server accepted the reminder, but the register cannot confirm it";
    const QByteArray full = "vorbany-admin: cannot keep the reminders in Vorbany.mdb: ";
    QTest::newRow("the disk full once the server took it") << false << true << both << bothTook << accepted << full;
    QTest::newRow("the disk full once the server took it, flues")
        << true << true << both << bothTook << accepted << full;
    QTest::newRow("the server lost with the text in")
        << false << false << QStringList{u"Novák Jan"_s} << QStringList{u"jan@example.cz"_s}
        << QByteArray("the mail server gave no answer once the reminder had gone out")
        << QByteArray("vorbany-admin: the mail server ");
}

// The second of three mails goes out, and then the run cannot learn that
// the register has it: the run names that customer and stops; the next
// one names her again, sends only to the third, and never to her twice.
void TestAdminRemind::unconfirmedMailNotSentAgain()
{
    QFETCH(bool, flues);
    QFETCH(bool, fillDisk);
    QFETCH(QStringList, firstSent);
    QFETCH(QStringList, firstTook);
    QFETCH(QByteArray, why);
    QFETCH(QByteArray, failure);
    QTemporaryDir top;
    const QString dir = top.filePath(u"disk"_s);
    QVERIFY(QDir().mkdir(dir));
    const QByteArray mountPoint = QFile::encodeName(dir);
    bool mounted = false;
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    if (fillDisk) {
        // A file system of its own, small enough for the server to fill.
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m") != 0)
            QSKIP(qPrintable(u"a full disk is made by mounting a small tmpfs, which this user may not (root may, as "
                             "on CI): "_s
                             + QString::fromLocal8Bit(std::strerror(errno))));
        mounted = true;
    }
    QVERIFY(MakeRegisterWith(dir, u"Vorbany.mdb"_s, {Customers[0], Customers[1], Customers[4]}));
    if (flues) {
        auto engine = std::make_unique<TSqliteEngine>(QDir(dir).filePath(u"Vorbany.mdb"_s), false, 3000);
        TFlueRegister store(*engine);
        for (qint64 customer = 1; customer <= 3; ++customer) {
            TFlue flue = FlueOf(customer, u"Komín"_s, TFuel::Gas);
            store.AddFlue(flue);
        }
    }
    const QString filler = QDir(dir).filePath(u"vypln"_s);
    QStringList options{u"--stop-after-text"_s, u"1"_s};
    if (fillDisk)
        options = QStringList{u"--fill-disk"_s, u"2"_s, filler};
    QStringList args{u"--from"_s, From, u"Vorbany.mdb"_s};
    if (flues)
        args.prepend(u"--flues"_s);
    const auto sentTo = [](const QByteArray &out) {
        QStringList names;
        for (const QString &line : Lines(out)) {
            if (line.startsWith(u"sent\t"_s))
                names << line.section(u'\t', 1, 1);
        }
        return names;
    };
    const QByteArray unconfirmed = "vorbany-admin: unconfirmed: Dvořáková Šárka (ID 2) <sarka@example.cz>: ";
    const QByteArray notAgain = "; it is kept as sent and not sent again\n";

    Outcome outcome;
    {
        SmtpServer server(options);
        QVERIFY(server.Listening());
        outcome = Remind(dir, QStringList{u"--smtp"_s, server.Url()} + args);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(sentTo(outcome.out), firstSent);
        QVERIFY2(outcome.err.startsWith(unconfirmed + why + notAgain + failure), outcome.err);
        QVERIFY2(outcome.err.endsWith("; 1 e-mail reminders not sent\n") && outcome.err.count('\n') == 2, outcome.err);
        QCOMPARE(server.Recipients(), firstTook);
    }
    if (fillDisk)
        QVERIFY(QFile::remove(filler));

    SmtpServer server;
    QVERIFY(server.Listening());
    args = QStringList{u"--smtp"_s, server.Url()} + args;
    outcome = Remind(dir, args);
    QCOMPARE(outcome.err, unconfirmed + "the reminder sent on 2027-03-15 12:00 was never confirmed" + notAgain);
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(sentTo(outcome.out), QStringList{u"Odmítnutý Karel"_s});
    QCOMPARE(server.Recipients(), QStringList{u"refuse-me@example.cz"_s});
    // Recorded as sent, and that it was never confirmed.
    {
        Reader reader(QDir(dir).filePath(u"Vorbany.mdb"_s));
        const QString table = flues ? u"\"Připomínky spalinových cest\""_s : u"\"Připomínky\""_s;
        const QList<QVariantList> rows
            = reader.Rows(u"SELECT DISTINCT \"ID\", \"Jak\" FROM "_s + table + u" ORDER BY 1"_s);
        QCOMPARE(rows, (QList<QVariantList>{{1, u"e-mail"_s}, {2, u"e-mail, nepotvrzeno"_s}, {3, u"e-mail"_s}}));
    }

    // Named once: the next run has nothing to say and nobody to send to.
    outcome = Remind(dir, args);
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray());
    QCOMPARE(server.Received().size(), 1);
}

// "Připomínky" there but not writable (here someone's view of that name):
// refused before the first mail, not after it.
void TestAdminRemind::unwritableLogRefusedBeforeSending()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, {Customers[0]}));
    {
        Reader writer(QDir(dir.path()).filePath(u"Vorbany.mdb"_s), false);
        writer.Rows(u"CREATE VIEW \"Připomínky\" AS SELECT 1 AS \"ID\", '' AS \"Datum kontroly:\", '' AS \"Kdy\", "
                    "'' AS \"Jak\" WHERE 0"_s);
    }
    SmtpServer server;
    QVERIFY(server.Listening());
    const Outcome outcome = Remind(dir.path(), {u"--smtp"_s, server.Url(), u"--from"_s, From, u"Vorbany.mdb"_s});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(IsOneErrorLine(outcome.err) && outcome.err.contains("cannot keep the reminders in Vorbany.mdb"),
             outcome.err);
    QCOMPARE(outcome.out, QByteArray());
    QCOMPARE(server.Received().size(), 0);
}

void TestAdminRemind::dueListOnPaper()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s, Customers));
    {
        Reader writer(QDir(dir.path()).filePath(u"Vorbany.mdb"_s), false);
        writer.Rows(Sql(u"UPDATE Vorbany SET {Email} = 'filip@example.cz' WHERE ID = 3"));
    }
    const Outcome outcome
        = RunAdmin(dir.path(), {u"due"_s, u"Vorbany.mdb"_s, u"--pdf"_s, u"due.pdf"_s}, {{u"VORBANY_TODAY"_s, Today}});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray());
    const QString pdf = QDir(dir.path()).filePath(u"due.pdf"_s);
    QCOMPARE(PdfPages(pdf), 1);
    const QString text = PdfText(pdf);
    QVERIFY2(text.contains(u"15. 3. 2027"_s) && text.contains(u"Strana 1 z 1"_s), qPrintable(text));
    QVERIFY(!text.contains(u"Kučera"_s));                             // not due
    QVERIFY2(text.contains(u"filip@example.cz"_s), qPrintable(text)); // as typed, no "fi" ligature

    // One line per customer, by address: Brno, Vsetín, Zlín 3, Zlín 12.
    QStringList order;
    for (const QString &line : text.split(u'\n')) {
        for (const QString &name : {u"Odmítnutý Karel"_s, u"Černý Petr"_s, u"Dvořáková Šárka"_s, u"Novák Jan"_s}) {
            if (line.contains(name))
                order << line.simplified();
        }
    }
    QCOMPARE(order.size(), 4);
    QVERIFY2(order[0].startsWith(u"Odmítnutý Karel Brno 5"_s) && order[0].endsWith(u"Neuskutečněno"_s),
             qPrintable(order[0]));
    QVERIFY2(order[1].startsWith(u"Černý Petr Vsetín 7 603 000 111"_s) && order[1].endsWith(u"Neuskutečněno"_s),
             qPrintable(order[1]));
    QVERIFY2(order[2].startsWith(u"Dvořáková Šárka Zlín 3"_s) && order[2].endsWith(u"Do 2 měsíců"_s),
             qPrintable(order[2]));
    QVERIFY2(order[3].startsWith(u"Novák Jan Zlín 12 777 123 456 jan@example.cz 03/15/2026"_s)
                 && order[3].endsWith(u"Neuskutečněno"_s),
             qPrintable(order[3]));

    // Never over an existing file.
    const Outcome again
        = RunAdmin(dir.path(), {u"due"_s, u"--pdf"_s, u"due.pdf"_s, u"Vorbany.mdb"_s}, {{u"VORBANY_TODAY"_s, Today}});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(IsOneErrorLine(again.err), again.err);
}

QTEST_GUILESS_MAIN(TestAdminRemind)
#include "tst_admin_remind.moc"

void TestAdminRemind::remindsByFlue()
{
    QTemporaryDir dir;
    // Novák has two flues without a visit, due by his last inspection a year
    // ago, Dvořáková none (the yearly rule),
    // Kučera one checked and cleaned lately: due by the yearly rule, but
    // not by his flue.
    QVERIFY(
        MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s,
                         {
                             {{Name, u"Novák Jan"_s}, {Email, u"jan@example.cz"_s}, {Inspected, u"03/15/2026"_s}},
                             {{Name, u"Dvořáková Šárka"_s},
                              {Address, u"Zlín 3"_s},
                              {Email, u"sarka@example.cz"_s},
                              {Inspected, u"04/20/2026"_s}},
                             {{Name, u"Kučera Tomáš"_s}, {Email, u"tomas@example.cz"_s}, {Inspected, u"01/01/2026"_s}},
                         }));
    qint64 gas = 0;
    {
        auto engine = std::make_unique<TSqliteEngine>(dir.filePath(u"Vorbany.mdb"_s), false, 3000);
        TFlueRegister store(*engine);
        TFlue kitchen = FlueOf(1, u"Komín 1 – kuchyň"_s, TFuel::Gas);
        store.AddFlue(kitchen);
        gas = kitchen.id;
        TFlue living = FlueOf(1, u"Komín 2 – obývák"_s, TFuel::Gas);
        store.AddFlue(living);
        TFlue recent = FlueOf(3, u"Kotelna"_s, TFuel::Gas);
        store.AddFlue(recent);
        StoreVisit(store, 3, QDate(2027, 2, 1), recent.id, TTask::CleaningAndCheck);
    }
    SmtpServer server;
    QVERIFY(server.Listening());
    const QStringList args{u"--flues"_s, u"--smtp"_s, server.Url(), u"--from"_s, From, u"Vorbany.mdb"_s};

    // --dry-run lists who and what, sends and records nothing.
    const QByteArray before = ReadAll(QDir(dir.path()).filePath(u"Vorbany.mdb"_s));
    Outcome outcome = Remind(dir.path(), QStringList{u"--dry-run"_s} + args);
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    const QStringList planned = Lines(outcome.out);
    QCOMPARE(planned.size(), 2);
    QVERIFY2(planned[0].startsWith(u"would send\tNovák Jan\tjan@example.cz\tKomín 1 – kuchyň: kontrola"_s),
             outcome.out);
    QVERIFY2(planned[0].contains(u"; Komín 2 – obývák: kontrola"_s), outcome.out);
    QCOMPARE(planned[1], u"would send\tDvořáková Šárka\tsarka@example.cz"_s);
    QCOMPARE(server.Received().size(), 0);
    QCOMPARE(ReadAll(QDir(dir.path()).filePath(u"Vorbany.mdb"_s)), before);

    outcome = Remind(dir.path(), args);
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(server.Recipients(), (QStringList{u"jan@example.cz"_s, u"sarka@example.cz"_s}));
    // One message naming both flues, in the customer's words.
    const QJsonObject jan = MessageTo(server, u"jan@example.cz"_s);
    const QString body = jan[u"body"_s].toString();
    // No visit on record yet: counted from his last inspection.
    QVERIFY2(body.contains(u"Komín 1 – kuchyň: kontrola do 15.3.2027\n"_s), qPrintable(body));
    QVERIFY2(body.contains(u"Komín 2 – obývák: kontrola do 15.3.2027\n"_s), qPrintable(body));
    // The yearly rule's message for a customer without flues, as before.
    const QString sarka = MessageTo(server, u"sarka@example.cz"_s)[u"body"_s].toString();
    QVERIFY2(sarka.contains(u"byla 20.4.2026; další je třeba provést do 20.4.2027."_s), qPrintable(sarka));
    QCOMPARE(Recorded(dir.path()), (QList<QVariantList>{{2, u"04/20/2026"_s, u"e-mail"_s}}));
    const qsizetype tasks = FluesRecorded(dir.path()).size();
    QVERIFY(tasks >= 2);

    // Again: nothing new, nothing sent.
    outcome = Remind(dir.path(), args);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray());
    QCOMPARE(server.Received().size(), 2);

    // A check done a year ago gives the kitchen flue a new due date: that
    // task is reminded of.
    {
        auto engine = std::make_unique<TSqliteEngine>(dir.filePath(u"Vorbany.mdb"_s), false, 3000);
        TFlueRegister store(*engine);
        StoreVisit(store, 1, QDate(2026, 4, 1), gas, TTask::Check);
    }
    outcome = Remind(dir.path(), args);
    QCOMPARE(outcome.err, QByteArray());
    // The visit's day is now his inspection date and dates only what it
    // did: the kitchen's cleaning and the other flue it left out are due
    // now, which is news too.
    const QStringList sent = Lines(outcome.out);
    QCOMPARE(sent.size(), 1);
    QVERIFY2(sent[0].startsWith(u"sent\tNovák Jan\tjan@example.cz\tKomín 1 – kuchyň: kontrola do 1.4.2027; "
                                "Komín 1 – kuchyň: čištění dosud neproběhlo; "
                                "Komín 2 – obývák: kontrola dosud neproběhla"_s),
             outcome.out);
    QCOMPARE(server.Received().size(), 3);
    QCOMPARE(FluesRecorded(dir.path()).size(), tasks + sent[0].section(u'\t', 3).split(u"; "_s).size());
}

void TestAdminRemind::dueFluesOnPaper()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s,
                             {
                                 {{Name, u"Novák Jan"_s}, {Address, u"Zlín 12"_s}, {Inspected, u"03/15/2026"_s}},
                                 {{Name, u"Dvořáková Šárka"_s}, {Address, u"Zlín 3"_s}, {Inspected, u"04/20/2026"_s}},
                                 {{Name, u"Kučera Tomáš"_s}, {Address, u"Zlín 1"_s}, {Inspected, u"01/01/2026"_s}},
                                 {{Name, u"Černý Petr"_s}, {Address, u"Vsetín 7"_s}},
                             }));
    {
        auto engine = std::make_unique<TSqliteEngine>(dir.filePath(u"Vorbany.mdb"_s), false, 3000);
        TFlueRegister store(*engine);
        TFlue kitchen = FlueOf(1, u"Komín 1"_s, TFuel::Gas);
        store.AddFlue(kitchen);
        TFlue living = FlueOf(1, u"Komín 2"_s, TFuel::Gas);
        store.AddFlue(living);
        StoreVisit(store, 1, QDate(2026, 4, 1), living.id, TTask::CleaningAndCheck);
        TFlue recent = FlueOf(3, u"Kotelna"_s, TFuel::Gas);
        store.AddFlue(recent);
        StoreVisit(store, 3, QDate(2027, 2, 1), recent.id, TTask::CleaningAndCheck);
        TFlue boiler = FlueOf(4, u"Kotel"_s, TFuel::Gas);
        store.AddFlue(boiler);
        StoreVisit(store, 4, QDate(2026, 2, 1), boiler.id, TTask::Check);
    }
    const Outcome outcome = RunAdmin(dir.path(), {u"due"_s, u"--flues"_s, u"Vorbany.mdb"_s, u"--pdf"_s, u"due.pdf"_s},
                                     {{u"VORBANY_TODAY"_s, Today}});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray());
    const QString text = PdfText(QDir(dir.path()).filePath(u"due.pdf"_s)).simplified();
    QVERIFY2(!text.contains(u"Kučera"_s), qPrintable(text)); // his flue is not due
    // By town, then street and number; each customer's tasks and dates.
    const qsizetype cerny = text.indexOf(u"Černý Petr Vsetín 7"_s);
    const qsizetype sarka = text.indexOf(u"Dvořáková Šárka Zlín 3"_s);
    const qsizetype jan = text.indexOf(u"Novák Jan Zlín 12"_s);
    QVERIFY2(cerny >= 0 && cerny < sarka && sarka < jan, qPrintable(text));
    QVERIFY2(text.mid(cerny, sarka - cerny).contains(u"kontrola do 1.2.2027 (termín už uplynul)"_s), qPrintable(text));
    QVERIFY2(text.mid(sarka, jan - sarka).contains(u"kontrola do 20.4.2027"_s), qPrintable(text));
    const QString novak = text.mid(jan);
    QVERIFY2(novak.contains(u"Komín 1: kontrola dosud neproběhla"_s), qPrintable(text));
    QVERIFY2(novak.contains(u"Komín 2: kontrola do 1.4.2027"_s), qPrintable(text));
    QVERIFY2(text.contains(u"Počet zákazníků: 3"_s), qPrintable(text));
}

void TestAdminRemind::flueLettersRecordedWithTheirPdf()
{
    QTemporaryDir dir;
    QVERIFY(MakeRegisterWith(dir.path(), u"Vorbany.mdb"_s,
                             {{{Name, u"Černý Petr"_s}, {Address, u"Vsetín 7"_s}, {Inspected, u"03/15/2026"_s}}}));
    {
        auto engine = std::make_unique<TSqliteEngine>(dir.filePath(u"Vorbany.mdb"_s), false, 3000);
        TFlueRegister store(*engine);
        TFlue boiler = FlueOf(1, u"Kotel"_s, TFuel::Gas);
        store.AddFlue(boiler);
        StoreVisit(store, 1, QDate(2026, 2, 1), boiler.id, TTask::CleaningAndCheck);
    }
    SmtpServer server;
    QVERIFY(server.Listening());
    const QStringList args{u"--flues"_s, u"--smtp"_s, server.Url(), u"--from"_s, From, u"Vorbany.mdb"_s};

    Outcome outcome = Remind(dir.path(), args + QStringList{u"--letters"_s, u"a.pdf"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(Lines(outcome.out).size(), 1);
    QVERIFY2(outcome.out.startsWith("letter\tČerný Petr\tVsetín 7\tKotel: "), outcome.out);
    const QString text = PdfText(QDir(dir.path()).filePath(u"a.pdf"_s));
    QVERIFY2(text.contains(u"Kotel: kontrola do 1.2.2027 (termín už uplynul)"_s), qPrintable(text));
    const QList<QVariantList> recorded = FluesRecorded(dir.path());
    QVERIFY(!recorded.isEmpty());
    for (const QVariantList &row : recorded)
        QCOMPARE(row[2].toString(), u"dopis"_s);
    QCOMPARE(Recorded(dir.path()), QList<QVariantList>());

    // Once written, not again: no second letter file.
    outcome = Remind(dir.path(), args + QStringList{u"--letters"_s, u"b.pdf"_s});
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray());
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath(u"b.pdf"_s)));
    QCOMPARE(server.Received().size(), 0);
}
