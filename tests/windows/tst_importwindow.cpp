// SPDX-License-Identifier: GPL-3.0-or-later
// "Načíst zákazníky z tabulky…" and "Uložit zákazníky do tabulky…": the
// customers of a spreadsheet shown and added to the open register through
// vorbany-admin, and the register's customers saved for a spreadsheet.

#include "AdminTool.h"
#include "ImportWindow.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// "ID|name" of every record of the register, in ID order; nothing while
// another program holds it locked.
QStringList Stored(const RegisterFixture &reg)
{
    try {
        return reg.column(u"SELECT ID || '|' || coalesce(\"Příjmení a jméno:\", '∅') FROM Vorbany ORDER BY ID"_s);
    } catch (const Exception &) {
        return {};
    }
}

// Answers the menu's file question with `path`, as a user picking the file
// would; the real dialog is driven by keys in realProgramImportsByKeys.
class FileDialogAnswer
{
public:
    explicit FileDialogAnswer(const QString &path)
    {
        SetFileAnswer([path](const TFileQuestion &) { return path; });
    }
    ~FileDialogAnswer() { SetFileAnswer({}); }
};

// What a screen reader takes as a control's name: the label that labels
// it, or its own.
QString LabelledAs(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return {};
    const auto labels = iface->relations(QAccessible::Label | QAccessible::Labelled);
    for (const auto &relation : labels)
        return relation.first->text(QAccessible::Name);
    return iface->text(QAccessible::Name);
}

// Runs xdotool on `display`; false when it fails or hangs.
bool Xdo(const QString &display, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess xdo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    xdo.setProcessEnvironment(env);
    xdo.start(u"xdotool"_s, args);
    if (!xdo.waitForFinished(20000)) {
        xdo.kill();
        xdo.waitForFinished();
        return false;
    }
    if (out)
        *out = xdo.readAllStandardOutput();
    return xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
}

// The first window whose title matches `title`, once it shows, with the
// keyboard's focus.
QByteArray FocusWindow(const QString &display, const QString &title)
{
    QByteArray ids;
    if (!Xdo(display, {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--name"_s, title}, &ids))
        return {};
    const QByteArray id = ids.split('\n').value(0).trimmed();
    if (id.isEmpty() || !Xdo(display, {u"windowfocus"_s, u"--sync"_s, QString::fromLatin1(id)}))
        return {};
    return id;
}

} // namespace

class TestImportWindow : public QObject
{
    Q_OBJECT

private slots:
    void previewListsUnreadableDates_data();
    void previewListsUnreadableDates();
    void refusedSourceShowsReason();
    void appendShowsNewCustomersAtOnce();
    void refusedAppendLeavesRegister();
    void inputsHaveAccessibleNames();
    void saveReplacesConfirmedFileWhole();
    void saveFromMenuSaysWhere();
    void realProgramImportsByKeys();
};

void TestImportWindow::previewListsUnreadableDates_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<int>("customers");

    const QByteArray header = "Příjmení a jméno:;Adresa:;Datum kontroly:\r\n";
    QTest::newRow("other formats and no such day")
        << header + "Nový Jan;Zlín;2.2.2026\r\nNová Eva;Brno;2026-02-03\r\nBez data;;\r\nČtvrtý;;31.2.2026\r\n"
        << QStringList{u"řádek 3: 2026-02-03"_s, u"řádek 5: 31.2.2026"_s} << 4;
    QTest::newRow("every date reads") << header + "Nový Jan;Zlín;2.2.2026\r\nNová Eva;Brno;\r\n" << QStringList() << 2;
}

// The dates that would not read in this register are listed with their
// lines, and nothing is added until the user says to store them as they are.
void TestImportWindow::previewListsUnreadableDates()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, unreadable);
    QFETCH(int, customers);
    WindowFixture w;
    w.reg.createRegister();
    w.reg.addRecords({RegisterField::Name, RegisterField::InspectionDate}, {{u"Stará Anna"_s, u"15.3.2026"_s}});
    const QString source = QDir(w.reg.dir()).filePath(u"novi.csv"_s);
    QVERIFY(WriteAll(source, csv));

    TImportWindow window(w.reg.dataSource(), source);
    window.Load();
    QCOMPARE(w.boxTexts(), QStringList());
    QCOMPARE(window.Count(), qint64(customers));
    QCOMPARE(window.UnreadableDates(), unreadable);
    QCOMPARE(window.PreviewTable->rowCount(), customers);
    QCOMPARE(window.PreviewTable->columnCount(), 3);
    QCOMPARE(window.PreviewTable->horizontalHeaderItem(0)->text(), u"Příjmení a jméno:"_s);
    QCOMPARE(window.PreviewTable->item(1, 1)->text(), u"Brno"_s);
    QCOMPARE(window.DatesList->isHidden(), unreadable.isEmpty());
    QCOMPARE(window.AppendButton->isEnabled(), unreadable.isEmpty());
    window.KeepDatesBox->setChecked(true);
    QVERIFY(window.AppendButton->isEnabled());
    QCOMPARE(Stored(w.reg), QStringList{u"1|Stará Anna"_s});
}

void TestImportWindow::refusedSourceShowsReason()
{
    WindowFixture w;
    w.reg.createRegister();
    const QString source = QDir(w.reg.dir()).filePath(u"novi.csv"_s);
    QVERIFY(WriteAll(source, "Příjmení a jméno:;Telefon\r\nNový Jan;777\r\n"));

    TImportWindow window(w.reg.dataSource(), source);
    window.Load();
    QVERIFY2(window.SummaryLabel->text().contains(u"nelze do registru přidat"_s)
                 && window.SummaryLabel->text().contains(u"\"Telefon\""_s),
             qPrintable(window.SummaryLabel->text()));
    QVERIFY(!window.AppendButton->isEnabled());
}

// Through the menu: the record being edited is stored first, the customers
// are added, and the grid shows them at once on the record the user had.
void TestImportWindow::appendShowsNewCustomersAtOnce()
{
    WindowFixture w;
    w.reg.createRegister();
    w.reg.addNames({u"Anna"_s, u"Bohouš"_s, u"Cecílie"_s});
    w.start();
    w.show();
    TADOTable *table = w.form->ADOTable1;
    table->MoveTo(1);
    table->Edit();
    w.form->ADOTable1Adresa->SetAsString(u"Zlín 5"_s);
    const QString source = QDir(w.reg.dir()).filePath(u"novi.csv"_s);
    QVERIFY(WriteAll(source, "ID;Příjmení a jméno:\r\n1;Dana\r\n2;Emil\r\n"));

    FileDialogAnswer answer(source);
    w.form->NacistZakazniky1->trigger();
    QCOMPARE(w.boxTexts(), QStringList());
    QCOMPARE(w.reg.scalar(u"SELECT \"Adresa:\" FROM Vorbany WHERE ID = 2"_s).toString(), u"Zlín 5"_s);
    auto *window = w.form->findChild<TImportWindow *>();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(window->windowTitle(), u"Načíst zákazníky z tabulky"_s);
    QCOMPARE(window->Count(), qint64(2));

    window->AppendButton->click();
    QCOMPARE(w.boxTexts(), QStringList());
    QVERIFY(window->Appended());
    QVERIFY(!window->AppendButton->isEnabled());
    QCOMPARE(Stored(w.reg), (QStringList{u"1|Anna"_s, u"2|Bohouš"_s, u"3|Cecílie"_s, u"4|Dana"_s, u"5|Emil"_s}));
    QCOMPARE(table->RecordCount(), 5);
    QCOMPARE(w.form->ADOTable1Pjmenajmno->AsString(), u"Bohouš"_s);
    QCOMPARE(w.form->DBGrid1->model()->rowCount(), 5);
    QVERIFY(w.form->ComboBox1->findText(u"Emil"_s) >= 0);
}

// A record the register refuses midway: the box says why, and the register
// and the grid are as they were.
void TestImportWindow::refusedAppendLeavesRegister()
{
    WindowFixture w;
    w.reg.createRegister({u"CREATE TRIGGER refuse BEFORE INSERT ON Vorbany WHEN NEW.\"Příjmení a jméno:\" = 'Emil' "
                          "BEGIN SELECT RAISE(ABORT, 'nebere se'); END"_s});
    w.reg.addNames({u"Anna"_s});
    w.start();
    const QString source = QDir(w.reg.dir()).filePath(u"novi.csv"_s);
    QVERIFY(WriteAll(source, "Příjmení a jméno:\r\nDana\r\nEmil\r\nFilip\r\n"));

    TImportWindow window(w.form->ADOConnection1->DataSource(), source, w.form.get());
    window.Load();
    QVERIFY(window.AppendButton->isEnabled());
    window.AppendButton->click();
    QCOMPARE(w.boxes.size(), 1);
    QVERIFY2(w.boxes[0].text.contains(u"nebyli přidáni"_s) && w.boxes[0].text.contains(u"line 3"_s)
                 && w.boxes[0].text.contains(u"nebere se"_s),
             qPrintable(w.boxes[0].text));
    QVERIFY(!window.Appended());
    QCOMPARE(Stored(w.reg), QStringList{u"1|Anna"_s});
    QCOMPARE(w.form->ADOTable1->RecordCount(), 1);
}

// Every input is named for a screen reader and reached by Tab.
void TestImportWindow::inputsHaveAccessibleNames()
{
    WindowFixture w;
    TImportWindow window(u"Vorbany.mdb"_s, u"novi.csv"_s);
    QList<QWidget *> inputs;
    // The designed controls; an item view's own parts are the view's.
    for (QWidget *widget : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractItemView *>(widget)
            || qobject_cast<QAbstractButton *>(widget))
            inputs << widget;
    }
    QCOMPARE(inputs.size(), 6);
    for (QWidget *input : std::as_const(inputs)) {
        QVERIFY2(!LabelledAs(input).isEmpty(), qPrintable(input->objectName()));
        QVERIFY2(input->focusPolicy() & Qt::TabFocus, qPrintable(input->objectName()));
    }
}

// The user agreed to replace the file: it gives way to a whole new one, and
// a failed save leaves it as it was, with nothing beside it.
void TestImportWindow::saveReplacesConfirmedFileWhole()
{
    WindowFixture w;
    w.reg.createRegister();
    w.reg.addNames({u"Anna"_s, u"=Bohouš"_s});
    const QString path = QDir(w.reg.dir()).filePath(u"Zákazníci.csv"_s);
    QVERIFY(WriteAll(path, "stará tabulka\n"));
    const QStringList entries = Entries(w.reg.dir());

    QCOMPARE(SaveCustomersForSpreadsheet(w.reg.dataSource(), path), qint64(2));
    const QByteArray saved = ReadAll(path);
    QVERIFY2(saved.startsWith("\xEF\xBB\xBFID;Příjmení a jméno:;") && saved.contains(";'=Bohouš;"), saved.constData());
    QCOMPARE(Entries(w.reg.dir()), entries);

    const QString failure = errorOf([&] { SaveCustomersForSpreadsheet(u"chybí.mdb"_s, path); });
    QVERIFY2(failure.contains(u"nelze uložit"_s) && failure.contains(u"chybí.mdb"_s), qPrintable(failure));
    QCOMPARE(ReadAll(path), saved);
    QCOMPARE(Entries(w.reg.dir()), entries);
}

void TestImportWindow::saveFromMenuSaysWhere()
{
    WindowFixture w;
    w.reg.createRegister();
    w.reg.addNames({u"Anna"_s, u"Bohouš"_s, u"Cecílie"_s});
    w.start();
    w.show();
    w.form->ADOTable1->MoveTo(0);
    w.form->ADOTable1->Edit();
    w.form->ADOTable1Adresa->SetAsString(u"Zlín 5"_s);
    const QString path = QDir(w.reg.dir()).filePath(u"tabulka.csv"_s);

    FileDialogAnswer answer(path);
    w.form->UlozitZakazniky1->trigger();
    QCOMPARE(w.boxTexts(), QStringList());
    auto *done = w.form->findChild<QMessageBox *>(u"ExportDone"_s);
    QVERIFY(done);
    QVERIFY2(done->text().contains(u"uloženi: 3"_s) && done->text().contains(QDir::toNativeSeparators(path)),
             qPrintable(done->text()));
    QVERIFY(ReadAll(path).contains(";Zlín 5;"));
    done->close();
}

// The real program on a virtual screen, driven by keys as a user would:
// the menu by its mnemonics, the file typed into the dialog, the append
// button; the register is then read as another program reads it.
void TestImportWindow::realProgramImportsByKeys()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty() || QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("Xvfb or xdotool is not installed (scripts/install-deps --dev)");
    QProcess xvfb;
    xvfb.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x800x24"_s, u"-nolisten"_s, u"tcp"_s});
    QVERIFY(xvfb.waitForStarted());
    QByteArray number;
    QTRY_VERIFY_WITH_TIMEOUT((number += xvfb.readAllStandardOutput()).endsWith('\n'), 10000);
    const QString display = u':' + QString::fromLatin1(number.trimmed());

    RegisterFixture reg;
    reg.createRegister();
    reg.addNames({u"Anna"_s});
    const QString source = QDir(reg.dir()).filePath(u"novi.csv"_s);
    QVERIFY(WriteAll(source, "Příjmení a jméno:;Adresa:\r\nDana;Zlín\r\nEmil;Brno\r\n"));
    QTemporaryDir home;

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"HOME"_s, home.path());
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    env.remove(u"XDG_DATA_HOME"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"VORBANY_ADMIN"_s, QStringLiteral(VORBANY_ADMIN_PATH));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(reg.dir());
    program.start(QStringLiteral(VORBANY), {reg.path()});
    QVERIFY(program.waitForStarted());
    const auto stop = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(10000))
                program.kill();
            program.waitForFinished();
        }
        xvfb.terminate();
        xvfb.waitForFinished(10000);
    });

    QVERIFY(!FocusWindow(display, u"^Vorbany - Datab"_s).isEmpty());
    QVERIFY(Xdo(display, {u"key"_s, u"--delay"_s, u"200"_s, u"alt+n"_s, u"n"_s}));
    QVERIFY(!FocusWindow(display, u"^Vyberte tabulku"_s).isEmpty());
    QVERIFY(Xdo(display, {u"type"_s, u"--delay"_s, u"20"_s, source}));
    QVERIFY(Xdo(display, {u"key"_s, u"Return"_s}));
    QVERIFY(!FocusWindow(display, u"z tabulky$"_s).isEmpty());
    QVERIFY(Xdo(display, {u"key"_s, u"alt+p"_s}));

    QTRY_COMPARE_WITH_TIMEOUT(Stored(reg), (QStringList{u"1|Anna"_s, u"2|Dana"_s, u"3|Emil"_s}), 20000);
    QCOMPARE(reg.scalar(u"SELECT \"Adresa:\" FROM Vorbany WHERE ID = 3"_s).toString(), u"Brno"_s);
}

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
