// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Errors.h"

#include <QString>

#include <exception>

// Runs a handler so that no exception leaves it: a failure's message goes to
// `report` instead. Returns false when the handler failed.
template <typename F, typename R> bool RunGuarded(F &&handler, R &&report) noexcept
{
    try {
        handler();
        return true;
    } catch (const Exception &e) {
        report(e.Message());
    } catch (const std::exception &e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("Unknown error"));
    }
    return false;
}
