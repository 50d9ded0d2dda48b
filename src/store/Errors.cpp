// SPDX-License-Identifier: GPL-3.0-or-later
#include "Errors.h"

// Keeps the message twice: UTF-8 for what(), QString for Message().
Exception::Exception(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}
