// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A copy of the register `source` (a file, or a postgresql:// URI) made as
// `target`, which must not exist yet, as it stood at one moment; the number
// of customers copied. What `backup` does, for restore's safety copy too.
qint64 CopyRegister(const QString &source, const QString &target);
