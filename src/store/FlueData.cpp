// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlueData.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Turns fuels, tasks and verdicts into their Czech words and back, and answers small questions
// about tasks, visits and company numbers. Each enum has one table of value and word pairs that
// serves both directions, so a word written by toText is found again by fromText. The order of the
// task and verdict tables is also the order in which AllTasks and AllVerdicts list them. Words
// match whatever their case and surrounding blanks, and an unknown word gives std::nullopt, which
// leaves the choice of a default to the caller.
template <typename E, size_t N>
std::optional<E> fromText(const std::array<std::pair<E, QStringView>, N> &names, QStringView text)
{
    const QStringView trimmed = text.trimmed();
    for (const auto &[value, name] : names) {
        if (trimmed.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// A value without an entry in the table gives an empty string, so a new enum value needs its pair
// here as well.
template <typename E, size_t N> QString toText(const std::array<std::pair<E, QStringView>, N> &names, E value)
{
    for (const auto &[v, name] : names) {
        if (v == value)
            return name.toString();
    }
    return {};
}

constexpr std::array<std::pair<TFuel, QStringView>, 3> Fuels{{
    {TFuel::Solid, u"pevné"},
    {TFuel::Liquid, u"kapalné"},
    {TFuel::Gas, u"plynné"},
}};
constexpr std::array<std::pair<TTask, QStringView>, 4> Tasks{{
    {TTask::Cleaning, u"čištění"},
    {TTask::Check, u"kontrola"},
    {TTask::CleaningAndCheck, u"čištění a kontrola"},
    {TTask::Revision, u"revize"},
}};
constexpr std::array<std::pair<TVerdict, QStringView>, 3> Verdicts{{
    {TVerdict::Passes, u"vyhovuje"},
    {TVerdict::PassesAfterRemedy, u"vyhovuje po odstranění nedostatků"},
    {TVerdict::Fails, u"nevyhovuje"},
}};
} // namespace

QString FuelText(TFuel fuel)
{
    return toText(Fuels, fuel);
}

std::optional<TFuel> FuelFromText(QStringView text)
{
    return fromText(Fuels, text);
}

QString TaskText(TTask task)
{
    return toText(Tasks, task);
}

std::optional<TTask> TaskFromText(QStringView text)
{
    return fromText(Tasks, text);
}

QList<TTask> AllTasks()
{
    QList<TTask> all;
    for (const auto &[task, name] : Tasks)
        all.append(task);
    return all;
}

bool TaskCleans(TTask task)
{
    return task == TTask::Cleaning || task == TTask::CleaningAndCheck;
}

bool TaskChecks(TTask task)
{
    return task == TTask::Check || task == TTask::CleaningAndCheck || task == TTask::Revision;
}

QString VerdictText(TVerdict verdict)
{
    return toText(Verdicts, verdict);
}

std::optional<TVerdict> VerdictFromText(QStringView text)
{
    return fromText(Verdicts, text);
}

QList<TVerdict> AllVerdicts()
{
    QList<TVerdict> all;
    for (const auto &[verdict, name] : Verdicts)
        all.append(verdict);
    return all;
}

bool IcoValid(QStringView ico)
{
    if (ico.size() != 8)
        return false;
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        if (ico[i] < u'0' || ico[i] > u'9')
            return false;
        if (i < 7)
            sum += (ico[i].unicode() - u'0') * (8 - i);
    }
    const int rest = sum % 11;
    // Rests 0 and 1 would give 11 and 10, which are not single digits, so they become 1 and 0. For
    // 12345679 the sum is 8+14+18+20+20+18+14 = 112, the rest 2 and the check digit 9, which
    // matches.
    const int check = rest == 0 ? 1 : rest == 1 ? 0 : 11 - rest;
    return ico[7].unicode() - u'0' == check;
}

int TVisit::passedCount() const
{
    int passed = 0;
    for (const TFlueCheck &check : checks) {
        // A verdict whose text was not recognised is empty and does not count as passed; passing
        // after a remedy does.
        if (check.verdict && *check.verdict != TVerdict::Fails)
            ++passed;
    }
    return passed;
}
