// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A column of a table as the field binding sees it, whichever engine or
// file holds it.
struct TColumnInfo
{
    QString name;
    bool isText = false;    // Jet text or memo too
    bool isInteger = false; // Jet byte, integer or long integer (autonumber too)
    QString kindName;       // as the type mismatch message names it: "WideString", "Integer", "AutoInc", ...
};
