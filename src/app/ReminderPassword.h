// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The mail server's password in the desktop's secret store, through
// QtKeychain when the build has it. Apart from the reminders' window so
// that D-Bus, QtKeychain and their #if stay out of it; without a store the
// window asks for the password each time.
class TReminderPassword : public QObject
{
    Q_OBJECT

public:
    // `key` names the password the window's fields ask for now (see Key()):
    // a read answered after they changed is dropped.
    explicit TReminderPassword(std::function<QString()> key, QObject *parent = nullptr);

    // The password's name in the store; empty without a user, as a server
    // that asks for no login has no password to keep.
    static QString Key(const QString &user, const QString &server);

    // True when the desktop's secret store keeps the password.
    bool Available() const { return m_available; }
    // What the store gave or took for the present key; empty while unknown.
    const QString &Stored() const { return m_stored; }

    // Forgets the password, then asks the store for the present key's.
    void Read();
    // Keeps `password` under the present key; a failure is shown in the
    // error box.
    void Store(const QString &password);

signals:
    // The store has the present key's password (true), or none is known.
    void Known(bool known);

private:
    std::function<QString()> m_key;
    bool m_available = false;
    QString m_stored;
};
