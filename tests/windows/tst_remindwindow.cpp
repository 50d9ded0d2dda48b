// SPDX-License-Identifier: GPL-3.0-or-later
// "Rozeslat připomínky" against a real mail server (the tools' tests'
// aiosmtpd server): what it lists and previews, a whole run and a stopped
// one as the register and the server see them, where the settings and the
// password go, and the window driven by keys. The tool stands on
// 15 March 2027 through VORBANY_TODAY.

#include "AdminTool.h"
#include "FieldNames.h"
#include "FlueStore.h"
#include "RemindWindow.h"
#include "WindowFixture.h"

// The tools' mail server, shared rather than copied.
#define VORBANY_TOOL_TESTS VORBANY_FIXTURES "/../tools"
#include "../tools/SmtpServer.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString From = u"Jan Kominík <kominik@example.cz>"_s;

struct TCustomer
{
    QString name, address, email, inspected;
};

// Dates with a day past 12, so that the tool learns the register's format
// from them alone.
const QList<TCustomer> Customers{
    {u"Novák Jan"_s, u"Zlín 12"_s, u"jan@example.cz"_s, u"14.3.2026"_s},
    {u"Dvořáková Šárka"_s, u"Zlín 3"_s, u"sarka@example.cz"_s, u"20.3.2026"_s},
    {u"Černý Petr"_s, u"Vsetín 7"_s, QString(), u"25.3.2026"_s},
    {u"Malý Ivo"_s, u"Brno 5"_s, u"ivo maly@example.cz"_s, u"13.2.2026"_s},
    {u"Odmítnutý Karel"_s, u"Brno 6"_s, u"refuse-me@example.cz"_s, u"15.2.2026"_s},
    {u"Kučera Tomáš"_s, u"Zlín 1"_s, u"tomas@example.cz"_s, u"20.12.2026"_s},
};

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// "ID how" of each reminder the register records; none before the table is
// made.
QStringList Recorded(const RegisterFixture &reg)
{
    try {
        return reg.column(u"SELECT \"ID\" || ' ' || \"Jak\" FROM \"Připomínky\" ORDER BY 1"_s);
    } catch (const Exception &) {
        return {};
    }
}

// The customers in a register, the main window over it, and the reminders'
// window made as the menu makes it.
struct RemindFixture : WindowFixture
{
    explicit RemindFixture(const QList<TCustomer> &customers = Customers)
    {
        reg.createRegister();
        QList<QStringList> records;
        for (const TCustomer &c : customers)
            records << QStringList{c.name, c.address, c.email, c.inspected};
        reg.addRecords(
            {RegisterField::Name, RegisterField::Address, RegisterField::Email, RegisterField::InspectionDate},
            records);
        start();
    }
    ~RemindFixture()
    {
        if (window)
            window->close();
        delete window;
    }

    TRemindWindow *open()
    {
        delete window;
        window = new TRemindWindow(form->ADOConnection1, form->ADOTable1);
        window->show();
        return window;
    }
    void fill(const QString &server)
    {
        window->ServerEdit->setText(server);
        window->SenderEdit->setText(From);
        window->LettersEdit->setText(reg.dir() + u"/dopisy.pdf"_s);
    }
    bool send()
    {
        QTest::mouseClick(window->SendButton, Qt::LeftButton);
        if (!window->Running())
            return false;
        return QTest::qWaitFor([this] { return !window->Running(); }, 60000);
    }

    // Column `column` of each row of a list.
    static QStringList column(const QTreeWidget *list, int column)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(column);
        return texts;
    }
    // The preview once the customer `name` is chosen in the list.
    QString preview(const QString &name)
    {
        const QList<QTreeWidgetItem *> found = window->DueList->findItems(name, Qt::MatchExactly);
        if (found.size() != 1)
            return u"no single row for "_s + name;
        window->DueList->setCurrentItem(found[0]);
        return window->PreviewText->toPlainText();
    }
    // "name: outcome" of each row, in the order the tool gave them.
    static QStringList rows(const QTreeWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(0) + u": "_s + list->topLevelItem(i)->text(2);
        return texts;
    }
    // "ID how" of each reminder the register records.
    QStringList recorded() const { return Recorded(reg); }

    TRemindWindow *window = nullptr;
};

} // namespace

class TestRemindWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void listsWhoAndHowWithPreview();
    void fullSendListsOutcomes();
    void unreadableDatePassedOver();
    void stopRecordsWhatTheServerAccepted();
    void unconfirmedToldInCzech();
    void passwordOnlyInTheChildsEnvironment();
    void settingsKeptPerUser();
    void pendingEditStoredFirst();
    void inputsNamedAndReachable();
    void drivenByRealKeys();

private:
    QTemporaryDir m_home;
};

void TestRemindWindow::initTestCase()
{
    SetFormatSettings(czechSettings());
    QVERIFY(m_home.isValid());
    // The settings, the letters' default folder and the daily backups land
    // here, never in the user's own.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(u"config"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(u"data"_s)));
    qputenv("VORBANY_TODAY", "2027-03-15");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void TestRemindWindow::init()
{
    QFile::remove(TRemindWindow::SettingsPath());
}

// The dry run's list in the user's words, the message a customer gets as
// they will read it, and nothing sent or recorded.
void TestRemindWindow::listsWhoAndHowWithPreview()
{
    RemindFixture f;
    TRemindWindow *w = f.open();
    w->SenderEdit->setText(From);
    w->Refresh();
    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(Sorted(RemindFixture::rows(w->DueList)),
             Sorted({u"Novák Jan: e-mailem"_s, u"Dvořáková Šárka: e-mailem"_s, u"Černý Petr: dopisem"_s,
                     u"Malý Ivo: chybný e-mail: mezera v adrese"_s, u"Odmítnutý Karel: e-mailem"_s}));
    QVERIFY(RemindFixture::column(w->DueList, 1).contains(u"jan@example.cz"_s));
    QCOMPARE(w->ProgressBar->maximum(), 5);
    QVERIFY(w->SendButton->isEnabled());
    QVERIFY(!w->PreviewText->toPlainText().isEmpty()); // the first customer's, at once

    const QString jan = f.preview(u"Novák Jan"_s);
    QVERIFY2(jan.startsWith(u"Od: "_s + From
                            + u"\nKomu: Novák Jan <jan@example.cz>\n"
                              u"Předmět: Připomínka pravidelné kontroly komína\n\n"_s),
             qPrintable(jan));
    QVERIFY2(jan.contains(u"Vaše poslední kontrola komína byla 14.3.2026"_s), qPrintable(jan));
    const QString letter = f.preview(u"Černý Petr"_s);
    QVERIFY2(letter.contains(u"Komu: Černý Petr, Vsetín 7\n"_s) && letter.contains(u"25.3.2026"_s), qPrintable(letter));
    QCOMPARE(f.preview(u"Malý Ivo"_s), u"Tento zákazník nedostane žádnou zprávu."_s);

    // Without letters, the customer without an e-mail gets nothing; without
    // a sender (and none on record) the preview claims none.
    w->LettersCheck->setChecked(false);
    w->SenderEdit->clear();
    w->Refresh();
    QVERIFY(RemindFixture::rows(w->DueList).contains(u"Černý Petr: nic, nemá e-mail"_s));
    QVERIFY2(f.preview(u"Novák Jan"_s).startsWith(u"Komu: Novák Jan <jan@example.cz>\n"_s),
             qPrintable(f.preview(u"Novák Jan"_s)));
    QCOMPARE(f.recorded(), QStringList());
}

// The whole run: each customer's outcome listed as it comes, the progress
// bar told to the screen reader at each, up to the end; the register
// records exactly what the server took and the letter.
void TestRemindWindow::fullSendListsOutcomes()
{
    SmtpServer server({u"--refuse"_s, u"refuse-me"_s});
    QVERIFY(server.Listening());
    RemindFixture f;
    TRemindWindow *w = f.open();
    f.fill(server.Url());
    w->Refresh();
    QSignalSpy progress(w->ProgressBar, &QProgressBar::valueChanged);
    QVERIFY(f.send());
    QCOMPARE(f.boxTexts(), QStringList());

    const QStringList rows = RemindFixture::rows(w->ResultList);
    QCOMPARE(rows.size(), 5);
    for (const QString &row : {u"Novák Jan: odesláno e-mailem"_s, u"Dvořáková Šárka: odesláno e-mailem"_s,
                               u"Černý Petr: dopis v PDF"_s, u"Malý Ivo: chybný e-mail: mezera v adrese"_s})
        QVERIFY2(rows.contains(row), qPrintable(rows.join(u'\n')));
    const QStringList refused = rows.filter(u"Odmítnutý Karel: server odmítl: 550"_s);
    QVERIFY2(refused.size() == 1 && refused[0].contains(u"User unknown"_s), qPrintable(rows.join(u'\n')));
    QCOMPARE(w->ProgressBar->value(), 5);
    QCOMPARE(w->ProgressBar->maximum(), 5);
    // A step at each customer, as a screen reader reads the bar.
    QCOMPARE(progress, (QList<QList<QVariant>>{{1}, {2}, {3}, {4}, {5}}));
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(w->ProgressBar);
    QCOMPARE(bar->text(QAccessible::Name), u"Průběh rozesílání"_s);
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), 5);
    QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 5);
    QVERIFY2(w->StatusLabel->text().startsWith(u"Hotovo. Odesláno e-mailem 2, dopisů 1, odmítnuto 1"_s),
             qPrintable(w->StatusLabel->text()));

    QCOMPARE(server.Recipients(), (QStringList{u"jan@example.cz"_s, u"sarka@example.cz"_s}));
    QCOMPARE(server.Received()[0][u"from"_s].toString(), From);
    QCOMPARE(f.recorded(), (QStringList{u"1 e-mail"_s, u"2 e-mail"_s, u"3 dopis"_s}));
    QVERIFY(PdfText(f.reg.dir() + u"/dopisy.pdf"_s).contains(u"Černý Petr"_s));
    // The next letters go to a new file: the tool never overwrites one.
    QVERIFY(w->LettersEdit->text() != f.reg.dir() + u"/dopisy.pdf"_s);

    // A second run reminds nobody twice.
    w->Refresh();
    QCOMPARE(Sorted(RemindFixture::rows(w->DueList)),
             Sorted({u"Malý Ivo: chybný e-mail: mezera v adrese"_s, u"Odmítnutý Karel: e-mailem"_s}));
}

// A customer whose inspection date does not read is left out and named;
// the others are reminded and the run is no failure (no error box).
void TestRemindWindow::unreadableDatePassedOver()
{
    SmtpServer server;
    QVERIFY(server.Listening());
    RemindFixture f({Customers[0], {u"Nečitelný Jiří"_s, u"Zlín 9"_s, u"jiri@example.cz"_s, u"loni v zimě"_s}});
    TRemindWindow *w = f.open();
    f.fill(server.Url());
    w->Refresh();
    QVERIFY(f.send());
    QCOMPARE(f.boxTexts(), QStringList());
    const QString status = w->StatusLabel->text();
    QVERIFY2(status.startsWith(u"Hotovo. Odesláno e-mailem 1"_s), qPrintable(status));
    QVERIFY2(status.contains(u"record ID 2: "_s), qPrintable(status));
    QCOMPARE(server.Recipients(), QStringList{u"jan@example.cz"_s});
}

// Zastavit while the server is slow: the message in flight is finished and
// recorded, the rest neither sent nor recorded, and the window says so.
void TestRemindWindow::stopRecordsWhatTheServerAccepted()
{
    QList<TCustomer> customers;
    for (int i = 1; i <= 8; ++i)
        customers << TCustomer{u"Zákazník %1"_s.arg(i), u"Zlín %1"_s.arg(i), u"z%1@example.cz"_s.arg(i),
                               u"20.3.2026"_s};
    SmtpServer server({u"--delay"_s, u"0.4"_s});
    QVERIFY(server.Listening());
    RemindFixture f(customers);
    TRemindWindow *w = f.open();
    f.fill(server.Url());
    w->Refresh();
    QTest::mouseClick(w->SendButton, Qt::LeftButton);
    QVERIFY(w->Running());
    QVERIFY(!w->SendButton->isEnabled() && !w->ServerEdit->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultList->topLevelItemCount() >= 1, 30000);
    QTest::mouseClick(w->StopButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w->Running(), 30000);
    QCOMPARE(f.boxTexts(), QStringList());

    const QStringList rows = RemindFixture::rows(w->ResultList);
    QVERIFY2(rows.size() >= 1 && rows.size() < 8, qPrintable(rows.join(u'\n')));
    QCOMPARE(rows.filter(u": odesláno e-mailem"_s).size(), rows.size());
    QCOMPARE(server.Received().size(), rows.size());
    QStringList expected;
    for (const QString &to : server.Recipients())
        expected << to.section(u'@', 0, 0).mid(1) + u" e-mail"_s; // z3@example.cz: ID 3
    QCOMPARE(f.recorded(), Sorted(expected));
    QCOMPARE(w->ProgressBar->value(), rows.size());
    QVERIFY2(w->StatusLabel->text().startsWith(u"Rozesílání zastaveno."_s), qPrintable(w->StatusLabel->text()));
    QVERIFY(w->SendButton->isEnabled());
}

// The server gone once it has a mail's whole text: the error box names,
// in Czech, the customer whose mail may have gone out, which is not sent
// again; the next run says so once more and is no failure.
void TestRemindWindow::unconfirmedToldInCzech()
{
    RemindFixture f({Customers[0], Customers[1], Customers[4]});
    TRemindWindow *w = f.open();
    {
        SmtpServer gone({u"--stop-after-text"_s, u"1"_s});
        QVERIFY(gone.Listening());
        f.fill(gone.Url());
        w->LettersCheck->setChecked(false);
        w->Refresh();
        QVERIFY(f.send());
        const QStringList boxes = f.boxTexts();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].startsWith(u"Rozesílání připomínek skončilo chybou: "_s), qPrintable(boxes[0]));
        QVERIFY2(boxes[0].contains(u"\nNepotvrzená připomínka – Dvořáková Šárka (ID 2, sarka@example.cz): server po "
                                   "odeslání připomínky neodpověděl. Je zapsána jako odeslaná a znovu se neposílá; "
                                   "ověřte u zákazníka, zda ji dostal."_s),
                 qPrintable(boxes[0]));
        QVERIFY2(!boxes[0].contains(u"unconfirmed"_s), qPrintable(boxes[0]));
        QCOMPARE(RemindFixture::rows(w->ResultList), QStringList{u"Novák Jan: odesláno e-mailem"_s});
        f.boxes.clear();
    }

    SmtpServer server;
    QVERIFY(server.Listening());
    w->ServerEdit->setText(server.Url());
    w->Refresh();
    QCOMPARE(RemindFixture::rows(w->DueList), QStringList{u"Odmítnutý Karel: e-mailem"_s});
    QVERIFY(f.send());
    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(w->StatusLabel->text(),
             u"Hotovo. Odesláno e-mailem 1.\nNepotvrzená připomínka – Dvořáková Šárka (ID 2, sarka@example.cz): "
             "připomínka odeslaná 15.3.2027 v 12:00 nebyla nikdy potvrzena. Je zapsána jako odeslaná a znovu se "
             "neposílá; ověřte u zákazníka, zda ji dostal."_s);
    QCOMPARE(server.Recipients(), QStringList{u"refuse-me@example.cz"_s});
    QCOMPARE(f.recorded(), (QStringList{u"1 e-mail"_s, u"2 e-mail, nepotvrzeno"_s, u"3 e-mail"_s}));
}

// The login's password reaches the tool through its environment only:
// never in its arguments, never in the settings' file, and asked again
// the next time (no secret store runs here).
void TestRemindWindow::passwordOnlyInTheChildsEnvironment()
{
    const QString password = u"Tajné-heslo 42"_s;
    SmtpServer server({u"--login"_s, u"kominik:"_s + password});
    QVERIFY(server.Listening());
    RemindFixture f;
    // The tool behind a script that notes every argument it is given.
    const QString argsLog = f.reg.dir() + u"/arguments.log"_s;
    const QString wrapper = f.reg.dir() + u"/admin-wrapper"_s;
    {
        QFile script(wrapper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(argsLog) + "'\nexec '"
                     + QFile::encodeName(AdminToolPath()) + "' \"$@\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    const QByteArray tool = qgetenv("VORBANY_ADMIN");
    qputenv("VORBANY_ADMIN", QFile::encodeName(wrapper));
    const auto restore = qScopeGuard([&] { qputenv("VORBANY_ADMIN", tool); });

    TRemindWindow *w = f.open();
    QVERIFY(!w->KeychainAvailable());
    QVERIFY(!w->SavePasswordCheck->isVisible());
    f.fill(server.Url());
    w->LettersCheck->setChecked(false);
    w->UserEdit->setText(u"kominik"_s);
    w->Refresh();
    // Without the password nothing starts, and the field says where it goes.
    QVERIFY(!f.send());
    QCOMPARE(f.boxTexts(), QStringList{u"Zadejte heslo k poštovnímu serveru."_s});
    f.boxes.clear();

    w->PasswordEdit->setText(password);
    QVERIFY(f.send());
    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(server.Recipients().size(), 3);
    QVERIFY(server.Received()[0][u"login"_s].toBool());

    QFile log(argsLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString arguments = QString::fromUtf8(log.readAll());
    QVERIFY2(arguments.contains(u"--user\nkominik\n"_s), qPrintable(arguments));
    QVERIFY2(!arguments.contains(u"Tajné"_s), qPrintable(arguments));
    w->close();
    QFile settings(TRemindWindow::SettingsPath());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray kept = settings.readAll();
    QVERIFY2(kept.contains("kominik") && !kept.contains("Tajn") && !kept.contains(password.toUtf8()), kept.constData());

    TRemindWindow *again = f.open();
    QCOMPARE(again->UserEdit->text(), u"kominik"_s);
    QCOMPARE(again->PasswordEdit->text(), QString());
}

// The settings come back in the next window from the user's own file in
// $XDG_CONFIG_HOME; the sender is the sweep's until one is kept.
void TestRemindWindow::settingsKeptPerUser()
{
    RemindFixture f;
    TSweep sweep;
    sweep.name = u"Jan Kominík"_s;
    sweep.email = u"kominik@example.cz"_s;
    TFlueRegister(*f.form->ADOConnection1).SaveSweep(sweep);
    TRemindWindow *w = f.open();
    QCOMPARE(w->SenderEdit->text(), From);
    QCOMPARE(w->ServerEdit->text(), QString());
    QVERIFY(w->LettersCheck->isChecked());

    w->ServerEdit->setText(u"smtps://smtp.example.cz:465"_s);
    w->SenderEdit->setText(u"Kominictví Novák <info@kominik.cz>"_s);
    w->UserEdit->setText(u"info@kominik.cz"_s);
    w->CaFileEdit->setText(u"/etc/ssl/moje-autorita.pem"_s);
    w->LettersForInvalidCheck->setChecked(true);
    QTest::mouseClick(w->CloseButton, Qt::LeftButton);
    QVERIFY(!w->isVisible());
    QCOMPARE(TRemindWindow::SettingsPath(), m_home.filePath(u"config/vorbany/pripominky.conf"_s));
    QVERIFY(QFile::exists(TRemindWindow::SettingsPath()));

    w = f.open();
    QCOMPARE(w->ServerEdit->text(), u"smtps://smtp.example.cz:465"_s);
    QCOMPARE(w->SenderEdit->text(), u"Kominictví Novák <info@kominik.cz>"_s);
    QCOMPARE(w->UserEdit->text(), u"info@kominik.cz"_s);
    QCOMPARE(w->CaFileEdit->text(), u"/etc/ssl/moje-autorita.pem"_s);
    QVERIFY(w->LettersCheck->isChecked());
    QVERIFY(w->LettersForInvalidCheck->isChecked());
}

// From the menu, the record being edited in the grid is stored before the
// tool reads the register, so the list shows it as typed.
void TestRemindWindow::pendingEditStoredFirst()
{
    RemindFixture f;
    f.show();
    f.form->ADOTable1->First();
    f.form->ADOTable1->MoveTo(2); // Černý Petr, without an e-mail
    f.form->ADOTable1->Edit();
    f.form->ADOTable1Email->SetAsString(u"petr@example.cz"_s);
    f.form->RozeslatPripominky1->trigger();
    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(f.form->ADOTable1->State(), dsBrowse);
    auto *w = f.form->findChild<TRemindWindow *>();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(RemindFixture::rows(w->DueList).contains(u"Černý Petr: e-mailem"_s));
    QCOMPARE(f.reg.column(u"SELECT \""_s + RegisterField::Email.toString() + u"\" FROM \"Vorbany\" WHERE \"ID\" = 3"_s),
             QStringList{u"petr@example.cz"_s});
    w->close();
}

// Every input has a name a screen reader says, and Tab reaches each.
void TestRemindWindow::inputsNamedAndReachable()
{
    RemindFixture f;
    TRemindWindow *w = f.open();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QList<QWidget *> inputs;
    for (QWidget *widget : w->findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractButton *>(widget)
            || qobject_cast<QTreeWidget *>(widget) || qobject_cast<QPlainTextEdit *>(widget)
            || qobject_cast<QProgressBar *>(widget))
            inputs << widget;
    }
    QVERIFY(inputs.size() >= 18);
    for (QWidget *input : std::as_const(inputs)) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(input);
        QVERIFY(face);
        QVERIFY2(!face->text(QAccessible::Name).remove(u'&').trimmed().isEmpty(), qPrintable(input->objectName()));
    }

    // Tab from the server goes round every enabled, visible input.
    w->ServerEdit->setFocus();
    QSet<QWidget *> reached;
    for (int i = 0; i < 40; ++i) {
        reached << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget *input : std::as_const(inputs)) {
        if (input->isEnabled() && input->isVisible() && input->focusPolicy() & Qt::TabFocus)
            QVERIFY2(reached.contains(input), qPrintable(input->objectName()));
    }
    // Alt and a label's letter lead to its field.
    QTest::keyClick(w, Qt::Key_E, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), w->SenderEdit);
}

// Once with real keys on a virtual screen: the program, its menu, the
// window's fields by their letters, and Odeslat.
void TestRemindWindow::drivenByRealKeys()
{
    const QString xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty() || xdotool.isEmpty())
        QSKIP("Xvfb or xdotool is not installed (packages xvfb and xdotool, scripts/install-deps --dev)");
    QProcess xvfb;
    xvfb.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x800x24"_s, u"-nolisten"_s, u"tcp"_s});
    QVERIFY(xvfb.waitForStarted());
    const auto stopXvfb = qScopeGuard([&] {
        xvfb.terminate();
        xvfb.waitForFinished(10000);
    });
    QByteArray display;
    QTRY_VERIFY_WITH_TIMEOUT((display += xvfb.readAllStandardOutput()).endsWith('\n'), 10000);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, u':' + QString::fromLatin1(display.trimmed()));
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);

    SmtpServer server;
    QVERIFY(server.Listening());
    RegisterFixture reg;
    reg.createRegister();
    reg.addRecords({RegisterField::Name, RegisterField::Address, RegisterField::Email, RegisterField::InspectionDate},
                   {{u"Novák Jan"_s, u"Zlín 12"_s, u"jan@example.cz"_s, u"14.3.2026"_s},
                    {u"Černý Petr"_s, u"Vsetín 7"_s, QString(), u"25.3.2026"_s}});

    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(reg.dir());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setChildProcessModifier([] { std::signal(SIGTERM, SIG_DFL); });
    program.start(QStringLiteral(VORBANY), QStringList());
    QVERIFY(program.waitForStarted());
    const auto stopProgram = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
    });
    auto xdo = [&](const QStringList &args) {
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(xdotool, args);
        run.waitForFinished(10000);
        return QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0);
    };
    // Without a window manager a window takes the keys once clicked.
    QString main;
    QTRY_VERIFY_WITH_TIMEOUT(!(main = xdo({u"search"_s, u"--name"_s, u"^Vorbany"_s})).isEmpty(), 20000);
    xdo({u"mousemove"_s, u"--window"_s, main, u"5"_s, u"40"_s, u"click"_s, u"1"_s});
    xdo({u"key"_s, u"alt+n"_s});
    xdo({u"key"_s, u"r"_s});
    QString remind;
    QTRY_VERIFY_WITH_TIMEOUT(!(remind = xdo({u"search"_s, u"--name"_s, u"Rozeslat"_s})).isEmpty(), 20000);
    xdo({u"mousemove"_s, u"--window"_s, remind, u"3"_s, u"3"_s, u"click"_s, u"1"_s});
    xdo({u"key"_s, u"alt+s"_s});
    xdo({u"type"_s, u"--delay"_s, u"5"_s, server.Url()});
    xdo({u"key"_s, u"alt+e"_s, u"ctrl+a"_s});
    xdo({u"type"_s, u"--delay"_s, u"5"_s, u"kominik@example.cz"_s});
    xdo({u"key"_s, u"alt+d"_s}); // no letters this time
    xdo({u"key"_s, u"alt+t"_s});
    QTRY_COMPARE_WITH_TIMEOUT(server.Recipients(), QStringList{u"jan@example.cz"_s}, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(Recorded(reg), QStringList{u"1 e-mail"_s}, 10000);
    xdo({u"key"_s, u"Escape"_s});
    QTRY_VERIFY_WITH_TIMEOUT(xdo({u"search"_s, u"--name"_s, u"Rozeslat"_s}).isEmpty(), 10000);
    QFile settings(m_home.filePath(u"config/vorbany/pripominky.conf"_s));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll().contains(server.Url().toUtf8()));
}

QTEST_MAIN(TestRemindWindow)
#include "tst_remindwindow.moc"
