// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateText.h"
#include "Errors.h"

#include <QDir>
#include <QString>

// The message of the store's exception of kind E that `action` throws; the
// empty text when it throws none.
template <typename E = Exception, typename F> QString errorOf(F &&action)
{
    try {
        action();
    } catch (const E &e) {
        return e.Message();
    }
    return {};
}

// How the Czech locale writes dates and times (glibc's cs_CZ LC_TIME).
inline TFormatSettings czechSettings()
{
    return {QStringLiteral("%-d.%-m.%Y"), QStringLiteral("%H:%M:%S"), {}, {}};
}

// Real Access files: the repository's; VORBANY_ACCESS_FIXTURES names
// another folder holding them.
inline QString accessFixtureDir()
{
    const QString chosen = qEnvironmentVariable("VORBANY_ACCESS_FIXTURES");
    if (!chosen.isEmpty())
        return chosen;
    return QStringLiteral(VORBANY_FIXTURES "/access");
}
