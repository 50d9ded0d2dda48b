// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegisterName.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

bool IsServerRegister(const QString &dataSource)
{
    return dataSource.startsWith(u"postgresql://"_s, Qt::CaseInsensitive)
        || dataSource.startsWith(u"postgres://"_s, Qt::CaseInsensitive);
}

QString LibpqUri(const QString &uri)
{
    // Else libpq reads POSTGRESQL://... as the name of a database.
    QString out = uri;
    const qsizetype scheme = out.indexOf(u"://"_s);
    if (IsServerRegister(out) && scheme > 0)
        out.replace(0, scheme, out.left(scheme).toLower());
    return out;
}

namespace {

// Where a password may stand in a URI: user:password@ in the authority,
// and password=... among the options, however its name is spelt.
struct UriPasswordPlaces
{
    qsizetype colon = -1, at = -1; // the authority's password lies between them
    qsizetype query = -1;          // where the options begin: the '?'

    explicit UriPasswordPlaces(const QString &uri)
    {
        const qsizetype authority = uri.indexOf(u"://"_s) + 3;
        // The authority ends at the first / or ? after "://".
        qsizetype end = uri.size();
        for (QChar stop : {u'/', u'?'}) {
            const qsizetype stopAt = uri.indexOf(stop, authority);
            if (stopAt >= 0)
                end = std::min(end, stopAt);
        }
        const qsizetype lastAt = uri.lastIndexOf(u'@', end - 1);
        const qsizetype firstColon = uri.indexOf(u':', authority);
        if (lastAt >= authority && firstColon >= 0 && firstColon < lastAt) {
            colon = firstColon;
            at = lastAt;
        }
        query = uri.indexOf(u'?');
    }
    bool InAuthority() const { return colon >= 0; }
};

// Whether a query parameter's name is libpq's "password" once decoded, as
// libpq decodes it (pass%77ord is password).
bool isPasswordKey(QStringView key)
{
    return QUrl::fromPercentEncoding(key.toUtf8()) == u"password"_s;
}

// Every text in the URI that may be a password: as written and decoded,
// and what libpq itself takes for one (the last of several, say), longest
// first so that a longer one is hidden before a part of it is.
QStringList passwordsIn(const QString &uri)
{
    QStringList found;
    const UriPasswordPlaces places(uri);
    if (places.InAuthority())
        found << uri.mid(places.colon + 1, places.at - places.colon - 1);
    if (places.query >= 0) {
        for (const QString &parameter : uri.mid(places.query + 1).split(u'&')) {
            if (isPasswordKey(parameter.section(u'=', 0, 0)))
                found << parameter.section(u'=', 1);
        }
    }
    char *error = nullptr;
    if (PQconninfoOption *options = PQconninfoParse(LibpqUri(uri).toUtf8().constData(), &error)) {
        for (PQconninfoOption *option = options; option->keyword; ++option) {
            if (std::strcmp(option->keyword, "password") == 0 && option->val)
                found << QString::fromUtf8(option->val);
        }
        PQconninfoFree(options);
    }
    PQfreemem(error);
    for (qsizetype i = 0, n = found.size(); i < n; ++i)
        found << QUrl::fromPercentEncoding(found[i].toUtf8());
    found.removeAll(QString());
    found.removeDuplicates();
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return found;
}

} // namespace

bool CarriesPassword(const QString &dataSource)
{
    return IsServerRegister(dataSource) && !passwordsIn(dataSource).isEmpty();
}

QString PasswordInUriWarning()
{
    return u"warning: the register's URI holds a password, which every user of this machine can read in the "
           "process list; keep it in ~/.pgpass instead"_s;
}

QString DisplayName(const QString &dataSource)
{
    if (!IsServerRegister(dataSource))
        return dataSource;
    const UriPasswordPlaces places(dataSource);
    QString name = dataSource;
    if (places.query >= 0) {
        QStringList kept;
        for (const QString &parameter : name.mid(places.query + 1).split(u'&')) {
            if (!isPasswordKey(parameter.section(u'=', 0, 0)))
                kept << parameter;
        }
        kept.removeAll(QString());
        name.truncate(places.query);
        if (!kept.isEmpty())
            name += u'?' + kept.join(u'&');
    }
    // The authority lies before the options: removing it after them keeps
    // both places right.
    if (places.InAuthority())
        name.remove(places.colon, places.at - places.colon);
    return name;
}

QString WithoutPassword(const QString &message, const QString &dataSource)
{
    if (!IsServerRegister(dataSource))
        return message;
    QString clean = message;
    clean.replace(dataSource, DisplayName(dataSource));
    const QStringList passwords = passwordsIn(dataSource);
    // libpq quotes the piece of a URI it cannot read: a quoted piece that
    // holds a password goes whole, however short the password.
    static const QRegularExpression quoted(u"\"[^\"]*\""_s);
    QString out;
    qsizetype done = 0;
    for (auto it = quoted.globalMatch(clean); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString piece = match.captured();
        out += QStringView(clean).mid(done, match.capturedStart() - done);
        const bool holds = std::any_of(passwords.cbegin(), passwords.cend(),
                                       [&](const QString &password) { return piece.contains(password); });
        out += holds ? u"\"***\""_s : piece;
        done = match.capturedEnd();
    }
    out += QStringView(clean).mid(done);
    for (const QString &password : passwords) {
        // Too short a text to hide elsewhere would hide half of the message
        // instead.
        if (password.size() >= 3)
            out.replace(password, u"***"_s);
    }
    return out;
}
