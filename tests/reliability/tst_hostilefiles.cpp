// SPDX-License-Identifier: GPL-3.0-or-later
#include "PipeRelease.h"

#include "Application.h"
#include "DateText.h"
#include "FieldDefs.h"
#include "FieldSql.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

enum FileKind { Bytes, Directory, Unreadable, Unwritable, UnwritableFolder, Pipe, DeviceLink };

const QString Closed = u"ADOTable1: Cannot perform this operation on a closed dataset."_s;
// %1 is the path, as below.
const QString CannotOpen = u"unable to open database file.\n%1"_s;
const QString ReadOnly = u"ADOTable1: Cannot modify a read-only dataset."_s;
const QString Malformed = u"database disk image is malformed."_s;
// The start-up's boxes for a path that names no file; %1 is the path.
const QString NotAFile = u"%1 is %2, not a register file; it was not opened."_s;
const QDate Today(2026, 3, 5);

// A register the engine made from these statements, as the file's bytes.
// Small pages give a few-kilobyte file many pages to damage.
QByteArray registerBytes(const QStringList &statements)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.db"_s);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA page_size = 512", nullptr, nullptr, nullptr);
    for (const QString &sql : statements) {
        char *error = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
            qFatal("%s: %s", qPrintable(sql), error);
    }
    sqlite3_close(db);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QString insert(const QString &name, const QString &inspected)
{
    return Sql(u"INSERT INTO Vorbany ({Name}, {InspectionDate}) VALUES (%1, %2)").arg(name, inspected);
}

QByteArray registerWith(const QStringList &inserts)
{
    return registerBytes(QStringList{CreateRegisterTableSql()} + inserts);
}

// Enough customers for the table to span many pages.
QByteArray biggerRegister()
{
    return registerWith({Sql(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                             "INSERT INTO Vorbany ({Name}, {Address}, {InspectionDate}) "
                             "SELECT 'Zákazník ' || i, 'Ulice ' || i || ', Vsetín', '1.1.2025' FROM n")});
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QByteArray fingerprint(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// For root, whom permissions do not stop, acts as nobody until destroyed.
// The file's group and other bits are kept alike, as root's own groups
// stay in force.
class Unprivileged
{
public:
    Unprivileged()
    {
        if (geteuid() != 0)
            return;
        m_switched = setegid(65534) == 0 && seteuid(65534) == 0;
    }
    ~Unprivileged()
    {
        // Tests going on as nobody would fail for reasons not their own, or
        // pass where they should not: better to stop here.
        if (m_switched && (seteuid(0) != 0 || setegid(0) != 0))
            qFatal("cannot act as root again after acting as nobody");
    }

private:
    bool m_switched = false;
};

// Whether this process may open the file that way now.
bool mayOpen(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

bool isPipe(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The program's start-up in a fresh current directory holding `kind` of
// "Vorbany.mdb": the main window, then the entry window, with the error
// boxes collected.
struct StartUp
{
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    QString path = dir.filePath(u"Vorbany.mdb"_s);
    TApplication app{u"/usr/bin/vorbany"_s};
    QStringList boxes;
    std::unique_ptr<Unprivileged> nobody;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TPridatZaznam> entry;

    StartUp(FileKind kind, const QByteArray &bytes)
    {
        app.SetMessageSink([this](const TApplication::Box &b) { boxes << b.text; });
        app.SetConfirmAnswer([this](const TApplication::Box &b) {
            questions << b.text;
            return true;
        });
        if (kind == Directory) {
            QDir(dir.path()).mkdir(u"Vorbany.mdb"_s);
        } else if (kind == Pipe) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == DeviceLink) {
            QVERIFY(QFile::link(u"/dev/null"_s, path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        if (kind == Unreadable || kind == Unwritable) {
            QFile::setPermissions(dir.path(),
                                  QFile::permissions(dir.path()) | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::ExeOther);
            QFile::setPermissions(
                path, kind == Unreadable ? QFile::WriteOwner : QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            nobody = std::make_unique<Unprivileged>();
            // The case means nothing unless the permission really stops us.
            QVERIFY(!mayOpen(path, kind == Unreadable ? O_RDONLY : O_WRONLY));
        }
        if (kind == UnwritableFolder) {
            // Only the folder stops a write: the file itself may be written.
            QFile::setPermissions(path,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                                      | QFile::ReadOther | QFile::WriteOther);
            QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::ExeOther);
            nobody = std::make_unique<Unprivileged>();
            QVERIFY(mayOpen(path, O_RDWR));
            QVERIFY(::faccessat(AT_FDCWD, QFile::encodeName(dir.path()).constData(), W_OK, AT_EACCESS) != 0);
        }
        QDir::setCurrent(dir.path());
        PipeRelease release(path);
        form = std::make_unique<TForm1>();
        entry = std::make_unique<TPridatZaznam>(form->ADOTable1);
        form->SetEntryWindow(entry.get());
        QVERIFY2(!release.Stop(), "the start-up waited on the named pipe");
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    ~StartUp() { closeProgram(); }
    // As the program ends: the windows go, and with them the register.
    void closeProgram()
    {
        entry.reset();
        form.reset();
        nobody.reset();
        QDir::setCurrent(previous);
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::WriteOwner);
        if (QFileInfo(path).isFile())
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    QStringList takeBoxes() { return std::exchange(boxes, {}); }
    QStringList questions; // asked, and answered OK
};

} // namespace

// Damaged, strange and forbidden register files through the program's real
// start-up: each failure is one clear box, the program goes on, and the file
// is left as it was.
class TestHostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetFormatSettings(czechSettings());
        SetClock([] { return QDateTime(Today, QTime(10, 0)); });
    }
    void cleanupTestCase() { SetClock({}); }

    void startUp_data();
    void startUp();
    void unwritableFileRefusesChanges_data();
    void unwritableFileRefusesChanges();
};

void TestHostileFiles::startUp_data()
{
    // clang-format off
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("startBoxes");
    QTest::addColumn<int>("records"); // -1: the register stays closed
    QTest::addColumn<QStringList>("overviewBoxes");

    const QStringList closedAtStart{Closed};
    const QStringList closed{Closed};
    const QStringList none;
    const QByteArray healthy = registerWith({insert(u"'Novák Jan'"_s, u"'1.1.2025'"_s),
                                             insert(u"'Dvořák Petr'"_s, u"'5.3.2025'"_s)});

    // The engine takes an empty file for an empty database, without a table.
    QTest::newRow("zero bytes") << int(Bytes) << QByteArray() << QStringList{u"no such table: Vorbany."_s, Closed} << -1
                                << closed;
    QTest::newRow("random bytes") << int(Bytes) << randomBytes(3000, 7)
                                  << QStringList{u"file is not a database."_s, u"file is not a database."_s, Closed}
                                  << -1 << closed;
    const QByteArray bigger = biggerRegister();
    // The connection's own check already meets the missing pages.
    QTest::newRow("truncated") << int(Bytes) << bigger.left(bigger.size() / 2)
                               << QStringList{Malformed, Malformed, Closed} << -1 << closed;
    QByteArray corrupted = bigger;
    const qsizetype page = (bigger.size() / 512 / 2) * 512;
    corrupted.replace(page, 512, randomBytes(512, 11));
    QTest::newRow("corrupted page") << int(Bytes) << corrupted << QStringList{Malformed, Closed} << -1 << closed;
    // Refused before the engine sees them: a pipe would block the start-up
    // for ever, waiting for a writer.
    const QStringList folder{NotAFile.arg(u"%1"_s, u"a folder"_s), NotAFile.arg(u"%1"_s, u"a folder"_s), Closed};
    QTest::newRow("directory") << int(Directory) << QByteArray() << folder << -1 << closed;
    const QStringList pipe{NotAFile.arg(u"%1"_s, u"a named pipe (FIFO)"_s),
                           NotAFile.arg(u"%1"_s, u"a named pipe (FIFO)"_s), Closed};
    QTest::newRow("named pipe") << int(Pipe) << QByteArray() << pipe << -1 << closed;
    const QStringList device{NotAFile.arg(u"%1"_s, u"a character device"_s),
                             NotAFile.arg(u"%1"_s, u"a character device"_s), Closed};
    QTest::newRow("link to /dev/null") << int(DeviceLink) << QByteArray() << device << -1 << closed;
    QTest::newRow("no read permission") << int(Unreadable) << healthy << QStringList{CannotOpen, CannotOpen, Closed}
                                        << -1 << closed;
    QTest::newRow("no write permission") << int(Unwritable) << healthy << none << 2 << none;
    QTest::newRow("folder without write permission") << int(UnwritableFolder) << healthy << none << 2 << none;
    QTest::newRow("no register table") << int(Bytes) << registerBytes({u"CREATE TABLE Zakaznici (x TEXT)"_s})
                                       << QStringList{u"no such table: Vorbany."_s, Closed} << -1 << closed;
    QString withoutVip = CreateRegisterTableSql();
    withoutVip.remove(Sql(u", {Vip} TEXT"));
    QTest::newRow("missing column") << int(Bytes) << registerBytes({withoutVip})
                                    << QStringList{u"ADOTable1: Field 'VIP:' not found."_s, Closed} << -1 << closed;
    QString realAddress = CreateRegisterTableSql();
    realAddress.replace(Sql(u"{Address} TEXT"), Sql(u"{Address} REAL"));
    QTest::newRow("column of the wrong kind")
        << int(Bytes) << registerBytes({realAddress})
        << QStringList{u"ADOTable1: Type mismatch for field 'Adresa:', expecting: WideString actual: Float."_s, Closed}
        << -1 << closed;

    // Not due today: a due customer's 1 MB name in the overview box would
    // take Qt most of a minute to lay out.
    const QString megabyte = u"replace(hex(zeroblob(524288)), '0', 'ř')"_s;
    QTest::newRow("1 MB texts")
        << int(Bytes)
        << registerWith({insert(megabyte, u"'1.1.2026'"_s),
                         Sql(u"UPDATE Vorbany SET {Note} = %1, {Address} = %1").arg(megabyte),
                         insert(u"'Novák Jan'"_s, u"'1.1.2025'"_s)})
        << none << 2 << none;
    // Invalid UTF-8, a NUL inside a text and a blob where text belongs.
    QTest::newRow("bytes that are no text")
        << int(Bytes)
        << registerWith({Sql(u"INSERT INTO Vorbany ({Name}, {Address}, {Contact}, {InspectionDate}) "
                          "VALUES (CAST(X'4E6F76C3A16BFFFEC328' AS TEXT), CAST(X'507261006861' AS TEXT), X'00FF', "
                          "'1.1.2025')"),
                          insert(u"'Dvořák Petr'"_s, u"CAST(X'352E332E32303235FF' AS TEXT)"_s)})
        << none << 2 << QStringList{u"'5.3.2025\uFFFD' is not a valid date and time."_s};
    for (const QString &date : {u"32.13.2025"_s, u"29.2.2025"_s, u"1.1.10000"_s, u"1.1.0"_s, u"0.0.0"_s}) {
        // A one- or two-digit year is read in the century around today.
        const bool readable = date == u"1.1.0"_s;
        QTest::addRow("date %s", qPrintable(date))
            << int(Bytes) << registerWith({insert(u"'Novák Jan'"_s, u'\'' + date + u'\'')}) << none << 1
            << (readable ? none : QStringList{u"'%1' is not a valid date and time."_s.arg(date)});
    }
    // clang-format on
}

void TestHostileFiles::startUp()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, startBoxes);
    QFETCH(int, records);
    QFETCH(QStringList, overviewBoxes);

    StartUp s(FileKind(kind), bytes);
    if (QTest::currentTestFailed())
        return;
    for (QString &box : startBoxes)
        box.replace(u"%1"_s, s.path);
    QCOMPARE(s.takeBoxes(), startBoxes);
    QCOMPARE(s.form->ADOTable1->Active(), records >= 0);
    QCOMPARE(s.form->DBGrid1->model()->rowCount(), std::max(records, 0));
    QCOMPARE(s.form->ComboBox1->count(), std::max(records, 0));
    QVERIFY(s.form->Datum->text().endsWith(u"5.3.2026"_s));

    // The program goes on: a command still runs and reports.
    QTest::mouseClick(s.form->Button3, Qt::LeftButton);
    QCOMPARE(s.takeBoxes(), overviewBoxes);
    QVERIFY(s.form->isVisible());

    s.closeProgram();
    if (kind == Directory)
        QCOMPARE(QDir(s.path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    else if (kind == Pipe)
        QVERIFY(isPipe(s.path));
    else if (kind == DeviceLink)
        QCOMPARE(QFileInfo(s.path).symLinkTarget(), u"/dev/null"_s);
    else
        QCOMPARE(fingerprint(s.path), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // Nor is a journal or any other file left beside it.
    QCOMPARE(QDir(s.dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{u"Vorbany.mdb"_s});
}

enum Change { EntryWindow, InsertKey, DeleteKey, EditKey, Typing };

void TestHostileFiles::unwritableFileRefusesChanges_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("change");
    QTest::addColumn<QStringList>("boxes");
    const QStringList refused{ReadOnly};
    // The engine journals beside the file, so a folder the user may not
    // write makes the register as read-only as the file's own permission.
    for (const auto &[kind, name] : {std::pair{Unwritable, "file"}, std::pair{UnwritableFolder, "folder"}}) {
        QTest::addRow("%s: entry window's button", name) << int(kind) << int(EntryWindow) << refused;
        QTest::addRow("%s: Insert in the grid", name) << int(kind) << int(InsertKey) << refused;
        // Nor is deleting offered: no question, no box.
        QTest::addRow("%s: Ctrl+Delete", name) << int(kind) << int(DeleteKey) << QStringList();
        // A cell that cannot be changed opens no editor, as a read-only
        // field's cell in a data-aware grid does.
        QTest::addRow("%s: F2 on a cell", name) << int(kind) << int(EditKey) << QStringList();
        QTest::addRow("%s: typing into a cell", name) << int(kind) << int(Typing) << QStringList();
    }
}

// A register the user may only read opens and shows its records; every way
// to change it is refused, and the file stays as it was.
void TestHostileFiles::unwritableFileRefusesChanges()
{
    QFETCH(int, kind);
    QFETCH(int, change);
    QFETCH(QStringList, boxes);
    const QByteArray bytes = registerWith({insert(u"'Novák Jan'"_s, u"'1.1.2025'"_s)});
    StartUp s(FileKind(kind), bytes);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(s.takeBoxes(), QStringList());
    TDBGrid *grid = s.form->DBGrid1;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    switch (Change(change)) {
    case EntryWindow:
        s.entry->show();
        s.entry->eJmenoAprijmeni->setText(u"Nový zákazník"_s);
        QTest::mouseClick(s.entry->Button1, Qt::LeftButton);
        QCOMPARE(s.entry->eJmenoAprijmeni->text(), u"Nový zákazník"_s);
        break;
    case InsertKey: QTest::keyClick(grid, Qt::Key_Insert); break;
    case DeleteKey: QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier); break;
    case EditKey: QTest::keyClick(grid, Qt::Key_F2); break;
    case Typing: QTest::keyClicks(grid, u"xyz"_s); break;
    }
    QCOMPARE(s.takeBoxes(), boxes);
    QCOMPARE(s.questions, QStringList());
    QCOMPARE(s.form->ADOTable1->State(), dsBrowse);
    const QList<QLineEdit *> editors = grid->viewport()->findChildren<QLineEdit *>();
    QVERIFY(std::none_of(editors.cbegin(), editors.cend(), [](QLineEdit *e) { return e->isVisible(); }));
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, 0).data().toString(), u"Novák Jan"_s);
    s.closeProgram();
    QCOMPARE(fingerprint(s.path), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
