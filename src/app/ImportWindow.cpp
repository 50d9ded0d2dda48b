// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImportWindow.h"

#include "AdminTool.h"
#include "Application.h"
#include "Errors.h"
#include "PickListModel.h"
#include "Unit1.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableWidgetItem>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using CsvLine = QList<std::optional<QString>>;

// The preview's CSV as the tool writes it (commas, quotes doubled, CR LF);
// an empty unquoted field is no value.
QList<CsvLine> ParseCsv(const QByteArray &utf8)
{
    // One pass, character by character. The line a,"", gives three fields: the text a, an empty
    // text and no value.
    const QString text = QString::fromUtf8(utf8);
    QList<CsvLine> lines;
    CsvLine line;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    const auto endField = [&] {
        // wasQuoted outlives the closing quote, so that "" can still be told from nothing at all
        // here; it is reset for the next field.
        line << (field.isEmpty() && !wasQuoted ? std::nullopt : std::optional<QString>(field));
        field.clear();
        wasQuoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, commas and line breaks are plain text. A doubled quote adds one quote
            // and skips its twin: "a""b" reads as a"b. A single quote ends the quoted part.
            if (c != u'"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else
                quoted = false;
        } else if (c == u'"') {
            quoted = wasQuoted = true;
        } else if (c == u',') {
            endField();
        } else if (c == u'\n') {
            // The last field has no comma after it, so the line break must close it before the
            // line is stored.
            endField();
            lines << line;
            line.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    // A last line without a line break is still stored, even when it ends in a comma or holds just
    // "". After a final line break all three tests are false, and no extra line appears.
    if (!field.isEmpty() || wasQuoted || !line.isEmpty()) {
        endField();
        lines << line;
    }
    return lines;
}

// "1 zákazník", "3 zákazníci", "12 zákazníků".
QString Customers(qint64 count)
{
    if (count == 1)
        return u"1 zákazník"_s;
    // Czech has one form for 2 to 4 and another for 0 and from 5 up, so 22 takes the latter too.
    if (count >= 2 && count <= 4)
        return u"%1 zákazníci"_s.arg(count);
    return u"%1 zákazníků"_s.arg(count);
}

// The tool's lines without its name before each: the reason, as it gave it.
QString Reason(const QString &errors)
{
    QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : lines) {
        // The prefix is 15 characters long, its trailing space included; the two must change
        // together.
        if (line.startsWith(u"vorbany-admin: "_s))
            line.remove(0, 15);
    }
    return lines.isEmpty() ? u"(bez udání důvodu)"_s : lines.join(u'\n');
}

} // namespace

TImportWindow::TImportWindow(const QString &registerName, const QString &source, QWidget *parent)
    : QDialog(parent)
    , m_register(registerName)
    , m_source(source)
{
    setupUi(this);
    setObjectName(u"ImportWindow"_s);
    FileEdit->setText(QDir::toNativeSeparators(source));
    PreviewTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The date widgets stay hidden until Load() finds dates the register cannot read.
    DatesLabel->hide();
    DatesList->hide();
    KeepDatesBox->hide();
    connect(KeepDatesBox, &QCheckBox::toggled, this, [this] { updateButtons(); });
    // Append() throws when the register took nothing; Guard keeps that exception from running on
    // into Qt's signal delivery.
    connect(AppendButton, &QPushButton::clicked, this, [this] { Application->Guard([this] { Append(); }); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    updateButtons();
}

QStringList TImportWindow::UnreadableDates() const
{
    QStringList dates;
    for (int i = 0; i < DatesList->count(); ++i)
        dates << DatesList->item(i)->text();
    return dates;
}

void TImportWindow::Load()
{
    // The same import command as in Append(), but with --preview, so what is shown comes from the
    // tool that will do the work.
    const TAdminToolResult result = RunAdminTool(
        {u"import"_s, u"--append"_s, u"--preview"_s, QString::number(PreviewRows), m_source, m_register});
    // m_loaded stays false on this path, which keeps the append button disabled.
    if (result.exitCode != 0) {
        SummaryLabel->setText(u"Zákazníky z tohoto souboru nelze do registru přidat. Opravte soubor a načtěte jej "
                              "znovu.\n\nDůvod: "_s
                              + Reason(result.errors));
        PreviewLabel->hide();
        PreviewTable->hide();
        updateButtons();
        return;
    }

    QStringList fields;
    QString dateForm;
    QList<CsvLine> rows;
    // The first field of a line tells its kind; other kinds are passed over. The table is filled
    // after the loop, so the order of the kinds does not matter. value() gives no value for a
    // field that is not there.
    for (const CsvLine &line : ParseCsv(result.output)) {
        const QString kind = line.value(0).value_or(QString());
        if (kind == u"customers"_s) {
            m_count = line.value(1).value_or(QString()).toLongLong();
        } else if (kind == u"dates"_s) {
            dateForm = line.value(1).value_or(QString());
        } else if (kind == u"fields"_s) {
            for (qsizetype i = 1; i < line.size(); ++i)
                fields << line[i].value_or(QString());
        } else if (kind == u"row"_s) {
            // Without the kind in front, a row's values line up with the field names.
            rows << line.mid(1);
        } else if (kind == u"date"_s && line.size() >= 4) {
            // The size test above covers the indexes up to 3. The line date,line,9,15.13.2026 is
            // listed as "řádek 9: 15.13.2026".
            const QString unit = line[1] == u"line"_s ? u"řádek"_s : u"záznam"_s;
            DatesList->addItem(u"%1 %2: %3"_s.arg(unit, line[2].value_or(QString()), line[3].value_or(QString())));
        }
    }
    m_loaded = true;

    PreviewTable->setColumnCount(int(fields.size()));
    PreviewTable->setHorizontalHeaderLabels(fields);
    PreviewTable->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        // Bounded by both sizes: a short row leaves its last cells empty, and values beyond the
        // named fields are not shown.
        for (int column = 0; column < fields.size() && column < rows[row].size(); ++column) {
            // One line per cell; a note's line breaks show as the tooltip.
            const QString text = rows[row][column].value_or(QString());
            // replace() and remove() change the string in place, so they work on a copy; the
            // tooltip needs the text with its line breaks.
            auto *item = new QTableWidgetItem(QString(text).replace(u'\n', u' ').remove(u'\r'));
            if (text.contains(u'\n'))
                item->setToolTip(text);
            PreviewTable->setItem(row, column, item);
        }
    }
    PreviewTable->resizeColumnsToContents();

    QString summary;
    if (m_count == 0) {
        summary = u"V souboru nejsou žádní zákazníci."_s;
    } else {
        // The verb follows the number as the noun does: "přibudou 3 zákazníci", but "přibude 5
        // zákazníků".
        const QString verb = m_count >= 2 && m_count <= 4 ? u"přibudou"_s : u"přibude"_s;
        summary
            = u"Do registru %1 %2 s novými čísly za posledním zákazníkem v registru."_s.arg(verb, Customers(m_count));
        if (m_count > PreviewRows)
            summary += u" Náhled ukazuje prvních %1."_s.arg(PreviewRows);
    }
    summary += u" Sloupce souboru se přiřazují k polím registru podle svých názvů; pole, která soubor nemá, "
               "zůstanou prázdná."_s;
    SummaryLabel->setText(summary);

    const bool unreadable = DatesList->count() > 0;
    DatesLabel->setVisible(unreadable);
    DatesList->setVisible(unreadable);
    KeepDatesBox->setVisible(unreadable);
    if (unreadable) {
        DatesLabel->setText(
            u"&Data kontroly, která v tomto registru nejsou datem (registr je píše jako %1). "
            "Opravte je v souboru a načtěte jej znovu, nebo je přidejte tak, jak jsou:"_s.arg(dateForm));
    }
    updateButtons();
}

void TImportWindow::updateButtons()
{
    // Unreadable dates need the user's consent through the box. m_appended blocks a second run,
    // which would add the same customers again.
    AppendButton->setEnabled(m_loaded && !m_appended && m_count > 0
                             && (DatesList->count() == 0 || KeepDatesBox->isChecked()));
    KeepDatesBox->setEnabled(!m_appended);
}

void TImportWindow::Append()
{
    // Append() is public and can be called without the button, so the button's state is checked
    // here as the one statement of the rule.
    if (!AppendButton->isEnabled())
        return;
    QStringList args{u"import"_s, u"--append"_s};
    if (DatesList->count() > 0 && KeepDatesBox->isChecked())
        args << u"--keep-dates"_s;
    args << m_source << m_register;
    const TAdminToolResult result = RunAdminTool(args);
    // The reason stays in the window as well as going out with the exception. m_appended is still
    // false, so the user may try again.
    if (result.exitCode != 0) {
        const QString reason = Reason(result.errors);
        ResultLabel->setText(u"Nic nebylo přidáno, registr zůstal, jak byl. Důvod: "_s + reason);
        throw Exception(u"Zákazníci ze souboru nebyli přidáni, registr zůstal, jak byl.\n\nDůvod: "_s + reason);
    }
    static const QRegularExpression added(u"^Added (\\d+) "_s);
    const QRegularExpressionMatch match = added.match(QString::fromUtf8(result.output));
    // The tool's own count is preferred, "Added 12 " giving 12; the preview's count stands in when
    // the output has no such line.
    const qint64 count = match.hasMatch() ? match.captured(1).toLongLong() : m_count;
    m_appended = true;
    ResultLabel->setText(u"Hotovo: do registru bylo přidáno zákazníků: %1."_s.arg(count));
    updateButtons();
    CloseButton->setFocus();
    // Comes last, once the window shows the finished state, because the connected slot reads the
    // register again within this call.
    emit appended(count);
}

namespace {

// The grid reads the register again, on the record the user had, so that
// the new customers show at once; their names and addresses join the pick
// lists.
void ReadAgain(TForm1 &form)
{
    TADOTable &table = *form.ADOTable1;
    // The record is remembered by its ID, since its row number may not hold after the table is
    // reopened.
    const std::optional<QString> id = table.RecNo() > 0 ? table.CurrentValue(form.ADOTable1ID->Index()) : std::nullopt;
    // Rows count from zero, so this is also the row of the first new record: with 100 rows before
    // and 112 after, rows 100 to 111 are new.
    const int before = table.RowCount();
    table.Close();
    table.Open();
    // With no current record, or one no longer found, the grid goes to the first record.
    const int row = id ? table.RowOfId(id->toLongLong()) : -1;
    if (row >= 0)
        table.MoveTo(row);
    else
        table.First();

    // The register keeps records in ID order, and the new ones have the
    // largest IDs.
    for (const auto &[combo, field] : {std::pair{form.ComboBox1, form.ADOTable1Pjmenajmno->Index()},
                                       std::pair{form.ComboBox2, form.ADOTable1Adresa->Index()}}) {
        // Just the new rows are gathered, so the pick lists need not be built again from the whole
        // register.
        TPackedTexts items;
        for (int r = before; r < table.RowCount(); ++r)
            items.Append(QStringView(table.RowValue(r, field).value_or(QString())));
        AppendToPickList(*combo, std::move(items));
    }
}

} // namespace

void TForm1::ShowImportWindow()
{
    // Settled first: the tool adds to the register as another program would.
    if (ADOTable1->Active())
        ADOTable1->CheckBrowseMode();
    // Checked before the file dialog, so that the user does not choose a file in vain.
    if (!ADOTable1->Active() || !ADOTable1->CanModify())
        throw Exception(u"Do tohoto registru nelze nic přidat: lze jej jen číst."_s);
    const QString source = AskFileName(
        {this, u"Vyberte tabulku se zákazníky"_s, QString(),
         u"Tabulky a databáze (*.csv *.CSV *.mdb *.MDB *.accdb *.ACCDB);;Tabulky CSV (*.csv *.CSV);;"
         "Databáze Access (*.mdb *.MDB *.accdb *.ACCDB);;Všechny soubory (*)"_s});
    if (source.isEmpty())
        return;
    // The pointer owns the window until it is opened, so an exception from Load() destroys it.
    auto window = std::make_unique<TImportWindow>(ADOConnection1->DataSource(), source, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window.get(), &TImportWindow::appended, this, [this] { Application->Guard([this] { ReadAgain(*this); }); });
    window->Load();
    // open() returns at once, so ownership is released here and WA_DeleteOnClose destroys the
    // window when it closes.
    window.release()->open();
}
