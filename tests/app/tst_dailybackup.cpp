// SPDX-License-Identifier: GPL-3.0-or-later
// The copies the program keeps of its register by itself, one a day, on a
// clock the test moves.

#include "DailyBackup.h"
#include "FieldSql.h"
#include "RegisterFixture.h"
#include "SqliteEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QStringList copiesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString copyName(QDate day)
{
    return u"Vorbany-"_s + day.toString(u"yyyy-MM-dd"_s) + u".mdb"_s;
}

// A file at `path` last written at `when`.
bool writeFileAt(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("part of a copy") > 0 && file.flush()
        && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// What the process writes on standard error while it lives.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        if (m_file.open()) {
            std::fflush(stderr);
            m_saved = ::dup(STDERR_FILENO);
            ::dup2(m_file.handle(), STDERR_FILENO);
        }
    }
    ~StandardErrorCapture() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Makes `folder` refuse the removal of what it holds, root or not; false
// where this file system cannot.
bool lockFolder(const QString &folder, bool lock)
{
    if (::geteuid() != 0)
        return QFile::setPermissions(folder, lock ? QFile::ReadOwner | QFile::ExeOwner
                                                  : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QProcess::execute(u"chattr"_s, {lock ? u"+i"_s : u"-i"_s, folder}) == 0;
}

} // namespace

class TestDailyBackup : public QObject
{
    Q_OBJECT

private slots:
    void oneCopyADay();
    void rotationOverAYear();
    void registersOfTheSameNameKeepApart();
    void failureLeavesNothing();
    void copyDatedInTheFutureGivesWay();
    void staleTemporaryFiles_data();
    void staleTemporaryFiles();
    void failedRemovalIsReported();
    void closingCopies_data();
    void closingCopies();
    void closingCopyHoldsTheDaysWork();
    void copyInSteps_data();
    void copyInSteps();
};

// The copy holds the register's records; a second start on the same day
// makes none, the next day's does.
void TestDailyBackup::oneCopyADay()
{
    RegisterFixture f;
    if (f.server())
        QSKIP("the program keeps copies of register files only");
    f.createRegister();
    f.addNames({u"A"_s, u"B"_s});
    QTemporaryDir home;
    const QString folder = BackupFolderFor(f.path(), home.path());
    QVERIFY(folder.startsWith(home.path() + u"/vorbany/backups/Vorbany-"_s));

    const QDate day(2026, 3, 15);
    QCOMPARE(MakeDailyBackup(f.path(), folder, day), folder + u'/' + copyName(day));
    f.addNames({u"C"_s});
    QCOMPARE(MakeDailyBackup(f.path(), folder, day), QString());
    QCOMPARE(copiesIn(folder), QStringList{copyName(day)});
    {
        TSqliteEngine copy(folder + u'/' + copyName(day), true, 0);
        const auto count = copy.Prepare(u"SELECT count(*) FROM Vorbany"_s);
        QVERIFY(count->Step());
        QCOMPARE(count->Value(0), u"2"_s);
    }
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    QCOMPARE(QFileInfo(folder + u'/' + copyName(day)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    QVERIFY(!MakeDailyBackup(f.path(), folder, day.addDays(1)).isEmpty());
    QCOMPARE(copiesIn(folder), QStringList({copyName(day), copyName(day.addDays(1))}));
}

// A start every day for a year, and some days without one: the last 7
// copies, the newest of each of the last 4 weeks and of each of the last
// 12 months stay, nothing else.
void TestDailyBackup::rotationOverAYear()
{
    RegisterFixture f;
    if (f.server())
        QSKIP("the program keeps copies of register files only");
    f.createRegister();
    QTemporaryDir home;
    const QString folder = BackupFolderFor(f.path(), home.path());

    const QDate first(2025, 1, 1);
    const QDate last(2026, 2, 10);
    QList<QDate> made;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        // The sweep takes some days off, as the program is not started every day.
        if (day.dayOfWeek() == 7 && day.month() % 2 == 0)
            continue;
        QVERIFY(!MakeDailyBackup(f.path(), folder, day).isEmpty());
        made.prepend(day);
    }

    QSet<QString> expected;
    QSet<QString> weeks, months;
    for (int i = 0; i < made.size(); ++i) {
        const QDate day = made[i];
        int year = 0;
        const int week = day.weekNumber(&year);
        const QString weekKey = u"%1/%2"_s.arg(year).arg(week);
        const QString monthKey = u"%1/%2"_s.arg(day.year()).arg(day.month());
        bool keep = i < 7;
        if (weeks.size() < 4 && !weeks.contains(weekKey)) {
            weeks.insert(weekKey);
            keep = true;
        }
        if (months.size() < 12 && !months.contains(monthKey)) {
            months.insert(monthKey);
            keep = true;
        }
        if (keep)
            expected.insert(copyName(day));
    }
    const QStringList kept = copiesIn(folder);
    QCOMPARE(QSet<QString>(kept.begin(), kept.end()), expected);
    // Worked out by hand: 7 days (3 to 10 February, the 8th a day off), two
    // weeks more (the 25th and, its Sunday off, the 31st of January), and
    // ten months more (the last copy of each, March to December 2025).
    QCOMPARE(kept.size(), 7 + 2 + 10);
    QVERIFY(kept.contains(copyName(QDate(2025, 3, 31))));
    QVERIFY(!kept.contains(copyName(QDate(2025, 2, 28))));
    QVERIFY(kept.contains(copyName(QDate(2025, 8, 30))));
    QVERIFY(kept.contains(copyName(QDate(2026, 1, 25))));
    QVERIFY(!kept.contains(copyName(QDate(2026, 1, 24))));
    QVERIFY(kept.contains(copyName(QDate(2026, 2, 3))));
    QVERIFY(!kept.contains(copyName(QDate(2026, 2, 2))));
}

void TestDailyBackup::registersOfTheSameNameKeepApart()
{
    QTemporaryDir a, b, home;
    for (const QTemporaryDir *dir : {&a, &b}) {
        const auto db = TSqliteEngine::CreateFile(dir->filePath(u"Vorbany.mdb"_s));
        db->CreateRegisterTable();
    }
    const QString folderA = BackupFolderFor(a.filePath(u"Vorbany.mdb"_s), home.path());
    const QString folderB = BackupFolderFor(b.filePath(u"Vorbany.mdb"_s), home.path());
    QVERIFY(folderA != folderB);
    const QDate day(2026, 3, 15);
    QVERIFY(!MakeDailyBackup(a.filePath(u"Vorbany.mdb"_s), folderA, day).isEmpty());
    QVERIFY(!MakeDailyBackup(b.filePath(u"Vorbany.mdb"_s), folderB, day).isEmpty());
    QCOMPARE(QDir(home.path() + u"/vorbany/backups"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

// A register the engine cannot read leaves no copy, nor a temporary file.
void TestDailyBackup::failureLeavesNothing()
{
    QTemporaryDir dir, home;
    const QString path = dir.filePath(u"Vorbany.mdb"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const QString folder = BackupFolderFor(path, home.path());
    bool failed = false;
    try {
        MakeDailyBackup(path, folder, QDate(2026, 3, 15));
    } catch (const Exception &e) {
        failed = true;
        QCOMPARE(e.Message(), u"file is not a database"_s);
    }
    QVERIFY(failed);
    QCOMPARE(copiesIn(folder), QStringList());
}

// A copy made while the clock ran a year ahead holds no place of its own:
// once the clock is right, the copies kept are those of a folder that never
// had it.
void TestDailyBackup::copyDatedInTheFutureGivesWay()
{
    RegisterFixture f;
    if (f.server())
        QSKIP("the program keeps copies of register files only");
    f.createRegister();
    QTemporaryDir home, clean;
    const QString folder = BackupFolderFor(f.path(), home.path());
    const QString cleanFolder = BackupFolderFor(f.path(), clean.path());
    const QDate wrong(2027, 6, 1);
    QVERIFY(!MakeDailyBackup(f.path(), folder, wrong).isEmpty());
    for (QDate day(2026, 3, 1); day <= QDate(2026, 3, 20); day = day.addDays(1)) {
        QVERIFY(!MakeDailyBackup(f.path(), folder, day).isEmpty());
        QVERIFY(!MakeDailyBackup(f.path(), cleanFolder, day).isEmpty());
    }
    QVERIFY(!copiesIn(folder).contains(copyName(wrong)));
    QCOMPARE(copiesIn(folder), copiesIn(cleanFolder));
}

void TestDailyBackup::staleTemporaryFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<bool>("removed");
    const qint64 hour = 60 * 60, day = 24 * hour;
    QTest::newRow("left by a copy killed a week ago") << u".Vorbany-a1B2c3"_s << 7 * day << true;
    QTest::newRow("left two days ago") << u".Vorbany-a1B2c3"_s << 2 * day << true;
    QTest::newRow("being written now") << u".Vorbany-a1B2c3"_s << qint64(0) << false;
    QTest::newRow("written an hour ago") << u".Vorbany-a1B2c3"_s << hour << false;
    QTest::newRow("dated a week ahead by a wrong clock") << u".Vorbany-a1B2c3"_s << -7 * day << true;
    QTest::newRow("another register's") << u".Zakaznici-a1B2c3"_s << 7 * day << false;
    QTest::newRow("not a temporary copy") << u".Vorbany-notes.txt"_s << 7 * day << false;
}

// A copy killed half-way leaves its hidden temporary file; the next day's
// rotation takes it away, but never one a copy is writing now.
void TestDailyBackup::staleTemporaryFiles()
{
    QFETCH(QString, name);
    QFETCH(qint64, secondsAgo);
    QFETCH(bool, removed);
    QTemporaryDir folder;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(writeFileAt(folder.filePath(name), now.addSecs(-secondsAgo)));
    QVERIFY(writeFileAt(folder.filePath(copyName(QDate(2026, 3, 15))), now));
    StandardErrorCapture errors;
    QCOMPARE(RotateBackups(folder.path(), u"Vorbany"_s, QDate(2026, 3, 15), now),
             QStringList{copyName(QDate(2026, 3, 15))});
    QCOMPARE(QFile::exists(folder.filePath(name)), !removed);
    QCOMPARE(errors.text(), QString());
}

// A copy or a temporary file the folder will not let go of is told on
// standard error, and the rest of the rotation goes on.
void TestDailyBackup::failedRemovalIsReported()
{
    QTemporaryDir folder;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate today(2026, 3, 15);
    const QString stale = folder.filePath(u".Vorbany-a1B2c3"_s);
    QVERIFY(writeFileAt(stale, now.addDays(-3)));
    // Today's copy, and one dated a month ahead that gives way to it.
    QVERIFY(writeFileAt(folder.filePath(copyName(today)), now));
    QVERIFY(writeFileAt(folder.filePath(copyName(today.addMonths(1))), now));
    if (!lockFolder(folder.path(), true))
        QSKIP("this file system cannot refuse a removal to this user");
    const auto unlock = qScopeGuard([&folder] { lockFolder(folder.path(), false); });
    StandardErrorCapture errors;
    QCOMPARE(RotateBackups(folder.path(), u"Vorbany"_s, today, now), QStringList{copyName(today)});
    const QString text = errors.text();
    QVERIFY2(text.contains(u"vorbany: cannot remove the old backup "_s + stale + u": "_s), qPrintable(text));
    QVERIFY2(text.contains(u"vorbany: cannot remove the old backup "_s
                           + folder.filePath(copyName(today.addMonths(1))) + u": "_s),
             qPrintable(text));
}

void TestDailyBackup::closingCopies_data()
{
    QTest::addColumn<QStringList>("there"); // the copies before the rotation
    QTest::addColumn<QStringList>("kept");
    const QString today = u"Vorbany-2026-03-15"_s, yesterday = u"Vorbany-2026-03-14"_s;
    QTest::newRow("today's start and two closes")
        << QStringList{today + u".mdb"_s, today + u"-120000.mdb"_s, today + u"-173005.mdb"_s}
        << QStringList{today + u"-173005.mdb"_s, today + u".mdb"_s};
    QTest::newRow("yesterday's start and close")
        << QStringList{yesterday + u".mdb"_s, yesterday + u"-090000.mdb"_s, today + u".mdb"_s}
        << QStringList{today + u".mdb"_s, yesterday + u"-090000.mdb"_s};
    QTest::newRow("a close after midnight, then a start")
        << QStringList{today + u"-001500.mdb"_s, yesterday + u".mdb"_s}
        << QStringList{today + u"-001500.mdb"_s, yesterday + u".mdb"_s};
    QTest::newRow("a close dated ahead gives way to today's")
        << QStringList{today + u".mdb"_s, u"Vorbany-2026-04-01-100000.mdb"_s}
        << QStringList{today + u".mdb"_s};
}

// A day is kept by its newest copy; today's start stays beside its close,
// so that the register before the day's work can come back too.
void TestDailyBackup::closingCopies()
{
    QFETCH(QStringList, there);
    QFETCH(QStringList, kept);
    QTemporaryDir folder;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString &name : std::as_const(there))
        QVERIFY(writeFileAt(folder.filePath(name), now));
    StandardErrorCapture errors;
    QCOMPARE(RotateBackups(folder.path(), u"Vorbany"_s, QDate(2026, 3, 15), now), kept);
    QStringList left = kept;
    left.sort();
    QCOMPARE(copiesIn(folder.path()), left);
    QCOMPARE(errors.text(), QString());
}

// The close's copy holds what the day stored; a start later that day makes
// no copy of its own, the close's being newer.
void TestDailyBackup::closingCopyHoldsTheDaysWork()
{
    RegisterFixture f;
    if (f.server())
        QSKIP("the program keeps copies of register files only");
    f.createRegister();
    f.addNames({u"A"_s});
    QTemporaryDir home;
    const QString folder = BackupFolderFor(f.path(), home.path());
    const QDate day(2026, 3, 15);
    QVERIFY(!MakeDailyBackup(f.path(), folder, day).isEmpty());
    f.addNames({u"B"_s});
    const QString closing = MakeClosingBackup(f.path(), folder, QDateTime(day, QTime(17, 30, 5)));
    QCOMPARE(closing, folder + u"/Vorbany-2026-03-15-173005.mdb"_s);
    {
        TSqliteEngine copy(closing, true, 0);
        const auto count = copy.Prepare(u"SELECT count(*) FROM Vorbany"_s);
        QVERIFY(count->Step());
        QCOMPARE(count->Value(0), u"2"_s);
    }
    QCOMPARE(QFileInfo(closing).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    QVERIFY(QFile::remove(folder + u'/' + copyName(day)));
    QCOMPARE(MakeDailyBackup(f.path(), folder, day), QString());
    QCOMPARE(copiesIn(folder), QStringList{u"Vorbany-2026-03-15-173005.mdb"_s});
}

void TestDailyBackup::copyInSteps_data()
{
    QTest::addColumn<bool>("closing"); // the close's copy, else the start's
    QTest::addColumn<int>("stopAt");   // the call of `progress` that says stop; none at -1
    QTest::newRow("the start's copy, let run") << false << -1;
    QTest::newRow("the start's copy, stopped half-way") << false << 1;
    QTest::newRow("the close's copy, let run") << true << -1;
    QTest::newRow("the close's copy, stopped half-way") << true << 1;
    QTest::newRow("the close's copy, stopped before it began") << true << 0;
}

// A copy made a number of pages at a time tells how far it has got; let
// run it holds every record, and the rotation follows. Stopped, it leaves
// no file, not even a hidden one, and the copies there stay as they were:
// no rotation takes one that a finished copy would have replaced.
void TestDailyBackup::copyInSteps()
{
    QFETCH(bool, closing);
    QFETCH(int, stopAt);
    RegisterFixture f;
    if (f.server())
        QSKIP("the program keeps copies of register files only");
    f.createRegister();
    // Some megabytes, several steps' worth of pages, in one statement.
    f.exec({Sql(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                "INSERT INTO Vorbany ({Name}, {Address}) SELECT 'Zákazník ' || i || ' ' || hex(zeroblob(500)), '' "
                "FROM n")});
    QTemporaryDir home;
    const QString folder = BackupFolderFor(f.path(), home.path());
    QVERIFY(QDir().mkpath(folder));
    // Made while the clock ran ahead: the rotation after today's copy
    // removes it.
    const QString ahead = u"Vorbany-2026-04-01-100000.mdb"_s;
    QVERIFY(writeFileAt(QDir(folder).filePath(ahead), QDateTime::currentDateTimeUtc()));

    QList<std::pair<qint64, qint64>> told;
    const TCopyProgress progress = [&](qint64 done, qint64 total) {
        told.append({done, total});
        return told.size() - 1 != stopAt;
    };
    const QDateTime now(QDate(2026, 3, 15), QTime(17, 30, 5));
    const QString made = closing ? MakeClosingBackup(f.path(), folder, now, progress)
                                 : MakeDailyBackup(f.path(), folder, now.date(), progress);

    QVERIFY(told.size() > stopAt);
    const qint64 total = told.back().second;
    for (qsizetype i = 1; i < told.size(); ++i)
        QVERIFY(told[i].first >= told[i - 1].first);
    if (stopAt >= 0) {
        QCOMPARE(made, QString());
        QCOMPARE(told.size(), stopAt + 1);
        if (stopAt > 0)
            QVERIFY2(told.back().first > 0 && told.back().first < total,
                     qPrintable(u"%1 of %2 pages"_s.arg(told.back().first).arg(total)));
        QCOMPARE(copiesIn(folder), QStringList{ahead});
        return;
    }
    const QString name = closing ? u"Vorbany-2026-03-15-173005.mdb"_s : copyName(now.date());
    QCOMPARE(made, QDir(folder).filePath(name));
    QVERIFY2(told.size() > 3, qPrintable(u"told %1 times"_s.arg(told.size())));
    QVERIFY(total > 0);
    QCOMPARE(told.back(), std::make_pair(total, total));
    QCOMPARE(copiesIn(folder), QStringList{name});
    TSqliteEngine copy(made, true, 0);
    const auto count = copy.Prepare(u"SELECT count(*) FROM Vorbany"_s);
    QVERIFY(count->Step());
    QCOMPARE(count->Value(0), u"2000"_s);
}

QTEST_GUILESS_MAIN(TestDailyBackup)
#include "tst_dailybackup.moc"
