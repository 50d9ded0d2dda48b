// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateText.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <vector>

// One made-up customer: the register's text fields. A null string is a
// field nobody filled in, stored as NULL.
struct DemoCustomer
{
    QString name;
    QString address;
    QString contact;
    QString email;
    QString chimneys;
    QString inspected;
    QString suitable;
    QString inspectionDate;
    QString issueDate;
    QString reportNumber;
    QString vip;
    QString note;
    QDate inspectionDay; // what inspectionDate says
};

struct TFlue;
struct TVisit;

// A few customers also have their flues on record, with appliances and a
// year of visits: a gas condensing boiler's flue and a solid-fuel one over
// 50 kW, cleaned three times. Whether customer `index` (counted from 0) is
// one of them.
bool DemoHasFlues(std::int64_t index);
// Their flues (for customer `customerId`) and visits, the last on the
// customer's inspection date; the visits' report numbers are left empty
// and each check's flueId is the index into the flues. Sets the customer's
// flue counts to match.
void DemoFluesOf(DemoCustomer &customer, qint64 customerId, QList<TFlue> &flues, QList<TVisit> &visits);

// Which register field each member fills.
struct DemoColumn
{
    QStringView field;
    QString DemoCustomer::*value;
};
extern const std::array<DemoColumn, 12> DemoColumns;

// A fixed, repeatable list of `count` customers whose inspections are spread
// evenly over the fourteen months before `today`, so that every overdue band
// of the overview has people in it. The same count on the same day (and the
// same date format) gives the same customers.
class DemoCustomers
{
public:
    DemoCustomers(std::int64_t count, const TDateTime &today);

    bool AtEnd() const { return m_index >= m_count; }
    DemoCustomer Next();

private:
    std::uint64_t Random();
    int Below(int bound) { return static_cast<int>(Random() % static_cast<std::uint64_t>(bound)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T, std::size_t N> const T &Pick(const T (&list)[N]) { return list[Below(int(N))]; }

    std::int64_t m_count;
    std::int64_t m_index = 0;
    std::int64_t m_stride = 1;
    QDate m_today;
    std::int64_t m_spanDays;
    std::vector<QString> m_dayTexts;         // index: days before today
    std::uint64_t m_state = 0x5675726261ULL; // fixed seed
};
