// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Starts `program` as on a machine without a display: no X or Wayland
// server to reach and no platform plugin chosen; the rest of the
// environment is the test's own.
inline void StartWithoutDisplay(QProcess &process, const QString &program, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
}

// A child's environment: the test's own, but none of the caller's locale;
// on the display-less offscreen platform, or on the X server `xDisplay`
// (":N") when one is given. With `home`, the child lives in that home, with
// no XDG_DATA_HOME of the caller's to lead it elsewhere.
inline QProcessEnvironment ChildEnvironment(const QString &home = {}, const QString &xDisplay = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (xDisplay.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), xDisplay);
    }
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    if (!home.isEmpty()) {
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
    }
    return env;
}
