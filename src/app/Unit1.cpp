// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "Application.h"
#include "ComboCompletion.h"
#include "CustomerCard.h"
#include "DateText.h"
#include "DueBand.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "OverviewPaper.h"
#include "PickListModel.h"
#include "Program.h"
#include "RegisterDates.h"
#include "RoundWindow.h"
#include "SearchWindow.h"
#include "SweepDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>

using namespace Qt::StringLiterals;

TForm1 *Form1 = nullptr;

namespace {

// The designed client area below the menu bar; with a Windows frame around
// it the window measures 1009 x 643.
constexpr int ClientWidth = 993;
constexpr int ClientHeight = 585;

// The pick lists get their items in one batch when the start-up walk ends,
// however it ends: a list model takes a million names at once, where adding
// them one by one costs seconds. The edit part stays as the user left it and
// no change handler runs.
class PickListFiller
{
public:
    PickListFiller(QComboBox *combo)
        : m_combo(combo)
    {
    }
    ~PickListFiller() { AppendToPickList(*m_combo, std::move(m_items)); }
    void reserve(qsizetype count) { m_items.Reserve(count); }
    // The field's text as read, copied without decoding where it can be.
    void append(const TField &field)
    {
        if (const auto stored = field.DataSet()->StoredText(field.Index()))
            m_items.Append(*stored);
        else
            m_items.Append(field.AsString());
    }

private:
    QComboBox *m_combo;
    TPackedTexts m_items;
};

const QColor clPurple(128, 0, 128);
const QColor clRed(255, 0, 0);
const QColor clBlue(0, 0, 255);

// The current record's ID, which names the customer however rows come and
// go; none without a value.
std::optional<qint64> CurrentId(const TADOTable &table, const TField &id)
{
    const auto text = table.StoredText(id.Index());
    bool ok = false;
    const qint64 value = text ? QByteArrayView(text->data(), text->size()).toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The row of the record whose ID is `id`, or -1: a walk over the IDs as
// read, without a string made for each.
int RowOfId(const TADOTable &table, const TField &idField, qint64 id)
{
    const QByteArray text = QByteArray::number(id);
    for (int row = 0, rows = table.RowCount(); row < rows; ++row) {
        const auto stored = table.StoredBytes(row, idField.Index());
        if (stored && *stored == QByteArrayView(text))
            return row;
    }
    return -1;
}

template <typename Field> Field *FieldOf(const TADOTable *table, QStringView fieldName)
{
    return static_cast<Field *>(table->FieldByName(fieldName));
}

} // namespace

TForm1::TForm1(const TRegisterName &name, std::function<bool()> serverWait, QWidget *parent)
    : QMainWindow(parent)
{
    Form1 = this;
    setupUi(this);

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    resize(ClientWidth, ClientHeight + MainMenu1->sizeHint().height());
    move(183, 121);

    // The author's data comes from the build settings, not from the layout.
    const QString authorEmail = QString::fromUtf8(VORBANY_AUTHOR_EMAIL);
    Label6->setText(u"Vytvořil: "_s + QString::fromUtf8(VORBANY_AUTHOR_NAME));
    Label10->setText(authorEmail);
    Memo1->setPlainText(QStringList{
        u"Program: Vorbany"_s,
        QString(),
        u"Pokud vám nějakým způsobem program pomohl a jste "_s,
        u"s ním spokojeni, podpořte jej na bankovní účet:"_s,
        QString(),
        QString::fromUtf8(VORBANY_BANK_ACCOUNT),
        QString(),
        u"Případné dotazy, nedostatky, přání pište na email:"_s,
        QString(),
        u" "_s + authorEmail,
    }
                            .join(u'\n'));
    // With Qt's wider inner margin the longest line would wrap before "jste".
    Memo1->document()->setDocumentMargin(2);
    // A label's size follows its text, whatever the font turned out to be.
    for (QLabel *label : centralwidget->findChildren<QLabel *>())
        label->adjustSize();

    for (QComboBox *combo : {ComboBox1, ComboBox2}) {
        combo->setModel(new TPickListModel(combo));
        // The boxes have their designed width; measuring every name to fit
        // them to the longest costs seconds on a large register.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    createComponents(name, std::move(serverWait));
    connectHandlers();

    // The connection and the table each report their own failure to open;
    // the table retries the connection, so a missing file gives two boxes.
    Application->Guard([this] { ADOConnection1->Open(); });
    Application->Guard([this] { ADOTable1->Open(); });
    Application->Guard([this] { FormCreate(); });
    Application->Guard([this] {
        if (ADOConnection1->Engine())
            m_restoreMark = StoredSetting(*ADOConnection1->Engine(), RegisterSettings::Restored);
    });
    // Slowly: a restore is rare, and the window's activation looks too.
    auto *restoreWatch = new QTimer(this);
    restoreWatch->setObjectName(u"RestoreWatch"_s);
    connect(restoreWatch, &QTimer::timeout, this, [this] { Application->Guard([this] { CheckRestoredElsewhere(); }); });
    restoreWatch->start(10000);
}

TForm1::~TForm1()
{
    // Controls going away still report changes (a pick list losing the focus
    // reports its item chosen); no handler may run on a window being torn
    // down.
    for (QObject *child : findChildren<QObject *>())
        child->blockSignals(true);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createComponents(const TRegisterName &name, std::function<bool()> serverWait)
{
    ADOConnection1 = new TADOConnection(this);
    ADOConnection1->setObjectName(u"ADOConnection1"_s);
    ADOTable1 = new TADOTable(this);
    ADOTable1->setObjectName(u"ADOTable1"_s);
    // The register the command line named; by default Vorbany.mdb.
    ADOConnection1->SetRegister(name);
    ADOConnection1->ServerWaitHook = std::move(serverWait);
    ADOConnection1->Mode = cmShareDenyNone;
    ADOTable1->SetConnection(ADOConnection1);
    ADOTable1->TableName = RegisterTableName.toString();
    // Settings of the data components' vocabulary that change nothing here:
    // the register asks for no login, and the table reads every row when it
    // opens, as a static cursor does.
    ADOConnection1->LoginPrompt = false;
    ADOTable1->CursorType = ctStatic;

    ADOTable1ID = FieldOf<TAutoIncField>(ADOTable1, RegisterField::Id);
    ADOTable1Pjmenajmno = FieldOf<TWideStringField>(ADOTable1, RegisterField::Name);
    ADOTable1Adresa = FieldOf<TWideStringField>(ADOTable1, RegisterField::Address);
    ADOTable1Kontakt = FieldOf<TWideStringField>(ADOTable1, RegisterField::Contact);
    ADOTable1Komncelkem = FieldOf<TWideStringField>(ADOTable1, RegisterField::Chimneys);
    ADOTable1Datumkontroly = FieldOf<TWideStringField>(ADOTable1, RegisterField::InspectionDate);
    ADOTable1Poznmka = FieldOf<TWideStringField>(ADOTable1, RegisterField::Note);
    ADOTable1slozprvy = FieldOf<TWideStringField>(ADOTable1, RegisterField::ReportNumber);
    ADOTable1Email = FieldOf<TWideStringField>(ADOTable1, RegisterField::Email);
    ADOTable1Kontrolovanch = FieldOf<TWideStringField>(ADOTable1, RegisterField::Inspected);
    ADOTable1VIP = FieldOf<TWideStringField>(ADOTable1, RegisterField::Vip);
    ADOTable1Vyhovujc = FieldOf<TWideStringField>(ADOTable1, RegisterField::Suitable);
    ADOTable1Datumvystaven = FieldOf<TWideStringField>(ADOTable1, RegisterField::IssueDate);

    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(u"DataSource1"_s);
    DataSource1->SetDataSet(ADOTable1);

    DBGrid1->SetDataSource(DataSource1);
    connect(DBGrid1, &TDBGrid::errorOccurred, this,
            [](const QString &message) { Application->ShowException(message); });
    DBGrid1->SetConfirm([](const QString &question) { return Application->Confirm(question); });
    DBGrid1->SetColumns({
        {RegisterField::Name, 135},
        {RegisterField::Address, 190},
        {RegisterField::Contact, 65},
        {RegisterField::Email, 130},
        {RegisterField::InspectionDate, 72},
        {RegisterField::IssueDate, 77},
        {RegisterField::ReportNumber, 50},
        {RegisterField::Chimneys, 30},
        {RegisterField::Inspected, 30},
        {RegisterField::Suitable, 30},
        {RegisterField::Note, 100},
        {RegisterField::Vip, 25},
    });
}

void TForm1::connectHandlers()
{
    connect(Button1, &QPushButton::clicked, this, [this] { Application->Guard([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Application->Guard([this] { Button2Click(); }); });
    connect(new TComboCompletion(ComboBox1), &TComboCompletion::changed, this,
            [this] { Application->Guard([this] { ComboBox1Change(); }); });
    connect(new TComboCompletion(ComboBox2), &TComboCompletion::changed, this,
            [this] { Application->Guard([this] { ComboBox2Change(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Application->Guard([this] { Button3Click(); }); });
    connect(Sponzoi1, &QAction::triggered, this, [this] { Application->Guard([this] { Sponzoi1Click(); }); });
    // Beside the designed controls, which stay as they are.
    connect(Hledat1, &QAction::triggered, this, [this] { Application->Guard([this] { ShowSearchWindow(); }); });
    connect(KartaZakaznika1, &QAction::triggered, this, [this] { Application->Guard([this] { ShowCustomerCard(); }); });
    connect(UdajeKominika1, &QAction::triggered, this, [this] { Application->Guard([this] { ShowSweepDialog(); }); });
    connect(PlanDne1, &QAction::triggered, this, [this] { Application->Guard([this] { ShowRoundWindow(); }); });
    connect(NacistZakazniky1, &QAction::triggered, this, [this] { Application->Guard([this] { ShowImportWindow(); }); });
    connect(UlozitZakazniky1, &QAction::triggered, this,
            [this] { Application->Guard([this] { SaveCustomersToSpreadsheet(); }); });
    connect(RozeslatPripominky1, &QAction::triggered, this,
            [this] { Application->Guard([this] { ShowRemindWindow(); }); });
    connect(Zalohy1, &QAction::triggered, this, [this] { Application->Guard([this] { ShowBackupsWindow(); }); });
    // A plain-text box has no click signal; its viewport gets the mouse.
    Memo1->viewport()->installEventFilter(this);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *goTo = new QShortcut(QKeyCombination(Qt::ControlModifier, key), RichEdit1);
        goTo->setContext(Qt::WidgetShortcut);
        connect(goTo, &QShortcut::activated, this, [this] { Application->Guard([this] { GoToOverviewCustomer(); }); });
    }
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        Application->Guard([this, at] {
            const std::unique_ptr<QMenu> menu(CreateOverviewMenu());
            menu->exec(RichEdit1->viewport()->mapToGlobal(at));
        });
    });
}

bool TForm1::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        Application->Guard([this] { CheckRestoredElsewhere(); });
    return QMainWindow::event(event);
}

void TForm1::CheckRestoredElsewhere()
{
    if (!ADOTable1->Active() || !ADOConnection1->Engine())
        return;
    const std::optional<QString> mark = StoredSetting(*ADOConnection1->Engine(), RegisterSettings::Restored);
    if (mark == m_restoreMark)
        return;
    if (ADOTable1->State() != dsBrowse) {
        // A record the restore took away cannot be stored; the box says so
        // once, not at every look, and the grid is read anew once the user
        // has given the record up.
        if (m_restoreTried == mark)
            return;
        m_restoreTried = mark;
    }
    RereadRegister();
}

void TForm1::RereadRegister()
{
    ADOTable1->CheckBrowseMode();
    const std::optional<qint64> id = ADOTable1->Active() ? CurrentId(*ADOTable1, *ADOTable1ID) : std::nullopt;
    if (ADOConnection1->Engine())
        m_restoreMark = StoredSetting(*ADOConnection1->Engine(), RegisterSettings::Restored);
    ADOTable1->Close();
    ADOTable1->Open();
    for (QComboBox *combo : {ComboBox1, ComboBox2}) {
        // The combo box deletes the model it owned.
        const QSignalBlocker blocker(combo);
        combo->setModel(new TPickListModel(combo));
    }
    FormCreate();
    if (const int row = id ? ADOTable1->RowOfId(*id) : -1; row >= 0)
        ADOTable1->MoveTo(row);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Application->Guard([this] { Memo1Click(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Typing left pending in the grid is stored as a move to another row
    // would store it; if the register refuses it, the box says why and the
    // window stays open for the user to correct it or press Esc.
    if (ADOTable1->Active() && !Application->Guard([this] { ADOTable1->CheckBrowseMode(); })) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::FormCreate()
{
    Datum->setText(u"Dnešní datum je: "_s + DateToStr(Date(), ADOTable1->DateSettings()));
    Datum->adjustSize();
    ShowDateFormatNote();
    PickListFiller names(ComboBox1);
    PickListFiller addresses(ComboBox2);
    ADOTable1->First();
    names.reserve(ADOTable1->RecordCount());
    addresses.reserve(ADOTable1->RecordCount());
    while (!ADOTable1->Eof()) {
        names.append(*ADOTable1Pjmenajmno);
        addresses.append(*ADOTable1Adresa);
        ADOTable1->Next();
    }
    ADOTable1->First();
}

// Said once, at the start, below the designed controls, which keep their
// room: the window grows by the status bar.
void TForm1::ShowDateFormatNote()
{
    const QString pattern = ADOTable1->DateFormat().pattern;
    const QString session = FormatSettings().ShortDateFormat;
    if (!ADOTable1->Active() || SameDateForm(pattern, session) || findChild<QLabel *>(u"DateFormatNote"_s))
        return;
    auto *note = new QLabel(u"Data v tomto registru se píší ve tvaru %1, systém je píše jako %2: program je čte i "
                            "zapisuje tak, jak je má registr."_s.arg(DateExample(pattern), DateExample(session)));
    note->setObjectName(u"DateFormatNote"_s);
    statusBar()->addWidget(note, 1);
    resize(width(), height() + statusBar()->sizeHint().height());
}

// The entry window stays beside the main window, which remains usable.
void TForm1::Button1Click()
{
    if (!m_entryWindow)
        return;
    m_entryWindow->show();
    m_entryWindow->raise();
    m_entryWindow->activateWindow();
}

// A linear walk from the first record: the first exact match (same
// characters, same case, no trimming) stays current; without one, the last
// record does. No value matches nothing, not even the empty text.
void TForm1::Search(const TField *field, const QString &text)
{
    ADOTable1->First();
    ADOTable1->SeekValue(field->Index(), text);
}

void TForm1::Button2Click()
{
    Search(ADOTable1Kontakt, Edit1->text());
}

void TForm1::ComboBox1Change()
{
    Search(ADOTable1Pjmenajmno, ComboBox1->currentText());
}

void TForm1::ComboBox2Change()
{
    Search(ADOTable1Adresa, ComboBox2->currentText());
}

// Each name a line of its own, so that a screen reader, a triple click and
// Ctrl+Shift+Down take one name. Whatever was listed stays in the box when
// the walk stops at a failure.
void TForm1::Button3Click()
{
    RichEdit1->clear();
    WalkDue(*ADOTable1, Date(), [this](TDueBand band) {
        // The overview knows no customer without an inspection: a missing
        // date stops it as any date that does not read.
        if (band == TDueBand::NeverInspected)
            static_cast<void>(ADOTable1Datumkontroly->AsDateTime());
        const QColor &colour = band == TDueBand::Overdue ? clPurple : band == TDueBand::WithinMonth ? clRed : clBlue;
        // The name as read, without a string made for it; the line
        // keeps the record's ID for going to the customer from it.
        const std::optional<qint64> id = CurrentId(*ADOTable1, *ADOTable1ID);
        if (const auto stored = ADOTable1->StoredText(ADOTable1Pjmenajmno->Index()))
            RichEdit1->append(*stored, colour, id);
        else
            RichEdit1->append(ADOTable1Pjmenajmno->AsString(), colour, id);
    });
    ADOTable1->First();
}

void TForm1::ShowSearchWindow()
{
    if (!m_searchWindow) {
        m_searchWindow = new TSearchWindow(DataSource1, this);
        connect(m_searchWindow, &TSearchWindow::chosen, this,
                [this](int row) { Application->Guard([this, row] { SearchWindowChose(row); }); });
        connect(m_searchWindow, &TSearchWindow::cardRequested, this, [this](int row) {
            Application->Guard([this, row] {
                ADOTable1->MoveTo(row);
                ShowCustomerCard();
            });
        });
    }
    m_searchWindow->show();
    m_searchWindow->raise();
    m_searchWindow->activateWindow();
    m_searchWindow->Edit1->setFocus();
    m_searchWindow->Edit1->selectAll();
}

// A move like any other: a pending record is settled first, and when the
// register refuses it the record stays current and the box says why.
void TForm1::SearchWindowChose(int row)
{
    ADOTable1->MoveTo(row);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    DBGrid1->setFocus();
}

// By the record's ID kept with the line: two customers of one name stay
// apart, and a record added or deleted since the overview does not shift
// which one it is. A line edited or typed since has no ID, and no guess is
// made from its text.
void TForm1::GoToOverviewCustomer()
{
    const std::optional<qint64> id = RichEdit1->lineKey(RichEdit1->cursorLine());
    if (!id)
        throw Exception(u"Tento řádek přehledu byl upraven nebo dopsán a zákazníka z něj nelze určit. "
                        u"Vypište přehled znovu"_s);
    // Settled first, as every move settles it: storing may add a row.
    ADOTable1->CheckBrowseMode();
    const int row = RowOfId(*ADOTable1, *ADOTable1ID, *id);
    if (row < 0)
        throw Exception(u"Zákazník z tohoto řádku přehledu už v registru není"_s);
    ADOTable1->MoveTo(row);
    DBGrid1->setFocus();
}

// The card of the grid's current customer, in place of any card open.
// A record being edited is stored first, so that the card shows it as kept.
void TForm1::ShowCustomerCard()
{
    ADOTable1->CheckBrowseMode();
    if (ADOTable1->RecNo() == 0)
        return;
    if (m_card)
        m_card->close();
    m_card = new TCustomerCard(ADOTable1, this);
    m_card->show();
    m_card->raise();
    m_card->activateWindow();
}

// One window, read anew each time it is shown: bookings made elsewhere
// (the card, vorbany-admin) show up.
void TForm1::ShowRoundWindow()
{
    auto *window = qobject_cast<TRoundWindow *>(m_roundWindow.data());
    if (!window) {
        window = new TRoundWindow(ADOConnection1, this);
        m_roundWindow = window;
    } else {
        window->ShowDay(window->DayPicker->date());
    }
    window->show();
    window->raise();
    window->activateWindow();
    window->DayPicker->setFocus();
}

void TForm1::ShowSweepDialog()
{
    TSweepDialog dialog(ADOConnection1, this);
    dialog.exec();
}

void TForm1::Sponzoi1Click()
{
    Memo1->setVisible(true);
}

void TForm1::Memo1Click()
{
    Memo1->setVisible(false);
}

QMenu *TForm1::CreateOverviewMenu()
{
    QMenu *menu = RichEdit1->createStandardContextMenu();
    menu->addSeparator();
    QAction *goTo = menu->addAction(u"Přejít na zákazníka\tCtrl+Enter"_s);
    goTo->setObjectName(u"OverviewGoTo"_s);
    goTo->setEnabled(RichEdit1->lineKey(RichEdit1->cursorLine()).has_value());
    connect(goTo, &QAction::triggered, this, [this] { Application->Guard([this] { GoToOverviewCustomer(); }); });
    menu->addSeparator();
    QAction *print = menu->addAction(u"Tisk…"_s);
    QAction *save = menu->addAction(u"Uložit jako PDF…"_s);
    print->setObjectName(u"OverviewPrint"_s);
    save->setObjectName(u"OverviewSavePdf"_s);
    // Whom the list is for is asked first, then where it goes.
    connect(print, &QAction::triggered, this, [this] {
        Application->Guard([this] {
            if (const std::optional<TDueListChoice> choice = AskDueListChoice(*ADOTable1, this))
                PrintDueList(*choice);
        });
    });
    connect(save, &QAction::triggered, this, [this] {
        Application->Guard([this] {
            const std::optional<TDueListChoice> choice = AskDueListChoice(*ADOTable1, this);
            if (!choice)
                return;
            QString path = QFileDialog::getSaveFileName(this, u"Uložit jako PDF"_s, u"Kontroly.pdf"_s,
                                                        u"Dokument PDF (*.pdf)"_s);
            if (path.isEmpty())
                return;
            if (!path.endsWith(u".pdf"_s, Qt::CaseInsensitive))
                path += u".pdf"_s;
            SaveDueListPdf(path, *choice);
        });
    });
    return menu;
}

void TForm1::PrintDueList(const TDueListChoice &choice)
{
    ::PrintDueList(*ADOTable1, choice, this);
}

void TForm1::SaveDueListPdf(const QString &path, const TDueListChoice &choice)
{
    ::SaveDueListPdf(*ADOTable1, choice, path, this);
}
