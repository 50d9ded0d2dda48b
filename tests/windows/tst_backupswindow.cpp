// SPDX-License-Identifier: GPL-3.0-or-later
// "Nástroje" → "Zálohy…": the copies listed, a copy made now, one put back
// over a register the window has open, the check's problems leading to
// their records, and a restore made from outside noticed.

#include "AutoBackup.h"
#include "BackupsWindow.h"
#include "DailyBackup.h"
#include "FieldNames.h"
#include "FileSystem.h"
#include "FlueStore.h"
#include "SqliteEngine.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList namesIn(const QString &path)
{
    TSqliteEngine engine(path, true, 3000);
    const auto select = engine.Prepare(u"SELECT \"Příjmení a jméno:\" FROM Vorbany ORDER BY ID"_s);
    QStringList names;
    while (select->Step())
        names << select->Value(0).value_or(QString());
    return names;
}

// The grid's names in its order.
QStringList gridNames(TForm1 &form)
{
    QStringList names;
    TADOTable &table = *form.ADOTable1;
    for (int row = 0; row < table.RowCount(); ++row)
        names << table.RowValue(row, form.ADOTable1Pjmenajmno->Index()).value_or(QString());
    return names;
}

int runAdmin(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral(VORBANY_ADMIN_PATH), args);
    if (!tool.waitForFinished(60000))
        return -1;
    return tool.exitCode();
}

struct BackupsFixture : WindowFixture
{
    QTemporaryDir data;
    QByteArray oldData = qgetenv("XDG_DATA_HOME");
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QStringList questions;
    QList<QStringList> buttons;

    BackupsFixture()
    {
        // The copies go into a data folder of the test's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        // The folder chosen last is kept among the user's settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(data.filePath(u"config"_s)));
        app.SetConfirmAnswer([this](const TApplication::Box &box) {
            questions << box.text;
            buttons << box.buttons;
            return true;
        });
        reg.createRegister();
        reg.addNames({u"A"_s, u"B"_s, u"C"_s});
    }
    ~BackupsFixture()
    {
        oldData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldData);
        oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    TBackupsWindow *open()
    {
        form->ShowBackupsWindow();
        auto *window = form->findChild<TBackupsWindow *>();
        if (window)
            window->AskFileName = [](const QString &suggested) { return suggested; };
        return window;
    }
    QStringList listed(TBackupsWindow *w) const
    {
        QStringList rows;
        for (int i = 0; i < w->Copies->topLevelItemCount(); ++i)
            rows << w->Copies->topLevelItem(i)->text(0) + u": "_s + w->Copies->topLevelItem(i)->text(1);
        rows.sort();
        return rows;
    }
};

} // namespace

class TestBackupsWindow : public QObject
{
    Q_OBJECT

private slots:
    void inputsNamedAndReachable();
    void listsCopiesAndTheLastFailure();
    void backupToAChosenFolder();
    void restoreOverAPendingEdit();
    void restoreRefusedLeavesTheRegister();
    void restoreNamesTheReportsIssuedSince();
    void checkLeadsToTheRecord_data();
    void checkLeadsToTheRecord();
    void restoreFromOutsideNoticed_data();
    void restoreFromOutsideNoticed();
};

// Every control has a name a screen reader says, and Tab reaches each.
void TestBackupsWindow::inputsNamedAndReachable()
{
    BackupsFixture f;
    f.start();
    f.show();
    TBackupsWindow *w = f.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"Zálohy"_s);
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTRY_COMPARE(QApplication::focusWidget(), w->Copies);
    const QList<QWidget *> inputs{w->Copies,      w->BackupNow,   w->BackupTo,
                                  w->RestoreButton, w->CheckButton, w->Problems};
    for (QWidget *input : inputs) {
        const auto *button = qobject_cast<QAbstractButton *>(input);
        const QString name = button ? button->text() : input->accessibleName();
        QVERIFY2(!name.isEmpty(), qPrintable(input->objectName()));
    }
    QCOMPARE(w->CopiesLabel->buddy(), w->Copies);
    QCOMPARE(w->ProblemsLabel->buddy(), w->Problems);
    // A copy to restore from, so that every button takes the focus.
    w->BackupNow->click();
    QVERIFY(w->RestoreButton->isEnabled());
    w->Copies->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w->Copies);
    QList<QWidget *> reached;
    for (int i = 0; i < inputs.size(); ++i) {
        reached << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(reached, inputs);
}

// The automatic copies and the user's own, each with its kind; the last
// automatic copy's failure below them.
void TestBackupsWindow::listsCopiesAndTheLastFailure()
{
    BackupsFixture f;
    f.start();
    const QString folder = BackupFolderFor(f.reg.path(), Fs::DataHome());
    QVERIFY(!MakeDailyBackup(f.reg.path(), folder, QDate(2026, 3, 14)).isEmpty());
    QVERIFY(!MakeClosingBackup(f.reg.path(), folder, QDateTime(QDate(2026, 3, 14), QTime(17, 0))).isEmpty());
    TBackupsWindow *w = f.open();
    QVERIFY(w);
    QVERIFY(w->LastFailure->isHidden());
    w->BackupNow->click();
    QCOMPARE(f.boxTexts(), QStringList());
    const QStringList listed = f.listed(w);
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed[0], u"Vorbany-2026-03-14-170000.mdb: automatická, při zavření"_s);
    QCOMPARE(listed[1], u"Vorbany-2026-03-14.mdb: automatická, při spuštění"_s);
    QVERIFY2(listed[2].startsWith(u"Vorbany-zaloha-"_s) && listed[2].endsWith(u": vlastní"_s), qPrintable(listed[2]));
    QVERIFY(w->StatusLabel->text().contains(folder));
    for (int i = 0; i < w->Copies->topLevelItemCount(); ++i)
        QVERIFY(!w->Copies->topLevelItem(i)->text(3).isEmpty());

    // A start whose copy failed, in another session.
    QFile note(folder + u"/.posledni-chyba"_s);
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("15.3.2026 8:00: disk full");
    note.close();
    w->Refresh();
    QVERIFY(!w->LastFailure->isHidden());
    QVERIFY2(w->LastFailure->text().contains(u"disk full"_s), qPrintable(w->LastFailure->text()));
    QCOMPARE(TAutoBackup::LastFailure(folder), u"15.3.2026 8:00: disk full"_s);
}

// "Zálohovat na…": the whole register, flues and visits too, into the
// folder chosen, which the next choice starts from; a cancel makes nothing.
void TestBackupsWindow::backupToAChosenFolder()
{
    BackupsFixture f;
    {
        TSqliteEngine engine(f.reg.path(), false, 3000);
        TFlueRegister store(engine);
        TFlue flue;
        flue.customerId = 2;
        flue.label = u"Komín"_s;
        store.AddFlue(flue);
    }
    f.start();
    QTemporaryDir usb;
    TBackupsWindow *w = f.open();
    QVERIFY(w);
    QStringList offered;
    QString answer = usb.path();
    w->AskFolder = [&](const QString &start) {
        offered << start;
        return answer;
    };
    w->BackupTo->click();
    QCOMPARE(f.boxTexts(), QStringList());
    const QStringList made = QDir(usb.path()).entryList({u"*.mdb"_s}, QDir::Files);
    QCOMPARE(made.size(), 1);
    QVERIFY2(made[0].startsWith(u"Vorbany-zaloha-"_s), qPrintable(made[0]));
    const QString copy = usb.filePath(made[0]);
    QCOMPARE(namesIn(copy), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    {
        TSqliteEngine engine(copy, true, 3000);
        QCOMPARE(TFlueRegister(engine).Flues(2).size(), 1);
    }
    QVERIFY2(w->StatusLabel->text().contains(made[0]), qPrintable(w->StatusLabel->text()));

    // Offered again, in a window made anew; a cancel leaves it all as it was.
    delete w;
    w = f.open();
    QVERIFY(w);
    answer.clear();
    w->AskFolder = [&](const QString &start) {
        offered << start;
        return answer;
    };
    w->BackupTo->click();
    QCOMPARE(offered.size(), 2);
    QCOMPARE(offered[1], usb.path());
    QCOMPARE(QDir(usb.path()).entryList({u"*.mdb"_s}, QDir::Files), made);
    QCOMPARE(f.boxTexts(), QStringList());
}

// The record being edited is stored before anything is replaced (the safety
// copy holds it), the copy's records come back, and the grid shows them at
// once.
void TestBackupsWindow::restoreOverAPendingEdit()
{
    BackupsFixture f;
    f.start();
    TBackupsWindow *w = f.open();
    QVERIFY(w);
    w->BackupNow->click();
    QCOMPARE(w->Copies->topLevelItemCount(), 1);
    const QString copy = w->Copies->topLevelItem(0)->text(0);

    TADOTable &table = *f.form->ADOTable1;
    table.Append();
    f.form->ADOTable1Pjmenajmno->SetAsString(u"D"_s);
    table.Post();
    table.First();
    table.Edit();
    f.form->ADOTable1Pjmenajmno->SetAsString(u"A changed"_s);
    QCOMPARE(table.State(), dsEdit);

    w->Copies->setCurrentItem(w->Copies->topLevelItem(0));
    w->RestoreButton->click();
    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(f.questions.size(), 1);
    QVERIFY2(f.questions[0].contains(u"Vorbany.mdb"_s) && f.questions[0].contains(copy), qPrintable(f.questions[0]));
    QCOMPARE(f.buttons[0], (QStringList{u"Obnovit"_s, u"Zrušit"_s}));
    QCOMPARE(table.State(), dsBrowse);
    QCOMPARE(gridNames(*f.form), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    QCOMPARE(namesIn(f.reg.path()), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    // The safety copy the tool kept holds the edit and the record added.
    const QStringList kept = QDir(f.reg.dir()).entryList({u"Vorbany-pred-obnovou-*.mdb"_s}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(namesIn(f.reg.dir() + u'/' + kept[0]), (QStringList{u"A changed"_s, u"B"_s, u"C"_s, u"D"_s}));
    QVERIFY2(w->StatusLabel->text().contains(kept[0]), qPrintable(w->StatusLabel->text()));
}

// A pending record the register refuses stops the restore before it
// starts: the box says why, the register is as it was.
void TestBackupsWindow::restoreRefusedLeavesTheRegister()
{
    BackupsFixture f;
    f.reg.exec({u"CREATE TRIGGER no_x BEFORE UPDATE ON Vorbany WHEN NEW.\"Příjmení a jméno:\" = 'X' "
                "BEGIN SELECT RAISE(ABORT, 'no X'); END"_s});
    f.start();
    TBackupsWindow *w = f.open();
    QVERIFY(w);
    w->BackupNow->click();
    f.form->ADOTable1->First();
    f.form->ADOTable1->Edit();
    f.form->ADOTable1Pjmenajmno->SetAsString(u"X"_s);
    w->RestoreButton->click();
    QCOMPARE(f.boxTexts().size(), 1);
    QVERIFY2(f.boxTexts()[0].contains(u"no X"_s), qPrintable(f.boxTexts()[0]));
    QCOMPARE(QDir(f.reg.dir()).entryList({u"Vorbany-pred-obnovou-*.mdb"_s}, QDir::Files), QStringList());
    QCOMPARE(f.form->ADOTable1->State(), dsEdit);
}

// A report issued after the copy was made is gone from the register but
// not from paper: the status line names it as kept only in the safety
// copy, which the list shows by its kind.
void TestBackupsWindow::restoreNamesTheReportsIssuedSince()
{
    BackupsFixture f;
    f.start();
    TBackupsWindow *w = f.open();
    QVERIFY(w);
    w->BackupNow->click();
    QString issued;
    {
        const auto engine = f.reg.other();
        TFlueRegister flues(*engine);
        TFlue flue;
        flue.customerId = 1;
        flue.label = u"Komín"_s;
        flues.AddFlue(flue);
        TVisit visit;
        visit.customerId = 1;
        visit.date = QDate(2026, 3, 14);
        TFlueCheck check;
        check.flueId = flue.id;
        visit.checks << check;
        issued = flues.StoreVisit(visit);
    }
    w->Copies->setCurrentItem(w->Copies->topLevelItem(0));
    w->RestoreButton->click();
    QCOMPARE(f.boxTexts(), QStringList());
    QVERIFY2(w->StatusLabel->text().contains(u"Zprávy vydané po pořízení zálohy ("_s + issued
                                             + u") jsou teď jen v této bezpečnostní kopii."_s),
             qPrintable(w->StatusLabel->text()));
    const QStringList kept = QDir(f.reg.dir()).entryList({u"Vorbany-pred-obnovou-*.mdb"_s}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(f.listed(w).contains(kept[0] + u": bezpečnostní kopie před obnovou"_s), qPrintable(f.listed(w).join(u'\n')));
}

void TestBackupsWindow::checkLeadsToTheRecord_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("line"); // how the one problem's line begins
    QTest::addColumn<QString>("id");   // the record Enter goes to
    QTest::newRow("a record") << QStringList{u"UPDATE Vorbany SET \"Datum kontroly:\" = '31.2.2026' WHERE ID = 2"_s}
                              << u"record ID 2, "_s << u"2"_s;
    // Tables another program made, with only some of the columns.
    QTest::newRow("a visit of a customer")
        << QStringList{u"CREATE TABLE \"Spalinové cesty\" (\"ID\" INTEGER PRIMARY KEY, \"Zákazník\" INTEGER)"_s,
                       u"CREATE TABLE \"Kontroly\" (\"ID\" INTEGER PRIMARY KEY, \"Zákazník\" INTEGER, "
                       "\"Spalinová cesta\" INTEGER, \"Datum\" TEXT, \"Úkon\" TEXT, \"Závěr\" TEXT)"_s,
                       u"INSERT INTO \"Spalinové cesty\" VALUES (1, 3)"_s,
                       u"INSERT INTO \"Kontroly\" VALUES (1, 3, 1, '2026-13-45', 'kontrola', 'vyhovuje')"_s}
        << u"\"Kontroly\" row ID 1, \"Datum\": '2026-13-45' is not a date (YYYY-MM-DD) (customer ID 3)"_s << u"3"_s;
}

// Each problem check finds is listed; Enter on one makes its record, or
// the customer whose visit or flue it is, the grid's current one.
void TestBackupsWindow::checkLeadsToTheRecord()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, line);
    QFETCH(QString, id);
    BackupsFixture f;
    f.reg.exec(QStringList{u"UPDATE Vorbany SET \"Datum kontroly:\" = '15.3.2026'"_s} + statements);
    f.start();
    f.show();
    TBackupsWindow *w = f.open();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->CheckButton->click();
    QTRY_COMPARE(QApplication::focusWidget(), w->Problems);
    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(w->Problems->count(), 1);
    QVERIFY2(w->Problems->item(0)->text().startsWith(line), qPrintable(w->Problems->item(0)->text()));
    QCOMPARE(f.form->ADOTable1->RecNo(), 1);
    QTest::keyClick(w->Problems, Qt::Key_Return);
    QCOMPARE(f.boxTexts(), QStringList());
    QVERIFY(w->isVisible());
    QCOMPARE(f.form->ADOTable1ID->AsString(), id);
    QVERIFY2(w->StatusLabel->text().contains(u"1 problem"_s), qPrintable(w->StatusLabel->text()));
}

void TestBackupsWindow::restoreFromOutsideNoticed_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("browsing") << false << QStringList{u"A"_s, u"B"_s, u"C"_s};
    // The backup has B as the grid read it: the edit is stored over it.
    QTest::newRow("editing a record the copy has") << true << QStringList{u"A"_s, u"B changed"_s, u"C"_s};
}

// vorbany-admin restore run beside the open program: when its window is
// activated it stores a record being edited and shows the restored records.
void TestBackupsWindow::restoreFromOutsideNoticed()
{
    QFETCH(bool, editing);
    QFETCH(QStringList, shown);
    BackupsFixture f;
    QCOMPARE(runAdmin({u"backup"_s, f.reg.path(), f.reg.dir() + u"/copy.mdb"_s}), 0);
    f.reg.addNames({u"D"_s});
    f.start();
    f.show();
    QCOMPARE(gridNames(*f.form), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
    if (editing) {
        f.form->ADOTable1->MoveTo(1);
        f.form->ADOTable1->Edit();
        f.form->ADOTable1Pjmenajmno->SetAsString(u"B changed"_s);
    }
    QCOMPARE(runAdmin({u"restore"_s, f.reg.dir() + u"/copy.mdb"_s, f.reg.path()}), 0);
    // Nothing noticed before the window is looked at again.
    QCOMPARE(gridNames(*f.form).size(), 4);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(f.form.get(), &activate);
    QCOMPARE(f.boxTexts(), QStringList());
    QCOMPARE(gridNames(*f.form), shown);
    QCOMPARE(namesIn(f.reg.path()), shown);
    QCOMPARE(f.form->ADOTable1->State(), dsBrowse);
    if (editing)
        QCOMPARE(f.form->ADOTable1Pjmenajmno->AsString(), u"B changed"_s);
}

QTEST_MAIN(TestBackupsWindow)
#include "tst_backupswindow.moc"
