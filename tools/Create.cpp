// SPDX-License-Identifier: GPL-3.0-or-later
#include "AdminSupport.h"
#include "Commands.h"
#include "DateText.h"
#include "DemoData.h"
#include "RecordSql.h"
#include "RegisterDates.h"
#include "RegisterName.h"

#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MaxDemoCustomers = 100'000'000;

qint64 ParseCount(const QString &text)
{
    static const QRegularExpression digits(u"^[0-9]{1,10}$"_s);
    const qint64 n = digits.match(text).hasMatch() ? text.toLongLong() : 0;
    if (n < 1 || n > MaxDemoCustomers)
        throw UsageError(u"--demo needs a whole number from 1 to "_s + QString::number(MaxDemoCustomers) + u", not '"_s
                         + text + u"'"_s);
    return n;
}

void AddDemoCustomers(TEngine &engine, qint64 customers)
{
    QStringList fields;
    for (const DemoColumn &column : DemoColumns)
        fields << column.field.toString();
    const std::unique_ptr<TStatement> insert = engine.Prepare(InsertSql(RegisterTableName, fields));
    DemoCustomers demo(customers, Date());
    while (!demo.AtEnd()) {
        const DemoCustomer customer = demo.Next();
        for (int i = 0; i < int(DemoColumns.size()); ++i) {
            // A null text is a field nobody filled in.
            const QString &value = customer.*DemoColumns[i].value;
            insert->Bind(i + 1, value.isNull() ? std::nullopt : std::optional<QString>(value));
        }
        insert->Run();
        insert->Reset();
    }
}

} // namespace

int Create(const QStringList &args)
{
    QStringList rest;
    qint64 customers = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--demo"_s) {
            if (customers > 0)
                throw UsageError(u"--demo given twice"_s);
            if (++i == args.size())
                throw UsageError(u"--demo needs a number of customers"_s);
            customers = ParseCount(args[i]);
        } else {
            rest << args[i];
        }
    }
    const QString file = Operands(u"create"_s, rest, {u"the FILE to make"_s})[0];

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
    std::printf("Created %s%s.\n", qUtf8Printable(DisplayName(file)), qUtf8Printable(what));
    return 0;
}
