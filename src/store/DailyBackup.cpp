// SPDX-License-Identifier: GPL-3.0-or-later
#include "DailyBackup.h"

#include "Backup.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "FileSystem.h"
#include "RegisterName.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int DailyKept = 7;
constexpr int WeeklyKept = 4;
constexpr int MonthlyKept = 12;
constexpr qint64 StaleTemporarySecs = 24 * 60 * 60;

QString CopyName(const QString &base, QDate day)
{
    return base + u'-' + day.toString(u"yyyy-MM-dd"_s) + u".mdb"_s;
}

} // namespace

QString DailyBackupName(const QString &base, QDate day)
{
    return CopyName(base, day);
}

QString BackupBaseName(const QString &registerName)
{
    if (IsServerRegister(registerName))
        return RegisterTableName.toString();
    return QFileInfo(registerName).completeBaseName();
}

QString BackupFolderFor(const QString &registerName, const QString &dataHome)
{
    QString canonical;
    if (IsServerRegister(registerName)) {
        canonical = DisplayName(registerName);
    } else {
        const QFileInfo file(registerName);
        canonical = file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath();
    }
    const QByteArray digest
        = QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256).toHex().left(8);
    return dataHome + u"/vorbany/backups/"_s + BackupBaseName(registerName) + u'-' + QString::fromLatin1(digest);
}

namespace {

// A copy or a temporary file the rotation cannot remove stays, and the user
// hears of it: nothing else would ever tell why the folder keeps growing.
void Remove(const QString &path)
{
    QFile file(path);
    if (!file.remove())
        std::fprintf(stderr, "vorbany: cannot remove the old backup %s: %s\n", qUtf8Printable(path),
                     qUtf8Printable(file.errorString()));
}

// A copy killed half-way leaves its temporary file behind: a NewFile's, or
// one named after the register, as copies were made before. One written now
// (by another start of the program) was touched moments ago; one a day
// away from the clock, either way, is nobody's any more.
void RemoveStaleTemporaries(const QString &folder, const QString &base, const QDateTime &now)
{
    const QRegularExpression temporaryName(u"^\\.(?:"_s + QRegularExpression::escape(base)
                                           + u"|vorbany\\.tmp)-[A-Za-z0-9]{6}$"_s);
    const QDir dir(folder);
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!temporaryName.match(file.fileName()).hasMatch())
            continue;
        if (qAbs(file.lastModified().secsTo(now)) > StaleTemporarySecs)
            Remove(file.filePath());
    }
}

} // namespace

namespace {

struct Copy
{
    QDate made;
    QTime closed; // none for the copy made at the start
    QString name;
};

// The copies of `base` in `folder`, at the start's or at a close.
QList<Copy> CopiesIn(const QString &folder, const QString &base)
{
    const QRegularExpression copyName(u"^"_s + QRegularExpression::escape(base)
                                      + u"-([0-9]{4}-[0-9]{2}-[0-9]{2})(?:-([0-9]{6}))?\\.mdb$"_s);
    QList<Copy> copies;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = copyName.match(name);
        if (!match.hasMatch())
            continue;
        Copy copy{QDate::fromString(match.captured(1), u"yyyy-MM-dd"_s), QTime(), name};
        if (match.hasCaptured(2))
            copy.closed = QTime::fromString(match.captured(2), u"HHmmss"_s);
        if (copy.made.isValid() && (!match.hasCaptured(2) || copy.closed.isValid()))
            copies << copy;
    }
    return copies;
}

} // namespace

QString ClosingBackupName(const QString &base, const QDateTime &when)
{
    return base + u'-' + when.toString(u"yyyy-MM-dd-HHmmss"_s) + u".mdb"_s;
}

QStringList RotateBackups(const QString &folder, const QString &base, QDate today, const QDateTime &now)
{
    RemoveStaleTemporaries(folder, base, now);
    QList<Copy> copies = CopiesIn(folder, base);
    // A copy dated after today was made while the clock was wrong: it counts
    // as today's, so it cannot hold a day's, a week's and a month's place for
    // good, and today's own copies come before it. Of one day's copies the
    // newest comes first: the last close's, the start's after them all.
    const auto counted = [today](QDate day) { return std::min(day, today); };
    std::sort(copies.begin(), copies.end(), [&counted](const Copy &a, const Copy &b) {
        if (counted(a.made) != counted(b.made))
            return counted(a.made) > counted(b.made);
        if (a.made != b.made)
            return a.made < b.made;
        if (a.closed.isValid() != b.closed.isValid())
            return a.closed.isValid();
        return a.closed > b.closed;
    });

    // Newest first, each of the three keeps the newest copy of a day, a week
    // or a month it has not seen yet, until it has its number. Today's copy
    // from the start stays beside the close's: the register as it was before
    // the day's work.
    QSet<QString> dailySeen, weeklySeen, monthlySeen;
    QStringList kept;
    for (const Copy &copy : std::as_const(copies)) {
        const QDate day = counted(copy.made);
        int weekYear = 0;
        const int week = day.weekNumber(&weekYear);
        const QString daily = day.toString(Qt::ISODate);
        const QString weekly = u"%1-%2"_s.arg(weekYear).arg(week);
        const QString monthly = u"%1-%2"_s.arg(day.year()).arg(day.month());
        bool keep = copy.made == today && !copy.closed.isValid();
        if (dailySeen.size() < DailyKept && !dailySeen.contains(daily)) {
            dailySeen.insert(daily);
            keep = true;
        }
        if (weeklySeen.size() < WeeklyKept && !weeklySeen.contains(weekly)) {
            weeklySeen.insert(weekly);
            keep = true;
        }
        if (monthlySeen.size() < MonthlyKept && !monthlySeen.contains(monthly)) {
            monthlySeen.insert(monthly);
            keep = true;
        }
        if (keep)
            kept << copy.name;
        else
            Remove(QDir(folder).filePath(copy.name));
    }
    return kept;
}

namespace {

// Today's copy by `write`, which returns false when the copy was stopped.
QString MakeDailyCopy(const QString &base, const QString &folder, QDate today,
                      const std::function<bool(const Fs::NewFile &copy)> &write)
{
    const QString target = QDir(folder).filePath(CopyName(base, today));
    // A close's copy of today is newer than any the start would make.
    const QList<Copy> copies = CopiesIn(folder, base);
    if (std::any_of(copies.cbegin(), copies.cend(), [today](const Copy &copy) { return copy.made == today; }))
        return {};
    if (!Fs::MakePrivateFolders(folder))
        throw Exception(u"cannot make the folder "_s + folder);
    {
        // Named only when whole, never over a copy another start made
        // meanwhile; the owner's alone, as the folder is.
        Fs::NewFile copy(target, Fs::NewFile::Access::Private);
        if (!write(copy) || !copy.TryCommit())
            return {};
    }
    RotateBackups(folder, base, today, QDateTime::currentDateTimeUtc());
    return target;
}

} // namespace

QString MakeDailyBackup(const QString &base, const QString &folder, QDate today, const TCopyWriter &write)
{
    return MakeDailyCopy(base, folder, today, [&write](const Fs::NewFile &copy) {
        write(copy);
        return true;
    });
}

QString MakeDailyBackup(const QString &registerPath, const QString &folder, QDate today,
                        const TCopyProgress &progress)
{
    return MakeDailyCopy(BackupBaseName(registerPath), folder, today, [&](const Fs::NewFile &copy) {
        return BackupRegisterFile(registerPath, copy.TemporaryPath(), progress);
    });
}

QString MakeClosingBackup(const QString &registerPath, const QString &folder, const QDateTime &now,
                          const TCopyProgress &progress)
{
    const QString base = BackupBaseName(registerPath);
    const QString target = QDir(folder).filePath(ClosingBackupName(base, now));
    if (!Fs::MakePrivateFolders(folder))
        throw Exception(u"cannot make the folder "_s + folder);
    {
        Fs::NewFile copy(target, Fs::NewFile::Access::Private);
        // A copy stopped goes, and the copies there stay as they are.
        if (!BackupRegisterFile(registerPath, copy.TemporaryPath(), progress))
            return {};
        // Another close in the same second made it: that one is as new.
        if (!copy.TryCommit())
            return {};
    }
    RotateBackups(folder, base, now.date(), QDateTime::currentDateTimeUtc());
    return target;
}
