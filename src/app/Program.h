// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProgramOptions.h"

#include <QLocale>

// The main block's steps after the application object: the register the
// command line names (the user's own made on the first start), the two
// windows, the message loop, and the end by a signal.
int RunProgram(const ProgramOptions &options);

// Qt's own Czech texts (standard buttons, the date picker's calendar, text
// menus) when the locale is Czech; the program's windows are Czech, so
// another language's would only mix a third one in. True when loaded.
bool LoadQtTranslations(const QLocale &locale);

// What a signal to end does: a record pending in the grid is stored as
// closing the window stores it, and the program ends even when the
// register refuses it, with the reason on standard error.
void EndBySignal(int signal);
