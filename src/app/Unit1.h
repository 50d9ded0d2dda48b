// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Connection.h"
#include "DBGrid.h"
#include "Fields.h"
#include "OverviewPaper.h"
#include "Table.h"

#include <QMainWindow>
#include <QPointer>

#include <optional>

class QMenu;
class TCustomerCard;
class TSearchWindow;

#include "ui_Unit1.h"

// The main window: the register in the grid, the lookups, the overview of
// due inspections and the donation notice. Controls are reachable by their
// names, e.g. Form1->Button3, through the generated layout class. The
// register it opens is `name`.
class TForm1 : public QMainWindow, public Ui::TForm1
{
    Q_OBJECT

public:
    // `serverWait` runs while a call waits for a register server's answer
    // (TADOConnection::ServerWaitHook).
    explicit TForm1(const TRegisterName &name = {}, std::function<bool()> serverWait = {},
                    QWidget *parent = nullptr);
    ~TForm1() override;

    // The window Button1 brings up to enter a new record.
    void SetEntryWindow(QWidget *entryWindow) { m_entryWindow = entryWindow; }

    TADOConnection *ADOConnection1;
    TADOTable *ADOTable1;
    TDataSource *DataSource1;

    TAutoIncField *ADOTable1ID;
    TWideStringField *ADOTable1Pjmenajmno;
    TWideStringField *ADOTable1Adresa;
    TWideStringField *ADOTable1Kontakt;
    TWideStringField *ADOTable1Komncelkem;
    TWideStringField *ADOTable1Datumkontroly;
    TWideStringField *ADOTable1Poznmka;
    TWideStringField *ADOTable1slozprvy;
    TWideStringField *ADOTable1Email;
    TWideStringField *ADOTable1Kontrolovanch;
    TWideStringField *ADOTable1VIP;
    TWideStringField *ADOTable1Vyhovujc;
    TWideStringField *ADOTable1Datumvystaven;

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void ComboBox1Change();
    void ComboBox2Change();
    void Button3Click();
    void Sponzoi1Click();
    void Memo1Click();
    // Ctrl+F: the search window, and a customer chosen in it.
    void ShowSearchWindow();
    void SearchWindowChose(int row);
    // Ctrl+K: the current customer's card; the sweep's own details.
    void ShowCustomerCard();
    void ShowSweepDialog();
    // Ctrl+D: the day's booked visits.
    void ShowRoundWindow();
    // The "Nástroje" menu; each in a file of its own beside its window.
    void ShowImportWindow();
    void SaveCustomersToSpreadsheet();
    void ShowRemindWindow();
    void ShowBackupsWindow();

    // Reads the register anew into the grid and the pick lists, keeping the
    // current customer where it still is; a pending record is stored first.
    void RereadRegister();
    // Rereads the register when a restore has put other records into it
    // since it was read (vorbany-admin restore, run from anywhere).
    void CheckRestoredElsewhere();

    // The overview box's context menu: its own entries, then printing the
    // due list and saving it as a PDF. The caller owns the menu.
    QMenu *CreateOverviewMenu();
    // Makes the grid's current record the customer the overview listed on
    // the caret's line ("Přejít na zákazníka", Ctrl+Enter).
    void GoToOverviewCustomer();
    // The due list of `choice` (today's, every town, by default).
    void PrintDueList(const TDueListChoice &choice = {});
    // Writes the due list to `path` whole, or leaves what was there (a
    // failure, or the user cancelling in the progress dialog).
    void SaveDueListPdf(const QString &path, const TDueListChoice &choice = {});

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // A note in a status bar when the register's dates are written otherwise
    // than the session's locale writes them.
    void ShowDateFormatNote();
    void Search(const TField *field, const QString &text);
    void createComponents(const TRegisterName &name, std::function<bool()> serverWait);
    void connectHandlers();

    TSearchWindow *m_searchWindow = nullptr;
    QPointer<QWidget> m_entryWindow;
    QPointer<TCustomerCard> m_card;
    QPointer<QWidget> m_roundWindow;
    // The restore the grid shows, as the register marks restores.
    std::optional<QString> m_restoreMark;
    // A restore whose reading a refused pending record held up: tried once.
    std::optional<QString> m_restoreTried;
};

extern TForm1 *Form1;
