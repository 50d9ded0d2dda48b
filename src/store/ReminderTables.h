// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>

// The tables in which vorbany-admin's `remind` keeps what it has sent,
// beside the register's own; the program never reads them, but every copy
// of a register carries them, and a restore keeps what they held (the mails
// went out).
namespace ReminderTable {
inline constexpr QStringView Customers = u"Připomínky";
inline constexpr QStringView Unfinished = u"Připomínky v nedokončeném PDF";
inline constexpr QStringView Flues = u"Připomínky spalinových cest";
// E-mails noted before they are sent: one left there may have gone out.
inline constexpr QStringView Sending = u"Připomínky v odesílaném e-mailu";
// In each: the customer reminded.
inline constexpr QStringView CustomerId = u"ID";
// In Flues: "flue ID|task|due date".
inline constexpr QStringView FlueTask = u"Úkon";
} // namespace ReminderTable
