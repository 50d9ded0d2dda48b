// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Flues, their appliances and the visits to them, kept in tables beside the
// register table. The names are what other programs see; each is spelt once.
namespace FlueTable {
inline constexpr QStringView Sweep = u"Kominík";
inline constexpr QStringView Flues = u"Spalinové cesty";
inline constexpr QStringView Appliances = u"Spotřebiče";
inline constexpr QStringView Checks = u"Kontroly";
inline constexpr QStringView ReportNumbers = u"Čísla zpráv";
// One row per report issued: what it said, kept as it was handed over.
inline constexpr QStringView IssuedReports = u"Vydané zprávy";
} // namespace FlueTable

namespace SweepColumn {
inline constexpr QStringView Name = u"Jméno";
inline constexpr QStringView Address = u"Adresa";
inline constexpr QStringView Ico = u"IČO";
inline constexpr QStringView Phone = u"Telefon";
inline constexpr QStringView Email = u"Email";
inline constexpr QStringView Licence = u"Oprávnění";
} // namespace SweepColumn

namespace FlueColumn {
inline constexpr QStringView Id = u"ID";
inline constexpr QStringView Customer = u"Zákazník";
inline constexpr QStringView Label = u"Označení";
inline constexpr QStringView ObjectAddress = u"Adresa objektu";
inline constexpr QStringView Floor = u"Podlaží";
inline constexpr QStringView Construction = u"Provedení";
inline constexpr QStringView Liner = u"Vložka";
inline constexpr QStringView EffectiveHeight = u"Účinná výška";
inline constexpr QStringView FluePipe = u"Kouřovod";
inline constexpr QStringView Revision = u"Revize";
inline constexpr QStringView InService = u"V provozu";
inline constexpr QStringView Note = u"Poznámka";
} // namespace FlueColumn

namespace ApplianceColumn {
inline constexpr QStringView Id = u"ID";
inline constexpr QStringView Flue = u"Spalinová cesta";
inline constexpr QStringView Kind = u"Druh";
inline constexpr QStringView Type = u"Typ";
inline constexpr QStringView Fuel = u"Palivo";
inline constexpr QStringView Power = u"Výkon";
inline constexpr QStringView Condensing = u"Kondenzační";
inline constexpr QStringView Seasonal = u"Sezónní";
inline constexpr QStringView Location = u"Umístění";
} // namespace ApplianceColumn

namespace CheckColumn {
inline constexpr QStringView Id = u"ID";
inline constexpr QStringView Customer = u"Zákazník";
inline constexpr QStringView Flue = u"Spalinová cesta";
inline constexpr QStringView Date = u"Datum";
inline constexpr QStringView Task = u"Úkon";
inline constexpr QStringView ReportNumber = u"Číslo zprávy";
inline constexpr QStringView FixedDefects = u"Odstraněné nedostatky";
inline constexpr QStringView OpenDefects = u"Neodstraněné nedostatky";
inline constexpr QStringView RemedyBy = u"Termín odstranění";
inline constexpr QStringView Verdict = u"Závěr";
inline constexpr QStringView Recommendation = u"Doporučení";
inline constexpr QStringView Danger = u"Ohrožení";
inline constexpr QStringView Issued = u"Vydáno";
// Not every register has it: one made by another program may lack it.
inline constexpr QStringView Replaces = u"Nahrazuje";
} // namespace CheckColumn

namespace IssuedColumn {
inline constexpr QStringView Number = u"Číslo zprávy";
inline constexpr QStringView Issued = u"Vydáno";
inline constexpr QStringView Content = u"Obsah"; // JSON, IssuedReport.h
inline constexpr QStringView Replaces = u"Nahrazuje";
inline constexpr QStringView ReplacedBy = u"Nahrazena";
} // namespace IssuedColumn

enum class TFuel { Solid, Liquid, Gas };
// "pevné", "kapalné", "plynné"
QString FuelText(TFuel fuel);
std::optional<TFuel> FuelFromText(QStringView text);

enum class TTask { Cleaning, Check, CleaningAndCheck, Revision };
// "čištění", "kontrola", "čištění a kontrola", "revize"
QString TaskText(TTask task);
std::optional<TTask> TaskFromText(QStringView text);
// Every task, in the order a visit offers them.
QList<TTask> AllTasks();
bool TaskCleans(TTask task);
bool TaskChecks(TTask task); // a revision counts as a check

enum class TVerdict { Passes, PassesAfterRemedy, Fails };
// "vyhovuje", "vyhovuje po odstranění nedostatků", "nevyhovuje"
QString VerdictText(TVerdict verdict);
std::optional<TVerdict> VerdictFromText(QStringView text);
// Every verdict, in the order a visit offers them.
QList<TVerdict> AllVerdicts();

// The sweep who issues the reports; one per register.
struct TSweep
{
    QString name;
    QString address;
    QString ico;
    QString phone;
    QString email;
    QString licence;

    bool isEmpty() const
    {
        return name.isEmpty() && address.isEmpty() && ico.isEmpty() && phone.isEmpty() && email.isEmpty()
            && licence.isEmpty();
    }
};

// Whether `ico` is eight digits whose last is the check digit of the first
// seven (weights 8 to 2, modulo 11).
bool IcoValid(QStringView ico);

struct TAppliance
{
    qint64 id = 0; // 0 until stored
    qint64 flueId = 0;
    QString kind;              // e.g. "kotel", "krbová vložka"
    QString type;              // maker and model
    TFuel fuel = TFuel::Solid; // a fuel not on record reads as solid, the strictest
    double powerKw = 0;
    bool condensing = false;
    bool seasonal = false;
    QString location;
};

struct TFlue
{
    qint64 id = 0; // 0 until stored
    qint64 customerId = 0;
    QString label;         // e.g. "Komín 1 – kuchyň"
    QString objectAddress; // empty: the customer's address
    QString floor;
    QString construction;
    QString liner;
    QString effectiveHeight;
    QString fluePipe;
    QString revision;
    bool inService = true;
    QString note;
    QList<TAppliance> appliances;
    // Read, never stored with the flue: the customer's "Datum kontroly:"
    // where it reads as a date. A flue with no visit on record counts its
    // next tasks from it, as the sweep's register did before flues.
    QDate customerInspected;
};

// What was done to one flue on one visit.
struct TFlueCheck
{
    qint64 id = 0; // 0 until stored
    qint64 customerId = 0;
    qint64 flueId = 0;
    QDate date;
    // Empty for a task text this program does not know (a foreign row).
    std::optional<TTask> task = TTask::CleaningAndCheck;
    QString reportNumber;
    QString fixedDefects;
    QString openDefects;
    QDate remedyBy; // invalid: none set
    std::optional<TVerdict> verdict = TVerdict::Passes;
    QString recommendation;
    bool danger = false;
    QDate issued;
    QString replaces; // the report number this one corrects; empty for none
};

// One visit: every flue of one customer seen on one date, under one report.
struct TVisit
{
    qint64 customerId = 0;
    QDate date;
    QDate issued;          // invalid when storing: the visit's date
    QString reportNumber;  // given when stored
    QString replaces;      // the report a correction replaces; empty for none
    QString replacedBy;    // the later report that corrects this one; empty for none
    QList<TFlueCheck> checks;

    bool replaced() const { return !replacedBy.isEmpty(); }
    int checkedCount() const { return int(checks.size()); }
    int passedCount() const;
};
