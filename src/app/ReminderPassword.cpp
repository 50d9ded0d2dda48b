// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReminderPassword.h"

#include "Application.h"
#include "Errors.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#ifdef VORBANY_KEYCHAIN
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <qt6keychain/keychain.h>
#endif

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Only a secret service on the session bus keeps a password; without a
// bus nothing is asked, as D-Bus would otherwise start a bus of its own.
bool SecretStoreRuns()
{
#ifdef VORBANY_KEYCHAIN
    // The socket file in $XDG_RUNTIME_DIR counts as well as the variable, since a session may have
    // its bus there without naming it. This check must come before sessionBus(), the call that
    // connects.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && !QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/bus"_s))
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList stores{u"org.freedesktop.secrets"_s, u"org.kde.kwalletd5"_s, u"org.kde.kwalletd6"_s};
    // A store the bus can start on demand counts like a running one, so a wallet that is still
    // closed down after login does not make the password unavailable.
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    for (const QString &store : stores) {
        if (bus.interface()->isServiceRegistered(store).value() || activatable.contains(store))
            return true;
    }
#endif
    // Without VORBANY_KEYCHAIN the body above is compiled out and this is the whole answer.
    return false;
}

#ifdef VORBANY_KEYCHAIN
const QString KeychainService = u"vorbany"_s;
#endif

} // namespace

// The bus is asked once, here; Available() keeps that answer for the object's life, so a store
// that starts later goes unnoticed.
TReminderPassword::TReminderPassword(std::function<QString()> key, QObject *parent)
    : QObject(parent)
    , m_key(std::move(key))
    , m_available(SecretStoreRuns())
{
}

QString TReminderPassword::Key(const QString &user, const QString &server)
{
    if (user.trimmed().isEmpty())
        return {};
    return u"smtp "_s + user.trimmed() + u'@' + QUrl(server.trimmed()).host();
}

void TReminderPassword::Read()
{
    m_stored.clear();
    // Sent before the early return below, so listeners drop the old password even when there is
    // nothing to ask.
    emit Known(false);
#ifdef VORBANY_KEYCHAIN
    const QString key = m_key();
    if (!m_available || key.isEmpty())
        return;
    auto *job = new QKeychain::ReadPasswordJob(KeychainService, this);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, job, key] {
        // The key is built again because the fields may have changed while the store was
        // answering. An error, a missing entry included, stays silent: Known(false) has already
        // been sent.
        if (job->error() == QKeychain::NoError && key == m_key()) {
            m_stored = job->textData();
            emit Known(true);
        }
    });
    job->start();
#endif
}

void TReminderPassword::Store(const QString &password)
{
#ifdef VORBANY_KEYCHAIN
    auto *job = new QKeychain::WritePasswordJob(KeychainService, this);
    job->setKey(m_key());
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [this, job, password] {
        // The answer comes from the event loop, where no caller could catch the exception; Guard
        // has to take it here.
        Application->Guard([this, job, password] {
            if (job->error() != QKeychain::NoError)
                throw Exception(u"Heslo nelze uložit do klíčenky: "_s + job->errorString());
            // Set once the store has confirmed the write, so a failed one leaves Stored() as it
            // was.
            m_stored = password;
            emit Known(true);
        });
    });
    job->start();
#else
    Q_UNUSED(password);
#endif
}
