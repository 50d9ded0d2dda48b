// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"

#include "Failure.h"

#include <QFile>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Every failure of stat counts as missing here, one for lack of access included; only a successful
// stat can refuse the path.
void RequireRegularOrMissing(const QString &path, const QString &what)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw Failure{ExitFailure, path + u" is "_s + Fs::FileKind(st.st_mode) + u", not "_s + what};
}
