// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateText.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class TEngine;

// A register keeps the format its dates are written in, so that a register
// made under one locale reads and takes dates the same way under any other,
// and never holds two formats that no one setting reads both of. The format
// lies in a small key/value table beside "Vorbany", made the first time a
// date is written into the register; a register without it is read in the
// format its dates are found in, an empty one in the session's.
namespace RegisterSettings {
inline constexpr QStringView Table = u"Nastavení";
inline constexpr QStringView Key = u"Klíč";
inline constexpr QStringView Value = u"Hodnota";
inline constexpr QStringView DateFormat = u"Formát data";
// Written by every restore, in its transaction: a program that has the
// register open sees it change and reads the register anew.
inline constexpr QStringView Restored = u"Obnoveno";
} // namespace RegisterSettings

// One value of the settings table; none when the table or the key is not
// there.
std::optional<QString> StoredSetting(TEngine &engine, QStringView key);
// Keeps `value` under `key`, making the table when it has none; in the
// caller's transaction.
void StoreSetting(TEngine &engine, QStringView key, const QString &value);
// Marks the register restored, uniquely, in the caller's transaction.
void MarkRestored(TEngine &engine);

struct TRegisterDateFormat
{
    enum Origin { Session, Learned, Stored };
    // The short date in strftime notation, as the C library's locales give
    // it, e.g. "%-d.%-m.%Y".
    QString pattern;
    Origin origin = Session;
};

// The formats a register's dates are tried in when it keeps none: the
// session's first, then the Czech, the US and the ISO one.
QStringList CandidateDatePatterns(const TFormatSettings &session = FormatSettings());

// Finds the format of dates offered one by one: the first text that reads
// in one of the candidates decides. Only so many texts are tried, so that
// a register full of texts that are no dates still opens at once.
class TDatePatternFinder
{
public:
    explicit TDatePatternFinder(const TFormatSettings &session = FormatSettings());
    // Takes a date as stored; true once the format is found. Empty texts
    // are passed over.
    bool Offer(QStringView text);
    bool Found() const { return !m_found.isEmpty(); }
    // Whether offering more can still find it.
    bool Searching() const { return !Found() && m_tried < MaxTries; }
    // Empty until found.
    const QString &Pattern() const { return m_found; }

    static constexpr int MaxTries = 1000;

private:
    TFormatSettings m_session;
    QStringList m_candidates;
    QString m_found;
    int m_tried = 0;
};

// The session's settings, with the register's short date.
TFormatSettings WithDatePattern(const TFormatSettings &session, const QString &pattern);
// Whether `text` (a date and perhaps a time, as stored) reads in `pattern`.
bool ReadsAsDate(const QString &text, const QString &pattern, const TFormatSettings &session = FormatSettings());
// Whether the two write dates alike (C's "%m/%d/%y" and en_US's "%m/%d/%Y"
// do: years are always written whole).
bool SameDateForm(const QString &a, const QString &b);
// The last day of this year as `pattern` writes it, e.g. "31.12.2026":
// what a message shows of a format, with the day and month telling apart.
QString DateExample(const QString &pattern);

// The format the register keeps, when it keeps one that writes a date.
std::optional<QString> StoredDatePattern(TEngine &engine);
// Keeps `pattern` in the register, making the table when it has none; in
// the caller's transaction.
void StoreDatePattern(TEngine &engine, const QString &pattern);
// Forgets the format kept, so that the register's dates tell it again.
void ForgetDatePattern(TEngine &engine);
// The format of a register reached through its engine alone: the one kept,
// or the one its dates are found in (inspection dates first, then issue
// dates), or the session's.
TRegisterDateFormat FindRegisterDateFormat(TEngine &engine, const TFormatSettings &session = FormatSettings());
