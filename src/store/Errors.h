// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

// Every failure the register can meet is one of these; the windows show
// Message() in the error box and go on.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const QString &message);
    QString Message() const { return m_message; }

private:
    QString m_message;
};

// A text that is not a date, or month arithmetic past the calendar's end.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A dataset used the wrong way (closed, read-only, unknown field, ...).
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// The database engine refused: its own message, unprefixed.
class EOleException : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};
