// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackupsWindow.h"

#include "AdminTool.h"
#include "Application.h"
#include "AutoBackup.h"
#include "DailyBackup.h"
#include "Errors.h"
#include "FileSystem.h"
#include "RegisterName.h"
#include "SafetyCopies.h"
#include "Table.h"
#include "Unit1.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Lists the copies of one register and lets the user make a new one, restore one or check the
// register. Backing up, restoring and checking are done by the helper program through
// RunAdminTool; this code passes it paths, then reads its exit code and its printed lines.
// Failures are thrown as exceptions and caught by the Guard around each button's handler. Refresh
// rebuilds the list after a copy or a restore, and the path or record id stored in a list item is
// what later clicks act on.
constexpr int PathRole = Qt::UserRole;
// The same number as PathRole, without a clash: paths are stored in the items of Copies, ids in
// those of Problems.
constexpr int IdRole = Qt::UserRole;

// Prefers the tool's own error text and falls back to the exit code when it wrote none.
QString ToolFailure(const QString &what, const TAdminToolResult &result)
{
    return what + (result.errors.isEmpty() ? u"pomocný program skončil s kódem %1"_s.arg(result.exitCode)
                                           : result.errors);
}

} // namespace

// The backup folder is worked out once from the register's name, so a window serves one register
// for its whole life. The table and the reread callback belong to the caller and must outlive the
// window's use of them.
TBackupsWindow::TBackupsWindow(const QString &registerName, TADOTable *table, std::function<void()> reread,
                               QWidget *parent)
    : QDialog(parent)
    , m_register(registerName)
    , m_folder(BackupFolderFor(registerName, Fs::DataHome()))
    , m_table(table)
    , m_reread(std::move(reread))
{
    setupUi(this);
    QPushButton *close = ButtonBox->button(QDialogButtonBox::Close);
    close->setText(u"Zavřít"_s);
    // Enter on a problem line goes to its record; it never closes the window.
    close->setAutoDefault(false);
    close->setDefault(false);
    Copies->setSortingEnabled(false);
    // This is the window's own member, called with a suggested path, not the free function of the
    // same name in AdminTool.h. Holding both dialogs as functions lets another answer take their
    // place.
    AskFileName = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, u"Zálohovat nyní"_s, suggested, u"Registr (*.mdb)"_s);
    };
    AskFolder = [this](const QString &start) {
        return QFileDialog::getExistingDirectory(this, u"Zálohovat na"_s, start);
    };
    connect(ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The handlers report failure by throwing, and an exception must not escape from a slot into
    // Qt's event loop, hence Guard around each of them.
    connect(BackupTo, &QPushButton::clicked, this, [this] { Application->Guard([this] { BackupToClick(); }); });
    connect(BackupNow, &QPushButton::clicked, this, [this] { Application->Guard([this] { BackupNowClick(); }); });
    connect(RestoreButton, &QPushButton::clicked, this, [this] { Application->Guard([this] { RestoreClick(); }); });
    connect(CheckButton, &QPushButton::clicked, this, [this] { Application->Guard([this] { CheckClick(); }); });
    connect(Problems, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { Application->Guard([this, item] { ProblemActivated(item); }); });
    connect(Copies, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { RestoreButton->setEnabled(current != nullptr); });
    Refresh();
}

// Newest first; the rotation's copies by their names, anything else in the
// folder is the user's own.
void TBackupsWindow::Refresh()
{
    const QString base = BackupBaseName(m_register);
    static const QString datePart = u"-[0-9]{4}-[0-9]{2}-[0-9]{2}"_s;
    // The base name is escaped, as it may hold characters special to a regular expression. For a
    // base of Vorbany, Vorbany-2025-03-15.mdb matches without the group and
    // Vorbany-2025-03-15-174500.mdb matches with it; the group alone tells a copy made at the
    // close from one made at the start.
    const QRegularExpression automatic(u"^"_s + QRegularExpression::escape(base) + datePart
                                       + u"(-[0-9]{6})?\\.mdb$"_s);
    // Remembered by path, because clear() deletes the items themselves.
    const QString selected = Copies->currentItem() ? Copies->currentItem()->data(0, PathRole).toString() : QString();
    Copies->clear();
    const QLocale czech(QLocale::Czech);
    // The copies a restore kept of what it replaced lie beside the register
    // (a server's in the current folder): listed with the others.
    QFileInfoList files = QDir(m_folder).entryInfoList({u"*.mdb"_s}, QDir::Files, QDir::Time);
    const QFileInfoList safety = SafetyCopies(m_register);
    QSet<QString> safe;
    for (const QFileInfo &file : safety) {
        // Absolute paths, so that the lookup below works however the two listings spell a folder.
        // A safety copy that also lies in the backup folder is listed only once.
        safe.insert(file.absoluteFilePath());
        if (!files.contains(file))
            files << file;
    }
    // The safety copies were appended at the end, so the joined list has to be sorted again.
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    for (const QFileInfo &file : std::as_const(files)) {
        // The safety copies are tested first, so they are labelled as such even if their name fits
        // the pattern.
        const QRegularExpressionMatch match = automatic.match(file.fileName());
        const QString kind = safe.contains(file.absoluteFilePath()) ? u"bezpečnostní kopie před obnovou"_s
                             : !match.hasMatch()                    ? u"vlastní"_s
                             : match.hasCaptured(1)                 ? u"automatická, při zavření"_s
                                                                    : u"automatická, při spuštění"_s;
        auto *item = new QTreeWidgetItem(Copies, {file.fileName(), kind,
                                                  czech.toString(file.lastModified(), u"d.M.yyyy H:mm"_s),
                                                  czech.formattedDataSize(file.size(), 1,
                                                                          QLocale::DataSizeTraditionalFormat)});
        item->setData(0, PathRole, file.filePath());
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        if (file.filePath() == selected)
            Copies->setCurrentItem(item);
    }
    for (int column = 0; column < Copies->columnCount(); ++column)
        Copies->resizeColumnToContents(column);
    // Reached with no current item when nothing was selected before or the selected file has gone;
    // the newest copy is then chosen.
    if (!Copies->currentItem() && Copies->topLevelItemCount() > 0)
        Copies->setCurrentItem(Copies->topLevelItem(0));
    // Set here as well, since an empty list that had no current item emits no change to disable
    // the button.
    RestoreButton->setEnabled(Copies->currentItem() != nullptr);

    const QString failure = TAutoBackup::LastFailure(m_folder);
    LastFailure->setVisible(!failure.isEmpty());
    LastFailure->setText(u"Poslední automatická záloha se nezdařila: "_s + failure);
}

void TBackupsWindow::BackupNowClick()
{
    // Into the automatic copies' folder by default, so that it is listed.
    if (!Fs::MakePrivateFolders(m_folder))
        throw Exception(u"Nelze vytvořit složku "_s + m_folder);
    const QString suggested = QDir(m_folder).filePath(
        BackupBaseName(m_register) + u"-zaloha-"_s + QDateTime::currentDateTime().toString(u"yyyy-MM-dd-HHmm"_s)
        + u".mdb"_s);
    QString path = AskFileName(suggested);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += u".mdb"_s;
    backupInto(path);
}

// An unset or relative XDG_CONFIG_HOME is ignored in favour of .config in the home folder.
QString TBackupsWindow::SettingsPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + u"/.config"_s;
    return base + u"/vorbany/zalohy.conf"_s;
}

// A folder of the user's choice (a USB disk, a shared folder), offered
// again next time; the copy is named as "Zálohovat nyní…" names it.
void TBackupsWindow::BackupToClick()
{
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    const QString last = settings.value(u"Folder"_s).toString();
    const QString folder = AskFolder(last.isEmpty() ? QDir::homePath() : last);
    if (folder.isEmpty())
        return;
    // Checked before the folder is remembered, so that a mistyped or vanished one is not offered
    // next time.
    if (!QFileInfo(folder).isDir())
        throw Exception(u"Složka "_s + QDir::toNativeSeparators(folder) + u" neexistuje"_s);
    settings.setValue(u"Folder"_s, folder);
    // QSettings writes later by itself; sync() forces the write now, so that status() can tell of
    // a failure. No copy is made in that case.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Exception(u"Nastavení nelze uložit do souboru "_s + SettingsPath());
    backupInto(QDir(folder).filePath(BackupBaseName(m_register) + u"-zaloha-"_s
                                     + QDateTime::currentDateTime().toString(u"yyyy-MM-dd-HHmm"_s) + u".mdb"_s));
}

// The common end of both backup buttons. RunAdminTool keeps the event loop going, so the status
// text is drawn while the tool works.
void TBackupsWindow::backupInto(const QString &path)
{
    StatusLabel->setText(u"Zálohuji…"_s);
    const TAdminToolResult result = RunAdminTool({u"backup"_s, m_register, path});
    if (result.exitCode != 0) {
        StatusLabel->clear();
        throw Exception(ToolFailure(u"Zálohu nelze vytvořit: "_s, result));
    }
    StatusLabel->setText(u"Záloha uložena do souboru %1."_s.arg(QDir::toNativeSeparators(path)));
    // Shows the new copy if it went into the listed folder, and reads the last automatic failure
    // again.
    Refresh();
}

// The tool keeps the register as it was beside it before it puts the copy
// back; the window says where.
void TBackupsWindow::RestoreClick()
{
    const QTreeWidgetItem *item = Copies->currentItem();
    if (!item)
        return;
    const QString copy = item->data(0, PathRole).toString();
    if (!Application->Confirm(u"Obnovit registr %1 ze zálohy %2 pořízené %3?\n\n"
                              u"Všechny záznamy registru, i spalinové cesty a návštěvy, se nahradí záznamy této "
                              u"zálohy; čísla vydaných zpráv se znovu nepřidělí. Registr, jak je teď, "
                              u"se předtím uloží jako bezpečnostní kopie vedle něj."_s
                                  .arg(DisplayName(m_register), item->text(0), item->text(2)),
                              u"Obnovit"_s, u"Zrušit"_s))
        return;
    // A record being edited is stored before anything is replaced; when the
    // register refuses it, nothing is restored.
    m_table->CheckBrowseMode();
    StatusLabel->setText(u"Obnovuji…"_s);
    const TAdminToolResult result = RunAdminTool({u"restore"_s, copy, m_register});
    if (result.exitCode != 0) {
        StatusLabel->clear();
        throw Exception(ToolFailure(u"Registr nebyl obnoven, zůstal, jak byl: "_s, result));
    }
    // These patterns depend on the tool's English wording and must change along with it. The
    // multiline option lets ^ and $ match at each line of the output, and the final full stop
    // stays outside the captured text.
    static const QRegularExpression kept(u"^Kept a copy of .* as it was in (.+)\\.$"_s,
                                         QRegularExpression::MultilineOption);
    static const QRegularExpression since(u"^Reports issued since the backup[^:]*: (.+)\\.$"_s,
                                          QRegularExpression::MultilineOption);
    const QString output = QString::fromUtf8(result.output);
    const QString safety = kept.match(output).captured(1);
    // No match gives an empty string, which below means that there are no such reports to mention.
    const QString reports = since.match(output).captured(1);
    // Runs only after the tool has reported success; a failed restore has already thrown above.
    m_reread();
    // What the check found was the replaced records'.
    Problems->clear();
    QString status = u"Registr obnoven ze zálohy %1. Jeho předchozí stav je uložen v souboru %2."_s.arg(
        item->text(0), QDir::toNativeSeparators(safety));
    // Reports on paper that the register no longer holds: the user must
    // know where they are.
    if (!reports.isEmpty())
        status += u" Zprávy vydané po pořízení zálohy (%1) jsou teď jen v této bezpečnostní kopii."_s.arg(reports);
    StatusLabel->setText(status);
    // Must come after the status text is built: it clears the list and so deletes the item whose
    // name that text uses.
    Refresh();
}

void TBackupsWindow::CheckClick()
{
    Problems->clear();
    StatusLabel->setText(u"Kontroluji…"_s);
    const TAdminToolResult result = RunAdminTool({u"check"_s, m_register});
    // Skipping empty parts drops the one after the final newline, so the last element is the
    // summary.
    QStringList lines = QString::fromUtf8(result.output).split(u'\n', Qt::SkipEmptyParts);
    // 0: sound, 1: problems found; the last line sums up either.
    if ((result.exitCode != 0 && result.exitCode != 1) || lines.isEmpty()) {
        StatusLabel->clear();
        throw Exception(ToolFailure(u"Registr nelze zkontrolovat: "_s, result));
    }
    // Taken off the list, so that what remains is problems alone.
    const QString summary = lines.takeLast();
    static const QRegularExpression recordId(u"^record ID (-?[0-9]+)\\b"_s);
    // A flue's, a visit's or a report's line ends naming its customer.
    static const QRegularExpression customerId(u" \\(customer ID ([0-9]+)\\)$"_s);
    for (const QString &line : std::as_const(lines)) {
        auto *problem = new QListWidgetItem(line, Problems);
        // A line starting "record ID 12" stores 12, and one ending "(customer ID 7)" stores 7. A
        // line with neither stores nothing, which ProblemActivated recognises by the invalid
        // value.
        if (const QRegularExpressionMatch match = recordId.match(line); match.hasMatch())
            problem->setData(IdRole, match.captured(1).toLongLong());
        else if (const QRegularExpressionMatch customer = customerId.match(line); customer.hasMatch())
            problem->setData(IdRole, customer.captured(1).toLongLong());
    }
    // The verdict follows from whether lines came before the summary, not from the exit code.
    StatusLabel->setText(lines.isEmpty() ? u"Registr je v pořádku: "_s + summary
                                         : u"Kontrola našla chyby: "_s + summary);
    // With the first problem current and the list focused, Enter goes straight to its record.
    if (Problems->count() > 0) {
        Problems->setCurrentRow(0);
        Problems->setFocus();
    }
}

// The grid's current record becomes the one the line names; a move like
// any other, so a pending record is settled first.
void TBackupsWindow::ProblemActivated(QListWidgetItem *item)
{
    const QVariant id = item ? item->data(IdRole) : QVariant();
    if (!id.isValid())
        throw Exception(u"Tento nález se netýká jednoho záznamu"_s);
    m_table->CheckBrowseMode();
    // Looked up only after CheckBrowseMode, so that the row number fits the table as it stands
    // once a pending record is settled. A negative row means that the table has no such record.
    const int row = m_table->RowOfId(id.toLongLong());
    if (row < 0)
        throw Exception(u"Záznam s ID %1 v tabulce není"_s.arg(id.toLongLong()));
    m_table->MoveTo(row);
}

// Keeps one window per form: it is created as a child on first use, and findChild returns that
// same window afterwards. Closing it only hides it, so its texts and found problems are still
// there on the next showing.
void TForm1::ShowBackupsWindow()
{
    auto *window = findChild<TBackupsWindow *>();
    if (!window) {
        window = new TBackupsWindow(ADOConnection1->DataSource(), ADOTable1, [this] { RereadRegister(); }, this);
        window->setObjectName(u"BackupsWindow"_s);
    }
    // A window used before may list files that have since been added or removed.
    window->Refresh();
    window->show();
    window->raise();
    window->activateWindow();
    window->Copies->setFocus();
}
