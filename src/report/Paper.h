// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

// What every page the program writes shares: the font, and texts made fit
// for one line of print.

// DejaVu Sans: it has every Czech letter on any Debian machine.
QFont TextFont(qreal points, bool bold = false);

// A register's text may hold line breaks and control characters; on paper
// they would only break the lines.
QString OneLine(const QString &text);
