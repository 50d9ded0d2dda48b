// SPDX-License-Identifier: GPL-3.0-or-later
#include "AdminSupport.h"
#include "Commands.h"
#include "DateText.h"
#include "DemoData.h"
#include "FieldDefs.h"
#include "FieldNames.h"
#include "FlueStore.h"
#include "RecordSql.h"
#include "RegisterDates.h"
#include "RegisterName.h"

#include <QMap>
#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Makes a new register file, empty or filled with generated customers, and prints what was made.
// The arguments are checked completely before MakeRegister() is called, which is given a callback
// that fills the register through its engine. For a demo, customers are inserted one at a time;
// those with flues first get report numbers for their visits, then the ID the database gave them,
// and only then are their flues, appliances and checks written. The numbers used are counted per
// year across all customers and stored once at the end.
constexpr qint64 MaxDemoCustomers = 100'000'000;

qint64 ParseCount(const QString &text)
{
    static const QRegularExpression digits(u"^[0-9]{1,10}$"_s);
    // Ten digits at most always fit in 64 bits, so the conversion cannot overflow. Text that does
    // not match, such as "-5" or "1e3", becomes 0 and fails the range check below, giving one
    // message for both kinds of mistake.
    const qint64 n = digits.match(text).hasMatch() ? text.toLongLong() : 0;
    if (n < 1 || n > MaxDemoCustomers)
        throw UsageError(u"--demo needs a whole number from 1 to "_s + QString::number(MaxDemoCustomers) + u", not '"_s
                         + text + u"'"_s);
    return n;
}

// The flue tables' rows of the demo customers that have flues.
class DemoFlueWriter
{
public:
    // Keeps a reference to the engine, which must therefore outlive the writer. The tables are
    // made before the statements that name them are prepared.
    explicit DemoFlueWriter(TEngine &engine)
        : m_engine(engine)
    {
        TFlueRegister::MakeTables(engine);
        const auto columns = [](std::initializer_list<QStringView> names) {
            QStringList list;
            for (QStringView name : names)
                list << name.toString();
            return list;
        };
        // The order of the columns is the order of binding in Write(): the customer is 1, the
        // eight texts 2 to 9, InService 10 and the note 11. A change here needs the same change
        // there. RETURNING hands back the new flue's ID for the rows that refer to it.
        m_flue = engine.Prepare(
            InsertSql(FlueTable::Flues,
                      columns({FlueColumn::Customer, FlueColumn::Label, FlueColumn::ObjectAddress, FlueColumn::Floor,
                               FlueColumn::Construction, FlueColumn::Liner, FlueColumn::EffectiveHeight,
                               FlueColumn::FluePipe, FlueColumn::Revision, FlueColumn::InService, FlueColumn::Note}))
            + u" RETURNING "_s + QuoteIdentifier(FlueColumn::Id));
        m_appliance = engine.Prepare(InsertSql(
            FlueTable::Appliances,
            columns({ApplianceColumn::Flue, ApplianceColumn::Kind, ApplianceColumn::Type, ApplianceColumn::Fuel,
                     ApplianceColumn::Power, ApplianceColumn::Condensing, ApplianceColumn::Seasonal,
                     ApplianceColumn::Location})));
        m_check = engine.Prepare(InsertSql(
            FlueTable::Checks,
            columns({CheckColumn::Customer, CheckColumn::Flue, CheckColumn::Date, CheckColumn::Task,
                     CheckColumn::ReportNumber, CheckColumn::FixedDefects, CheckColumn::OpenDefects,
                     CheckColumn::RemedyBy, CheckColumn::Verdict, CheckColumn::Recommendation, CheckColumn::Danger,
                     CheckColumn::Issued})));
    }

    // Numbers the visits in the order they come; returns the last one's.
    QString Number(QList<TVisit> &visits)
    {
        // A year not seen before starts at 0 in the map, so its first visit gets for example
        // 2024/0001. Four digits are a minimum width: number 10000 is written in full.
        for (TVisit &visit : visits)
            visit.reportNumber = u"%1/%2"_s.arg(visit.date.year()).arg(++m_last[visit.date.year()], 4, 10, QLatin1Char('0'));
        // Without visits the result is a null QString, the form AddDemoCustomers() recognizes as
        // an unfilled field.
        return visits.isEmpty() ? QString() : visits.last().reportNumber;
    }

    // Expects the customer IDs already set in `flues` and `visits`, and the visits already
    // numbered. Flues go first, because appliances and checks need their IDs.
    void Write(const QList<TFlue> &flues, const QList<TVisit> &visits)
    {
        QList<qint64> ids;
        for (const TFlue &flue : flues) {
            m_flue->Reset();
            int n = 1;
            m_flue->Bind(n++, flue.customerId);
            for (const QString *text : {&flue.label, &flue.objectAddress, &flue.floor, &flue.construction,
                                        &flue.liner, &flue.effectiveHeight, &flue.fluePipe, &flue.revision})
                m_flue->Bind(n++, std::optional<QString>(*text));
            m_flue->Bind(n++, qint64(flue.inService ? 1 : 0));
            m_flue->Bind(n++, std::optional<QString>(flue.note));
            m_flue->Step();
            // The ID is read from the RETURNING row between Step() and Run(). `ids` keeps the
            // order of `flues`, so a position in one is a position in the other.
            ids << m_flue->Int64(0);
            m_flue->Run();
            for (const TAppliance &a : flue.appliances) {
                m_appliance->Reset();
                m_appliance->Bind(1, ids.last());
                m_appliance->Bind(2, std::optional<QString>(a.kind));
                m_appliance->Bind(3, std::optional<QString>(a.type));
                m_appliance->Bind(4, std::optional<QString>(FuelText(a.fuel)));
                m_appliance->Bind(5, std::optional<QString>(QString::number(a.powerKw)));
                m_appliance->Bind(6, qint64(a.condensing));
                m_appliance->Bind(7, qint64(a.seasonal));
                m_appliance->Bind(8, std::optional<QString>(a.location));
                m_appliance->Run();
            }
        }
        for (const TVisit &visit : visits) {
            for (const TFlueCheck &check : visit.checks) {
                // An invalid date is bound as null rather than as an empty text.
                const auto iso = [](const QDate &date) {
                    return date.isValid() ? std::optional<QString>(date.toString(Qt::ISODate)) : std::nullopt;
                };
                m_check->Reset();
                m_check->Bind(1, visit.customerId);
                // In the demo's visits flueId is the position in `flues`, not a database ID: with
                // IDs 41 and 42 just given, flueId 1 becomes 42.
                m_check->Bind(2, ids.value(qsizetype(check.flueId)));
                m_check->Bind(3, iso(visit.date));
                // Dereferenced without a test, as is the verdict below, so a check must come with
                // both set.
                m_check->Bind(4, std::optional<QString>(TaskText(*check.task)));
                m_check->Bind(5, std::optional<QString>(visit.reportNumber));
                m_check->Bind(6, std::optional<QString>(check.fixedDefects));
                m_check->Bind(7, std::optional<QString>(check.openDefects));
                m_check->Bind(8, iso(check.remedyBy));
                m_check->Bind(9, std::optional<QString>(VerdictText(*check.verdict)));
                m_check->Bind(10, std::optional<QString>(check.recommendation));
                m_check->Bind(11, qint64(check.danger));
                m_check->Bind(12, iso(visit.issued));
                m_check->Run();
            }
        }
    }

    // The report numbers go on after the demo's.
    void Finish()
    {
        // Writes one row per year, so it must run after the last call of Number(). If 37 visits
        // were numbered in 2024, the row is 2024 and 37.
        auto counter = m_engine.Prepare(InsertSql(FlueTable::ReportNumbers, {u"Rok"_s, u"Poslední"_s}));
        for (auto it = m_last.cbegin(); it != m_last.cend(); ++it) {
            counter->Reset();
            counter->Bind(1, qint64(it.key()));
            counter->Bind(2, it.value());
            counter->Run();
        }
    }

private:
    TEngine &m_engine;
    std::unique_ptr<TStatement> m_flue, m_appliance, m_check;
    // The last number given in each year. It lives as long as the writer, so numbering runs on
    // from one customer to the next.
    QMap<int, qint64> m_last;
};

void AddDemoCustomers(TEngine &engine, qint64 customers)
{
    QStringList fields;
    for (const DemoColumn &column : DemoColumns)
        fields << column.field.toString();
    const std::unique_ptr<TStatement> insert = engine.Prepare(InsertSql(RegisterTableName, fields));
    // The same insert twice: only customers with flues need their new ID back, the others use the
    // plain statement.
    const std::unique_ptr<TStatement> insertKeyed = engine.Prepare(InsertSql(RegisterTableName, fields)
                                                                   + u" RETURNING "_s
                                                                   + QuoteIdentifier(RegisterField::Id));
    DemoFlueWriter flueWriter(engine);
    DemoCustomers demo(customers, Date());
    QList<TFlue> flues;
    QList<TVisit> visits;
    for (std::int64_t index = 0; !demo.AtEnd(); ++index) {
        DemoCustomer customer = demo.Next();
        const bool withFlues = DemoHasFlues(index);
        if (withFlues) {
            // Numbering comes before the insert because the customer's own row carries the last
            // report number. The customer's ID is known only after the insert, so it is filled in
            // further down.
            DemoFluesOf(customer, index + 1, flues, visits);
            customer.reportNumber = flueWriter.Number(visits);
        }
        TStatement &statement = withFlues ? *insertKeyed : *insert;
        for (int i = 0; i < int(DemoColumns.size()); ++i) {
            // A null text is a field nobody filled in.
            const QString &value = customer.*DemoColumns[i].value;
            // Parameters count from 1 and follow DemoColumns, the same order in which `fields` was
            // built.
            statement.Bind(i + 1, value.isNull() ? std::nullopt : std::optional<QString>(value));
        }
        if (withFlues) {
            statement.Step();
            const qint64 id = statement.Int64(0);
            statement.Run();
            // The generated flues and visits do not yet carry the stored customer's ID; Write()
            // binds what is set here.
            for (TFlue &flue : flues)
                flue.customerId = id;
            for (TVisit &visit : visits)
                visit.customerId = id;
            flueWriter.Write(flues, visits);
        } else {
            statement.Run();
        }
        statement.Reset();
    }
    flueWriter.Finish();
}

} // namespace

int Create(const TArguments &args)
{
    // Asks for all values because Value() would quietly take the last of several.
    const QStringList demo = args.Values(u"demo"_s);
    if (demo.size() > 1)
        throw UsageError(u"--demo given twice"_s);
    // 0 stands for no --demo at all; ParseCount() never returns it, so the two cases cannot be
    // confused.
    const qint64 customers = demo.isEmpty() ? 0 : ParseCount(demo[0]);
    const QString file = args.Operands(u"create"_s, {u"the FILE to make"_s})[0];

    // The callback captures by reference, so it may run only while this function is still active.
    // An empty register skips the filling and the date pattern.
    MakeRegister(file, [&](TEngine &engine) {
        if (customers > 0) {
            AddDemoCustomers(engine, customers);
            // The demo's dates are the session's.
            StoreDatePattern(engine, FormatSettings().ShortDateFormat);
        }
    });

    const QString what = customers == 0 ? u", an empty register"_s
        : customers == 1                ? u" with 1 customer"_s
                                        : u" with "_s + QString::number(customers) + u" customers"_s;
    // Reached only when MakeRegister() has returned without throwing, so a failure never prints
    // this line.
    std::printf("Created %s%s.\n", qUtf8Printable(DisplayName(file)), qUtf8Printable(what));
    return 0;
}
