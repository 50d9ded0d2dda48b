// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "Errors.h"

using namespace Qt::StringLiterals;

void TForm1::ShowImportWindow()
{
    throw Exception(u"Tato položka zatím není hotová."_s);
}
