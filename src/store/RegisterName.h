// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The names of a register, whichever engine holds it: a file's path, or a
// postgresql:// (or postgres://) connection URI naming a server's database.

// A register as its user named it (on a command line, by the launcher),
// handed as it is to the connection that opens it.
struct TRegisterName
{
    QString dataSource = QStringLiteral("Vorbany.mdb");
};

// Whether the "Data Source" names a register on a server rather than a file.
bool IsServerRegister(const QString &dataSource);
// The register's name fit to be shown: a URI without its password.
QString DisplayName(const QString &dataSource);
// Whether a server register's URI holds a password, which every user of
// the machine can read in the process list.
bool CarriesPassword(const QString &dataSource);
// What to tell the user once when a register's URI holds a password.
QString PasswordInUriWarning();
// Replaces the URI's password wherever it appears in a message.
QString WithoutPassword(const QString &message, const QString &dataSource);
// The URI as libpq reads it: libpq knows the scheme in lower case only.
QString LibpqUri(const QString &uri);
