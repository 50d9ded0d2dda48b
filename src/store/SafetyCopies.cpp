// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafetyCopies.h"

#include "FieldDefs.h"
#include "FileSystem.h"
#include "RegisterName.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Builds names for the copies a restore leaves and finds those copies again. Both functions take
// folder and name from PlaceOf, so a change to the mark or the time format must be made in the
// pattern of SafetyCopies too.
const QString Mark = u"-pred-obnovou-"_s;

// The folder and the name the copies start with.
std::pair<QDir, QString> PlaceOf(const QString &registerName)
{
    if (IsServerRegister(registerName))
        return {QDir::current(), RegisterTableName.toString()};
    // Only the last suffix is dropped: a.b.mdb gives a.b.
    const QFileInfo file(Fs::PlainPath(registerName));
    return {file.absoluteDir(), file.completeBaseName()};
}

} // namespace

QString SafetyCopyPath(const QString &registerName, const QDateTime &now)
{
    const auto [folder, name] = PlaceOf(registerName);
    const QString base = folder.absoluteFilePath(name + Mark + now.toString(u"yyyy-MM-ddTHHmmss"_s));
    // Two restores within one second each keep their own copy.
    QString path = base + u".mdb"_s;
    // The first name carries no number, so the next copies within that second end in -2, then -3.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + u"-"_s + QString::number(n) + u".mdb"_s;
    return path;
}

QFileInfoList SafetyCopies(const QString &registerName)
{
    const auto [folder, name] = PlaceOf(registerName);
    // Escaping makes a dot or bracket in the register's name match only itself.
    const QRegularExpression form(u"^"_s + QRegularExpression::escape(name + Mark)
                                  + u"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{6}(-[0-9]+)?\\.mdb$"_s);
    QFileInfoList copies;
    for (const QFileInfo &file : folder.entryInfoList({u"*.mdb"_s}, QDir::Files, QDir::Time)) {
        if (form.match(file.fileName()).hasMatch())
            copies << file;
    }
    return copies;
}
