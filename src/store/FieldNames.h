// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>

// The register's field names, each spelled once. The windows, vorbany-admin
// and its demo data name a field through these, so that a misspelt name
// fails to build instead of failing at run time with "Field '…' not found".
namespace RegisterField {
inline constexpr QStringView Id = u"ID";
inline constexpr QStringView Name = u"Příjmení a jméno:";
inline constexpr QStringView Address = u"Adresa:";
inline constexpr QStringView Contact = u"Kontakt:";
inline constexpr QStringView Chimneys = u"Komínů celkem:";
inline constexpr QStringView InspectionDate = u"Datum kontroly:";
inline constexpr QStringView Note = u"Poznámka:";
inline constexpr QStringView ReportNumber = u"Číslo zprávy:";
inline constexpr QStringView Email = u"Email:";
inline constexpr QStringView Inspected = u"Kontrolovaných";
inline constexpr QStringView Vip = u"VIP:";
inline constexpr QStringView Suitable = u"Vyhovující:";
inline constexpr QStringView IssueDate = u"Datum vystavení:";
} // namespace RegisterField
