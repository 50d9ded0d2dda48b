// SPDX-License-Identifier: GPL-3.0-or-later
#include "RemindWindow.h"

#include "AdminTool.h"
#include "Application.h"
#include "Connection.h"
#include "Errors.h"
#include "FlueStore.h"
#include "ReminderWords.h"
#include "Table.h"
#include "Unit1.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A new file's name for the letters, beside the user's documents.
QString NewLettersPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The location may come back empty, or name a folder nobody has made yet; the home folder then
    // takes its place.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    const QString stem = QDir(dir).filePath(u"dopisy-"_s + QDate::currentDate().toString(Qt::ISODate));
    QString path = stem + u".pdf"_s;
    // Counting starts at 2: with dopisy-2024-05-01.pdf present the name is
    // dopisy-2024-05-01-2.pdf, then -3 and so on. The name is a proposal; nothing is created here,
    // so Send() checks it again.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + u"-"_s + QString::number(n) + u".pdf"_s;
    return path;
}

} // namespace

// Opens the reminder window or brings the open one forward. A record being edited is stored first,
// and if the register refuses it the exception leaves before any window is made.
void TForm1::ShowRemindWindow()
{
    ADOTable1->CheckBrowseMode();
    // An open window is found among this form's children. Closing deletes it, so the next call
    // builds a new one, which reads the settings afresh.
    auto *window = findChild<TRemindWindow *>();
    if (!window) {
        window = new TRemindWindow(ADOConnection1, ADOTable1, this);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
    // While letters and mails are going out the list has to stay as it is, so a running window is
    // just raised.
    if (!window->Running())
        window->Refresh();
}

// The function given to m_password reads the two fields when called, so the key follows what they
// hold at that moment. The fields exist from setupUi() on; the function must not be called before
// it.
TRemindWindow::TRemindWindow(TADOConnection *connection, TADOTable *table, QWidget *parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_table(table)
    , m_password([this] { return TReminderPassword::Key(UserEdit->text(), ServerEdit->text()); })
{
    setupUi(this);
    SavePasswordCheck->setVisible(m_password.Available());
    // The range is 0 to 1 because Qt draws a bar with both ends at 0 as a busy indicator.
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    StopButton->setEnabled(false);
    SendButton->setEnabled(false);
    for (QTreeWidget *list : {DueList, ResultList})
        list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // Wraps a handler so that what it throws ends in Application->Guard and does not travel
    // through Qt's signal delivery. The handlers below can therefore report a failure by throwing.
    const auto guarded = [this](void (TRemindWindow::*handler)()) {
        return [this, handler] { Application->Guard([this, handler] { (this->*handler)(); }); };
    };
    connect(RefreshButton, &QPushButton::clicked, this, guarded(&TRemindWindow::Refresh));
    connect(SendButton, &QPushButton::clicked, this, guarded(&TRemindWindow::Send));
    connect(StopButton, &QPushButton::clicked, this, guarded(&TRemindWindow::Stop));
    connect(CloseButton, &QPushButton::clicked, this, &TRemindWindow::reject);
    connect(CaFileButton, &QPushButton::clicked, this, guarded(&TRemindWindow::chooseCaFile));
    connect(LettersButton, &QPushButton::clicked, this, guarded(&TRemindWindow::chooseLettersFile));
    connect(DueList, &QTreeWidget::currentItemChanged, this, guarded(&TRemindWindow::showPreview));
    for (QLineEdit *field : {UserEdit, ServerEdit})
        connect(field, &QLineEdit::editingFinished, this,
                [this] { Application->Guard([this] { m_password.Read(); }); });
    // The password itself is not put in the field; the placeholder says that one is stored, and
    // Send() uses it when the field is left empty.
    connect(&m_password, &TReminderPassword::Known, this,
            [this](bool known) { PasswordEdit->setPlaceholderText(known ? u"uloženo v klíčence"_s : QString()); });
    connect(LettersCheck, &QCheckBox::toggled, this, [this](bool on) {
        LettersForInvalidCheck->setEnabled(on);
        LettersEdit->setEnabled(on);
        LettersButton->setEnabled(on);
    });

    // The settings come before the password: its key is made of the user and server they fill in.
    Application->Guard([this] { loadSettings(); });
    LettersEdit->setText(NewLettersPath());
    Application->Guard([this] { m_password.Read(); });
}

TRemindWindow::~TRemindWindow()
{
    // A window closed in a way that skips reject() still lets the message in
    // flight finish and be recorded.
    if (Running()) {
        // Disconnecting comes first, or the process ending during the wait would call finished()
        // on a window being destroyed. The wait has no time limit, since a message in flight may
        // take as long as the server does.
        m_process->disconnect(this);
        m_process->terminate();
        m_process->waitForFinished(-1);
    }
}

QString TRemindWindow::SettingsPath()
{
    // The XDG rules have a relative path ignored, so a value such as "conf" gives ~/.config just
    // as an unset variable does.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + u"/.config"_s;
    return base + u"/vorbany/pripominky.conf"_s;
}

void TRemindWindow::loadSettings()
{
    const QSettings settings(SettingsPath(), QSettings::IniFormat);
    ServerEdit->setText(settings.value(u"Server"_s).toString());
    UserEdit->setText(settings.value(u"User"_s).toString());
    CaFileEdit->setText(settings.value(u"CaFile"_s).toString());
    LettersCheck->setChecked(settings.value(u"Letters"_s, true).toBool());
    LettersForInvalidCheck->setChecked(settings.value(u"LettersForInvalid"_s, false).toBool());
    // Set by hand as well, because toggled is emitted on a change alone: a box already in the
    // loaded state would leave these fields as the form made them.
    LettersForInvalidCheck->setEnabled(LettersCheck->isChecked());
    LettersEdit->setEnabled(LettersCheck->isChecked());
    LettersButton->setEnabled(LettersCheck->isChecked());
    QString sender = settings.value(u"Sender"_s).toString();
    // With no sender saved, the sweep's own entry in the register supplies one, as "name
    // <address>" or the bare address. Without an address the field stays empty and Send() asks for
    // it.
    if (sender.isEmpty() && m_connection->Engine()) {
        const TSweep sweep = TFlueRegister(*m_connection).Sweep();
        if (!sweep.email.isEmpty())
            sender = sweep.name.isEmpty() ? sweep.email : sweep.name + u" <"_s + sweep.email + u'>';
    }
    SenderEdit->setText(sender);
}

// Never the password: that is the secret store's or nobody's.
void TRemindWindow::saveSettings() const
{
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    settings.setValue(u"Server"_s, ServerEdit->text().trimmed());
    settings.setValue(u"Sender"_s, SenderEdit->text().trimmed());
    settings.setValue(u"User"_s, UserEdit->text().trimmed());
    settings.setValue(u"CaFile"_s, CaFileEdit->text().trimmed());
    settings.setValue(u"Letters"_s, LettersCheck->isChecked());
    settings.setValue(u"LettersForInvalid"_s, LettersForInvalidCheck->isChecked());
    // Writes the file now, so that status() can tell whether it worked; left to the destructor, a
    // failure would go unreported. Send() stops on this exception, while reject() shows it and
    // closes all the same.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Exception(u"Nastavení nelze uložit do souboru "_s + SettingsPath());
}

// The letter options for the helper program, shared by the dry run and the real one. Called with
// an empty path they serve as a record of the two check boxes alone, which is how m_listedWith is
// compared.
QStringList TRemindWindow::letterOptions(const QString &path) const
{
    if (!LettersCheck->isChecked())
        return {};
    QStringList options{u"--letters"_s, path};
    if (LettersForInvalidCheck->isChecked())
        options << u"--letters-for-invalid"_s;
    return options;
}

void TRemindWindow::Refresh()
{
    if (Running())
        return;
    // The helper opens the register by its name, so an edit still pending in the grid would be
    // missing from its list.
    m_table->CheckBrowseMode();
    // The dry run writes the letters too; this preview of them nobody reads.
    QTemporaryDir preview;
    if (!preview.isValid())
        throw Exception(u"Nelze vytvořit dočasnou složku: "_s + preview.errorString());
    QStringList args{u"remind"_s, u"--dry-run"_s, u"--show-messages"_s};
    if (const QString sender = SenderEdit->text().trimmed(); !sender.isEmpty())
        args << u"--from"_s << sender;
    const QStringList letters = letterOptions(preview.filePath(u"nahled.pdf"_s));
    args << letters << m_connection->DataSource();

    // Everything of the old list goes before the helper runs. If it then fails, the window shows
    // no customers and Send stays disabled, rather than offering a list that no longer holds.
    DueList->clear();
    PreviewText->clear();
    m_due.clear();
    m_listed = false;
    SendButton->setEnabled(false);
    StatusLabel->setText(u"Zjišťuji, komu připomenout…"_s);
    const TAdminToolResult result = RunAdminTool(args);
    const QString errors = ReminderWords::ToolErrors(result.errors);
    // 1 with a list: an invalid address, or a date that did not read.
    if (result.exitCode != 0 && (result.exitCode != 1 || result.output.isEmpty())) {
        StatusLabel->clear();
        throw Exception(u"Seznam zákazníků k připomenutí nelze sestavit: "_s
                        + (errors.isEmpty() ? u"pomocný program skončil chybou"_s : errors));
    }
    // A line without a leading tab starts a customer, its fields parted by tabs; the lines after
    // it that begin with a tab are that customer's message, kept without the tab. A message line
    // before the first customer is dropped.
    for (const QString &line : QString::fromUtf8(result.output).split(u'\n')) {
        if (line.startsWith(u'\t')) {
            if (!m_due.isEmpty())
                m_due.last().message += line.mid(1) + u'\n';
        } else if (!line.isEmpty()) {
            const QStringList fields = line.split(u'\t');
            m_due.append({fields.value(0), fields.value(1), fields.value(2), fields.value(3), {}});
        }
    }
    int mails = 0, letterCount = 0;
    for (qsizetype i = 0; i < m_due.size(); ++i) {
        const TLine &due = m_due[i];
        auto *item = new QTreeWidgetItem(DueList, {due.name, due.where, ReminderWords::HowWords(due.status, due.why)});
        // The index into m_due ties the row to its message for showPreview(), so m_due must keep
        // its order while the rows exist.
        item->setData(0, Qt::UserRole, int(i));
        // The comparison adds 1 or 0. A customer with another status is listed but not counted:
        // four rows may read as two mails and one letter.
        mails += due.status == u"would send"_s;
        letterCount += due.status == u"would write"_s;
    }
    m_listedWith = letterOptions({});
    m_listed = true;
    ProgressBar->setRange(0, std::max<int>(1, int(m_due.size())));
    ProgressBar->setValue(0);
    SendButton->setEnabled(!m_due.isEmpty());
    QString status = m_due.isEmpty() ? u"Nikomu není třeba připomínat kontrolu."_s
                                     : u"Připomenout: e-mailem %1, dopisem %2."_s.arg(mails).arg(letterCount);
    if (result.exitCode != 0 && !errors.isEmpty())
        status += u"\nNěkteré záznamy nelze přečíst: "_s + errors;
    StatusLabel->setText(status);
    // Making the first row current also fills the preview, through currentItemChanged.
    if (DueList->topLevelItemCount() > 0)
        DueList->setCurrentItem(DueList->topLevelItem(0));
}

void TRemindWindow::showPreview()
{
    const QTreeWidgetItem *item = DueList->currentItem();
    const int at = item ? item->data(0, Qt::UserRole).toInt() : -1;
    if (at < 0 || at >= m_due.size() || m_due[at].message.isEmpty()) {
        PreviewText->setPlainText(item ? u"Tento zákazník nedostane žádnou zprávu."_s : QString());
        return;
    }
    PreviewText->setPlainText(ReminderWords::CzechHeaders(m_due[at].message));
}

// Checks the fields, saves the settings, renews an outdated list and starts the helper, then
// returns while it works. The outcomes arrive later through readOutput() and finished().
void TRemindWindow::Send()
{
    if (Running())
        return;
    m_table->CheckBrowseMode();
    const QString server = ServerEdit->text().trimmed();
    const QString sender = SenderEdit->text().trimmed();
    const QString user = UserEdit->text().trimmed();
    const QString caFile = CaFileEdit->text().trimmed();
    // Throwing leaves Send() at the first field that is wrong, with the focus already there when
    // the message is closed.
    const auto missing = [](QWidget *field, const QString &message) {
        field->setFocus();
        throw Exception(message);
    };
    if (server.isEmpty())
        missing(ServerEdit, u"Zadejte poštovní server, např. smtps://smtp.example.cz"_s);
    if (sender.isEmpty())
        missing(SenderEdit, u"Zadejte odesílatele, např. Jan Kominík <kominik@example.cz>"_s);
    // A relative name is resolved once, so that the check below, the helper's option and the
    // closing message all mean the same file.
    const QString letters = QFileInfo(LettersEdit->text().trimmed()).absoluteFilePath();
    if (LettersCheck->isChecked()) {
        if (LettersEdit->text().trimmed().isEmpty())
            missing(LettersEdit, u"Zadejte soubor PDF, do kterého se dopisy uloží"_s);
        if (QFileInfo::exists(letters))
            missing(LettersEdit, u"Soubor "_s + letters + u" už existuje. Zvolte pro dopisy jiný název"_s);
    }
    QProcessEnvironment extra;
    QString typed;
    if (!user.isEmpty()) {
        typed = PasswordEdit->text();
        const QString secret = typed.isEmpty() ? m_password.Stored() : typed;
        if (secret.isEmpty())
            missing(PasswordEdit, u"Zadejte heslo k poštovnímu serveru"_s);
        // Only in the child's environment: a command line every user can read.
        extra.insert(u"VORBANY_SMTP_PASSWORD"_s, secret);
    }
    saveSettings();
    // A finished run clears m_listed, so sending again lists afresh first. Changed letter boxes do
    // so too, as they change who gets what; another file name does not. A failing Refresh() throws
    // and nothing is sent.
    if (!m_listed || m_listedWith != letterOptions({}))
        Refresh();
    if (m_due.isEmpty())
        return;
    if (!typed.isEmpty() && m_password.Available() && SavePasswordCheck->isChecked())
        m_password.Store(typed);

    // No customers are passed on: the helper picks them from the register itself, so its outcomes
    // can differ from the list shown.
    QStringList args{u"remind"_s, u"--smtp"_s, server, u"--from"_s, sender};
    if (!user.isEmpty())
        args << u"--user"_s << user;
    if (!caFile.isEmpty())
        args << u"--cacert"_s << caFile;
    args << letterOptions(letters) << m_connection->DataSource();

    // This deletes the process of the previous run. It cannot be done in finished(), which runs
    // inside that object's own signal.
    m_process = std::make_unique<QProcess>();
    PrepareAdminTool(*m_process, args, extra);
    // Zastavit relies on SIGTERM, which whoever started the program may
    // have had ignored (nohup).
    m_process->setChildProcessModifier([] { std::signal(SIGTERM, SIG_DFL); });
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this,
            [this] { Application->Guard([this] { readOutput(); }); });
    connect(m_process.get(), &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        Application->Guard([this, exitCode, status] { finished(exitCode, status); });
    });
    // A process that fails to start emits no finished, so the window is released here. Other
    // errors, such as a crash, are followed by finished and reported there.
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        Application->Guard([this] {
            setRunning(false);
            StatusLabel->clear();
            throw Exception(
                u"Pomocný program %1 nelze spustit: %2"_s.arg(m_process->program(), m_process->errorString()));
        });
    });
    ResultList->clear();
    m_counts.clear();
    m_pending.clear();
    m_stopping = false;
    m_lettersPath = LettersCheck->isChecked() ? letters : QString();
    ProgressBar->setRange(0, std::max<int>(1, int(m_due.size())));
    ProgressBar->setValue(0);
    StatusLabel->setText(u"Rozesílám připomínky…"_s);
    // Comes before start(), which may itself report a failure; the other way round, the window
    // would stay locked with nothing running.
    setRunning(true);
    m_process->start();
}

void TRemindWindow::readOutput()
{
    // Output comes in pieces cut anywhere: from "a\nb" the line "a" is handled and "b" waits for
    // its end. Decoding whole lines also keeps a UTF-8 character split between two pieces intact.
    m_pending += m_process->readAllStandardOutput();
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        addOutcome(line);
    }
}

void TRemindWindow::addOutcome(const QString &line)
{
    if (line.isEmpty())
        return;
    const QStringList fields = line.split(u'\t');
    const QString status = fields.value(0);
    auto *item = new QTreeWidgetItem(
        ResultList, {fields.value(1), fields.value(2), ReminderWords::OutcomeWords(status, fields.value(3))});
    ResultList->scrollToItem(item);
    ++m_counts[status];
    // The register may have changed since the list was made.
    const int done = ProgressBar->value() + 1;
    // With three customers listed, a fourth outcome raises the maximum to 4 first, because
    // QProgressBar ignores a value beyond its range.
    if (done > ProgressBar->maximum())
        ProgressBar->setMaximum(done);
    ProgressBar->setValue(done);
}

void TRemindWindow::finished(int exitCode, QProcess::ExitStatus status)
{
    // Takes in what is still unread, then a last line lacking its newline, so that the counts are
    // complete before they are summed up.
    readOutput();
    addOutcome(QString::fromUtf8(std::exchange(m_pending, {})));
    const QString said = QString::fromUtf8(m_process->readAllStandardError());
    const QString errors = ReminderWords::ToolErrors(said);
    const QString unconfirmed = ReminderWords::Unconfirmed(said);
    const bool stopped = m_stopping;
    // Runs while m_listed is still true, which leaves Send enabled for a list with customers.
    // Clearing the flag first would disable the button until the next Refresh().
    setRunning(false);
    // What was sent is recorded: the list is not the register's any more.
    m_listed = false;
    QString text;
    bool failed = false;
    if (stopped) {
        text = u"Rozesílání zastaveno. "_s + ReminderWords::Summary(m_counts)
            + u" Co server přijal, je zaznamenáno; ostatním se připomínka pošle příště."_s;
    } else if (status == QProcess::NormalExit
               && (exitCode == 0 || (exitCode == 1 && ReminderWords::OnlyRecordsPassedOver(errors)))) {
        // Exit status 1 also counts as done when the errors concern just records passed over. The
        // bar is filled because there may be fewer outcomes than listed customers.
        ProgressBar->setValue(ProgressBar->maximum());
        text = u"Hotovo. "_s + ReminderWords::Summary(m_counts);
        if (!errors.isEmpty())
            text += u"\nVynecháni zákazníci, jejichž datum kontroly nelze přečíst: "_s + errors;
    } else {
        text = u"Rozesílání skončilo chybou. "_s + ReminderWords::Summary(m_counts);
        failed = true;
    }
    if (!unconfirmed.isEmpty())
        text += u'\n' + unconfirmed;
    // The file may be missing when no letter was needed. Once it exists a fresh name is proposed,
    // since Send() refuses one already taken.
    if (!m_lettersPath.isEmpty() && QFileInfo::exists(m_lettersPath)) {
        text += u"\nDopisy jsou uloženy v souboru "_s + m_lettersPath + u"."_s;
        LettersEdit->setText(NewLettersPath());
    }
    StatusLabel->setText(text);
    // Queued, so that the window and its process are not closed inside the process's own signal,
    // and placed before the throw below, which would skip it.
    if (m_closeWhenDone)
        QMetaObject::invokeMethod(this, &TRemindWindow::reject, Qt::QueuedConnection);
    if (failed)
        throw Exception(u"Rozesílání připomínek skončilo chybou: "_s
                        + (errors.isEmpty() ? u"pomocný program byl ukončen"_s : errors)
                        + (unconfirmed.isEmpty() ? QString() : u'\n' + unconfirmed));
}

void TRemindWindow::Stop()
{
    if (!Running())
        return;
    // Tells finished() to report a stop and not a failure, whatever the exit status. The run is
    // over when finished() comes, not here.
    m_stopping = true;
    StopButton->setEnabled(false);
    StatusLabel->setText(u"Zastavuji… rozpracovaná zpráva se dokončí a zaznamená."_s);
    m_process->terminate();
}

void TRemindWindow::reject()
{
    // Closing during a run asks it to stop and leaves the window open; finished() then calls this
    // again. Escape and the title bar's close button come through here as well, as QDialog
    // arranges.
    if (Running()) {
        m_closeWhenDone = true;
        Application->Guard([this] { Stop(); });
        return;
    }
    Application->Guard([this] { saveSettings(); });
    QDialog::reject();
}

void TRemindWindow::setRunning(bool running)
{
    for (QWidget *input : std::initializer_list<QWidget *>{ServerBox, RefreshButton, SendButton})
        input->setEnabled(!running);
    // Refines what the loop has just set: without a list, or with an empty one, there is nothing
    // to send.
    SendButton->setEnabled(!running && m_listed && !m_due.isEmpty());
    StopButton->setEnabled(running);
    if (running)
        StopButton->setFocus();
    else if (!m_closeWhenDone)
        ResultList->setFocus();
}

void TRemindWindow::chooseCaFile()
{
    const QString path = QFileDialog::getOpenFileName(this, u"Certifikát certifikační autority"_s, CaFileEdit->text(),
                                                      u"Certifikáty PEM (*.pem *.crt);;Všechny soubory (*)"_s);
    if (!path.isEmpty())
        CaFileEdit->setText(path);
}

void TRemindWindow::chooseLettersFile()
{
    QString path
        = QFileDialog::getSaveFileName(this, u"Dopisy uložit do PDF"_s, LettersEdit->text(), u"Dokument PDF (*.pdf)"_s);
    if (path.isEmpty())
        return;
    // The dialog asked about the name as typed: "dopisy" becomes "dopisy.pdf", which may exist.
    // Send() looks at the final name.
    if (!path.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        path += u".pdf"_s;
    LettersEdit->setText(path);
}
