// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoData.h"

#include "FieldNames.h"
#include "FlueData.h"

#include <algorithm>
#include <numeric>

// Makes up customers for a demonstration register from word lists and a seeded generator, and
// gives some of them flues and visits. The DemoCustomers constructor fixes the date range and the
// order in which dates are used; Next() then draws one customer at a time, advancing the shared
// m_state and m_index. DemoFluesOf() works on a customer that Next() has filled, because it dates
// the visits from inspectionDay and overwrites the flue counts. The table here ties the text
// members to the register's fields.
const std::array<DemoColumn, 12> DemoColumns{{
    {RegisterField::Name, &DemoCustomer::name},
    {RegisterField::Address, &DemoCustomer::address},
    {RegisterField::Contact, &DemoCustomer::contact},
    {RegisterField::Chimneys, &DemoCustomer::chimneys},
    {RegisterField::InspectionDate, &DemoCustomer::inspectionDate},
    {RegisterField::Note, &DemoCustomer::note},
    {RegisterField::ReportNumber, &DemoCustomer::reportNumber},
    {RegisterField::Email, &DemoCustomer::email},
    {RegisterField::Inspected, &DemoCustomer::inspected},
    {RegisterField::Vip, &DemoCustomer::vip},
    {RegisterField::Suitable, &DemoCustomer::suitable},
    {RegisterField::IssueDate, &DemoCustomer::issueDate},
}};

using namespace Qt::StringLiterals;

namespace {

// Both forms are spelled out because the feminine one follows no single rule: Novák gives
// Nováková, but Němec gives Němcová and Novotný gives Novotná.
struct Surname
{
    QString male;
    QString female;
};

// The word lists keep their hand-made columns.
// clang-format off
const Surname Surnames[] = {
    {u"Novák"_s, u"Nováková"_s},       {u"Svoboda"_s, u"Svobodová"_s},     {u"Novotný"_s, u"Novotná"_s},
    {u"Dvořák"_s, u"Dvořáková"_s},     {u"Černý"_s, u"Černá"_s},           {u"Procházka"_s, u"Procházková"_s},
    {u"Kučera"_s, u"Kučerová"_s},      {u"Veselý"_s, u"Veselá"_s},         {u"Horák"_s, u"Horáková"_s},
    {u"Němec"_s, u"Němcová"_s},        {u"Pokorný"_s, u"Pokorná"_s},       {u"Hájek"_s, u"Hájková"_s},
    {u"Král"_s, u"Králová"_s},         {u"Jelínek"_s, u"Jelínková"_s},     {u"Růžička"_s, u"Růžičková"_s},
    {u"Beneš"_s, u"Benešová"_s},       {u"Fiala"_s, u"Fialová"_s},         {u"Sedláček"_s, u"Sedláčková"_s},
    {u"Doležal"_s, u"Doležalová"_s},   {u"Zeman"_s, u"Zemanová"_s},        {u"Kolář"_s, u"Kolářová"_s},
    {u"Čermák"_s, u"Čermáková"_s},     {u"Vaněk"_s, u"Vaňková"_s},         {u"Kříž"_s, u"Křížová"_s},
    {u"Šimek"_s, u"Šimková"_s},        {u"Štěpánek"_s, u"Štěpánková"_s},   {u"Šťastný"_s, u"Šťastná"_s},
    {u"Sýkora"_s, u"Sýkorová"_s},      {u"Moravec"_s, u"Moravcová"_s},     {u"Říha"_s, u"Říhová"_s},
    {u"Ševčík"_s, u"Ševčíková"_s},     {u"Žák"_s, u"Žáková"_s},            {u"Vaculík"_s, u"Vaculíková"_s},
    {u"Mikulenka"_s, u"Mikulenková"_s}, {u"Ondruch"_s, u"Ondruchová"_s},   {u"Pavelka"_s, u"Pavelková"_s},
    {u"Machala"_s, u"Machalová"_s},    {u"Trčka"_s, u"Trčková"_s},         {u"Zbranek"_s, u"Zbranková"_s},
    {u"Holub"_s, u"Holubová"_s},
};

const QString MaleNames[] = {
    u"Jan"_s, u"Petr"_s, u"Josef"_s, u"Pavel"_s, u"Martin"_s, u"Jiří"_s, u"Tomáš"_s, u"Jaroslav"_s,
    u"Miroslav"_s, u"Zdeněk"_s, u"Václav"_s, u"Michal"_s, u"František"_s, u"Karel"_s, u"Lukáš"_s,
    u"Jakub"_s, u"Milan"_s, u"Vladimír"_s, u"Ondřej"_s, u"Stanislav"_s, u"Radek"_s, u"Libor"_s,
};

const QString FemaleNames[] = {
    u"Marie"_s, u"Jana"_s, u"Eva"_s, u"Hana"_s, u"Anna"_s, u"Lenka"_s, u"Kateřina"_s, u"Věra"_s,
    u"Lucie"_s, u"Alena"_s, u"Petra"_s, u"Jaroslava"_s, u"Veronika"_s, u"Martina"_s, u"Ludmila"_s,
    u"Jitka"_s, u"Helena"_s, u"Zdeňka"_s, u"Markéta"_s, u"Božena"_s, u"Dagmar"_s, u"Ivana"_s,
};

const QString Streets[] = {
    u"Hlavní"_s, u"Nádražní"_s, u"Školní"_s, u"Zahradní"_s, u"Polní"_s, u"Lesní"_s, u"Krátká"_s,
    u"Palackého"_s, u"Masarykova"_s, u"Husova"_s, u"Jiráskova"_s, u"Smetanova"_s, u"Komenského"_s,
    u"Sokolská"_s, u"Luční"_s, u"Horní"_s, u"Dolní"_s, u"Za Humny"_s, u"Na Výsluní"_s, u"U Potoka"_s,
    u"Bezručova"_s, u"Tyršova"_s, u"Družstevní"_s, u"Křižná"_s,
};

const QString Towns[] = {
    u"Vsetín"_s, u"Valašské Meziříčí"_s, u"Rožnov pod Radhoštěm"_s, u"Karolinka"_s,
    u"Velké Karlovice"_s, u"Nový Hrozenkov"_s, u"Halenkov"_s, u"Huslenky"_s, u"Hovězí"_s,
    u"Janová"_s, u"Liptál"_s, u"Jablůnka"_s, u"Ratiboř"_s, u"Lidečko"_s, u"Zubří"_s, u"Zašová"_s,
    u"Kateřinice"_s, u"Valašská Bystřice"_s, u"Kelč"_s, u"Růžďka"_s, u"Bystřička"_s, u"Pržno"_s,
};

const QString Notes[] = {
    u"Pes na zahradě"_s, u"Volat předem"_s, u"Klíče u sousedky"_s, u"Kotel na tuhá paliva"_s,
    u"Plynový kotel v koupelně"_s, u"Vložkováno 2019"_s, u"Krb v obýváku"_s,
    u"Na střechu vlastní žebřík"_s, u"Platí převodem"_s, u"Zvonek nefunguje, klepat"_s,
    u"Vyměnit dvířka"_s, u"Komín bez lávky"_s, u"Jen odpoledne"_s, u"Chalupa, mimo zimu"_s,
};

// Each entry is equally likely to be picked, so listing 571 twice among the 22 gives it double the
// chance of any other prefix.
const QString PhonePrefixes[] = {
    u"601"_s, u"602"_s, u"603"_s, u"604"_s, u"605"_s, u"606"_s, u"607"_s, u"608"_s, u"702"_s, u"704"_s,
    u"720"_s, u"721"_s, u"724"_s, u"731"_s, u"736"_s, u"737"_s, u"739"_s, u"774"_s, u"775"_s, u"777"_s,
    u"571"_s, u"571"_s,
};
// clang-format on

const QString MailDomains[] = {u"example.com"_s, u"example.net"_s, u"example.org"_s};

// "Dvořáková" -> "dvorakova", for made-up mailbox names.
QString Ascii(const QString &text)
{
    QString ascii;
    // Form D splits a letter such as ř into r and a combining caron; the caron lies above 127 and
    // is dropped, as are spaces and punctuation.
    for (QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.unicode() < 128 && c.isLetterOrNumber())
            ascii += c.toLower();
    return ascii;
}

QString Digits(int value, int width)
{
    // Pads but does not cut: 7 at width 3 gives 007, and a value wider than the width keeps all
    // its digits.
    return QString::number(value).rightJustified(width, u'0');
}

} // namespace

DemoCustomers::DemoCustomers(std::int64_t count, const TDateTime &today)
    : m_count(count)
    , m_today(today.date)
{
    // Counted on the calendar, so the span varies by a few days with the date. It bounds both the
    // slots in Next() and the size of m_dayTexts.
    m_spanDays = IncMonth(today, -14).date.daysTo(m_today);

    // Customers are entered in no particular date order: visit the date slots
    // with a stride coprime to the count, so each slot is still used once.
    m_stride = std::max<std::int64_t>(1, count * 618 / 1000);
    // For a count of 10 the start is 6, which shares the factor 2, so the stride becomes 7 and the
    // slots run 0, 7, 4, 1, 8, 5, 2, 9, 6, 3. The search ends at count - 1 at the latest for
    // larger counts, as neighbouring numbers share no factor.
    while (std::gcd(m_stride, count) != 1)
        ++m_stride;

    // Only about 430 different days occur; write each one once.
    for (std::int64_t back = 0; back <= m_spanDays; ++back)
        m_dayTexts.push_back(DateToStr(TDateTime{m_today.addDays(-back)}));
}

// Each call moves m_state on, so an added or removed draw in Next() changes what is drawn after
// it, for the following customers too.
std::uint64_t DemoCustomers::Random()
{
    // splitmix64: tiny, fast, and the same on every platform and compiler.
    std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Call only while AtEnd() is false: the slot arithmetic divides by m_count, and past the last
// customer the slots would start to repeat.
DemoCustomer DemoCustomers::Next()
{
    DemoCustomer c;

    const Surname &surname = Pick(Surnames);
    const bool woman = Chance(50);
    const QString &first = woman ? Pick(FemaleNames) : Pick(MaleNames);
    const QString &last = woman ? surname.female : surname.male;
    c.name = last + u' ' + first;

    const QString &town = Pick(Towns);
    if (Chance(25)) // villages without street names
        c.address = town + u' ' + QString::number(1 + Below(700));
    else
        c.address = Pick(Streets) + u' ' + QString::number(1 + Below(250)) + u", "_s + town;

    if (!Chance(5))
        c.contact = Pick(PhonePrefixes) + u' ' + Digits(Below(1000), 3) + u' ' + Digits(Below(1000), 3);

    if (!Chance(25)) {
        // For Jan Novák the three forms are jan.novak, novak.jan and, with 7 drawn, jnovak07.
        switch (Below(3)) {
        case 0: c.email = Ascii(first) + u'.' + Ascii(last); break;
        case 1: c.email = Ascii(last) + u'.' + Ascii(first); break;
        default: c.email = Ascii(first).left(1) + Ascii(last) + Digits(Below(100), 2); break;
        }
        c.email += u'@' + Pick(MailDomains);
    }

    const int roll = Below(100);
    // The limits give one chimney to 45 customers in 100, two to 35, three to 14 and four to 6.
    const int chimneys = roll < 45 ? 1 : roll < 80 ? 2 : roll < 94 ? 3 : 4;
    // The test for more than one chimney also keeps the bound of Below() above zero. With three
    // chimneys, a partial inspection covers one or two.
    const int inspected = chimneys > 1 && Chance(15) ? 1 + Below(chimneys - 1) : chimneys;
    // At least one chimney is inspected, so the bound is never zero, and suitable <= inspected <=
    // chimneys holds.
    const int suitable = Chance(15) ? Below(inspected) : inspected;
    c.chimneys = QString::number(chimneys);
    c.inspected = QString::number(inspected);
    c.suitable = QString::number(suitable);

    // Slot s of the count covers the days back 1 + [s, s + 1) * span / count.
    const std::int64_t slot = m_index * m_stride % m_count;
    // With 10 customers, a span of 426 days and slot 7, this gives 299 to 341 days back. The last
    // slot reaches m_spanDays at most, the last index of m_dayTexts, and the 1 keeps inspections
    // before today.
    const std::int64_t back = 1 + (slot * m_spanDays + Below(int(m_spanDays))) / m_count;
    c.inspectionDate = m_dayTexts[back];
    c.inspectionDay = m_today.addDays(-back);
    // Issued up to seven days after the inspection but not after today: 3 days back with 5 drawn
    // would be -2 and is held at 0.
    c.issueDate = m_dayTexts[std::max<std::int64_t>(0, back - Below(8))];
    // The year is that of the inspection, even if the issue date falls in the next one. The number
    // is drawn at random, so two customers may share it.
    c.reportNumber = QString::number(m_today.addDays(-back).year()) + u'/' + Digits(1 + Below(1500), 4);

    if (Chance(10))
        c.vip = u"ano"_s;

    const int notes = Below(100);
    // Below 70 the note stays null, so it counts as not filled in; 70 to 91 gives one note, and
    // from 92 a second is tried.
    if (notes >= 70) {
        const QString &note = Pick(Notes);
        c.note = note;
        if (notes >= 92) {
            const QString &more = Pick(Notes);
            // Pick() returns references into Notes, so equal addresses mean the same entry was
            // drawn twice, and it is not repeated.
            if (&more != &note)
                c.note += u"\r\n"_s + more;
        }
    }

    ++m_index;
    return c;
}

bool DemoHasFlues(std::int64_t index)
{
    // Picks the indexes 3, 53, 103 and so on; a list of three customers or fewer has none.
    return index % 50 == 3;
}

void DemoFluesOf(DemoCustomer &customer, qint64 customerId, QList<TFlue> &flues, QList<TVisit> &visits)
{
    flues.clear();
    visits.clear();
    TFlue gas;
    gas.customerId = customerId;
    gas.label = u"Komín 1 – kuchyň"_s;
    gas.floor = u"1. NP"_s;
    gas.construction = u"systémový, plast"_s;
    gas.liner = u"PP DN 80"_s;
    gas.effectiveHeight = u"7 m"_s;
    TAppliance boiler;
    boiler.kind = u"kotel"_s;
    boiler.type = u"Vaillant ecoTEC plus"_s;
    boiler.fuel = TFuel::Gas;
    boiler.powerKw = 24;
    boiler.condensing = true;
    boiler.location = u"kuchyň"_s;
    gas.appliances = {boiler};

    TFlue solid;
    solid.customerId = customerId;
    solid.label = u"Komín 2 – kotelna"_s;
    solid.floor = u"1. PP"_s;
    solid.construction = u"zděný"_s;
    solid.liner = u"nerez DN 200"_s;
    solid.effectiveHeight = u"9 m"_s;
    solid.fluePipe = u"ocel 1,5 m"_s;
    TAppliance stove;
    stove.kind = u"kotel"_s;
    stove.type = u"Viadrus Hercules U26"_s;
    stove.fuel = TFuel::Solid;
    stove.powerKw = 62;
    stove.location = u"kotelna"_s;
    solid.appliances = {stove};
    // The order matters: the checks below refer to the gas flue as 0 and the solid-fuel flue as 1.
    flues = {gas, solid};

    // Every four months the solid-fuel flue is cleaned, the last time
    // both flues are cleaned and checked: a year of visits ending on the
    // inspection date.
    const QDate last = customer.inspectionDay;
    // Months before the last visit, oldest first: an inspection on 15 September gives visits on 15
    // January, 15 May and 15 September.
    for (int back : {8, 4, 0}) {
        TVisit visit;
        visit.customerId = customerId;
        visit.date = IncMonth(TDateTime{last}, -back).date;
        visit.issued = visit.date;
        TFlueCheck check;
        check.flueId = 1;
        check.task = back == 0 ? TTask::CleaningAndCheck : TTask::Cleaning;
        check.verdict = TVerdict::Passes;
        visit.checks.append(check);
        // The list already holds its own copy of the solid-fuel check, so the same variable can be
        // refilled for the gas flue. Prepending puts the checks in the order of the flues.
        if (back == 0) {
            check.flueId = 0;
            check.task = TTask::CleaningAndCheck;
            // Varies the outcome by ID: customer 6 passes after a remedy and gets a defect text,
            // customer 7 simply passes.
            check.verdict = customerId % 3 == 0 ? TVerdict::PassesAfterRemedy : TVerdict::Passes;
            if (check.verdict == TVerdict::PassesAfterRemedy)
                check.fixedDefects = u"uvolněný spoj kouřovodu, dotaženo"_s;
            visit.checks.prepend(check);
        }
        visits.append(visit);
    }
    // Replaces the counts Next() drew, which could be anything from one to four chimneys, so store
    // the customer's text fields only after this call.
    customer.chimneys = u"2"_s;
    customer.inspected = u"2"_s;
    customer.suitable = u"2"_s;
}
