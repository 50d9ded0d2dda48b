// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "ui_ImportWindow.h"

// "Načíst zákazníky z tabulky": what adding a spreadsheet's (or an Access
// database's) customers to the open register would do, shown before it is
// done, and the button that does it. Both steps are vorbany-admin's
// `import --append`, run as a child process: the window and a script add
// alike, and the register takes all the customers in one transaction or
// none.
class TImportWindow : public QDialog, public Ui::TImportWindow
{
    Q_OBJECT

public:
    // `registerName` as the tool takes it: the connection's data source.
    TImportWindow(const QString &registerName, const QString &source, QWidget *parent = nullptr);

    // Asks the tool what the append would do and shows it; a source the
    // tool refuses is shown with the reason, and nothing can be added.
    void Load();
    // "Přidat do registru". Throws Exception with the reason when the
    // register took nothing.
    void Append();

    static constexpr int PreviewRows = 20;

    qint64 Count() const { return m_count; }
    // "řádek 9: 15.13.2026", as listed.
    QStringList UnreadableDates() const;
    bool Appended() const { return m_appended; }

signals:
    // The register holds `count` more customers.
    void appended(qint64 count);

private:
    void updateButtons();

    QString m_register;
    QString m_source;
    qint64 m_count = 0;
    bool m_loaded = false;
    bool m_appended = false;
};

// "Uložit zákazníky do tabulky…": the register's customers written for a
// spreadsheet (export --excel) into `path`. A file already there, which the
// user agreed to replace, gives way only to a whole new one. Returns how
// many customers were written; throws Exception with the reason.
qint64 SaveCustomersForSpreadsheet(const QString &registerName, const QString &path);
