#pragma once

#include <QDir>
#include <QString>

// Real Access files: the repository's, else the shared copy;
// VORBANY_ACCESS_FIXTURES names another folder holding them.
inline QString AccessFixtureDir()
{
    const QString chosen = qEnvironmentVariable("VORBANY_ACCESS_FIXTURES");
    if (!chosen.isEmpty())
        return chosen;
    if (QDir(QStringLiteral(VORBANY_FIXTURES "/access")).exists())
        return QStringLiteral(VORBANY_FIXTURES "/access");
    return QStringLiteral("/work/shared/fixtures/access");
}
