// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Errors.h"

#include <QString>

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Ends the program with one line on stderr and an exit status; one of the
// store's exceptions, so that main catches the one family.
class Failure : public Exception
{
public:
    Failure(int exitCode, const QString &message)
        : Exception(message)
        , m_exitCode(exitCode)
    {
    }
    int ExitCode() const { return m_exitCode; }

private:
    int m_exitCode;
};

// The exit status a failure ends the program with: its own, else
// ExitFailure.
inline int ExitCodeOf(const Exception &e)
{
    const auto *failure = dynamic_cast<const Failure *>(&e);
    return failure ? failure->ExitCode() : ExitFailure;
}

inline Failure UsageError(const QString &message)
{
    return {ExitUsage, message + QStringLiteral(" (see vorbany-admin --help)")};
}
