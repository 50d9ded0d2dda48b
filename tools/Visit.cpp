// SPDX-License-Identifier: GPL-3.0-or-later
// visit: records a visit as the customer card's "Nová návštěva" does, by the
// same rules through the same store, for scripts and other programs; the
// report number it issued is the last line on stdout.

#include "AdminSupport.h"
#include "Commands.h"
#include "FileSystem.h"
#include "FlueStore.h"
#include "RegisterEngine.h"
#include "RegisterName.h"

#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// What a visit is recorded from; every option fills a field of it.
struct TVisitInput
{
    // RecordVisit refuses a command line without one of the required options, so the 0 here does
    // not reach the store for want of --customer.
    qint64 customerId = 0;
    // In the order given and with repeats kept; a flue named twice is refused by the store, which
    // Reason words as FlueTwice.
    QList<qint64> flueIds;
    QDate date;
    // What was done and found, the same on every flue given.
    TFlueCheck findings;
    // Stays empty when --corrects is not given.
    QString corrects; // the report number a correction replaces
};

QDate ParseDate(const QString &option, const QString &text)
{
    // A day that does not exist, such as 2023-02-30, is refused like any other text that does not
    // read. No invalid date is returned, which lets CheckInput take an invalid deadline as one not
    // given.
    const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
    if (!date.isValid())
        throw UsageError(option + u" takes a date as YYYY-MM-DD, not '"_s + text + u"'"_s);
    return date;
}

// A word of the lists the visit dialog offers, in any case.
template <typename E> E ParseWord(const QString &what, const QString &text, const QList<E> &all, QString (*name)(E))
{
    // Gathered while searching, so the list is complete exactly when no word matched and the
    // message needs it.
    QStringList names;
    for (const E value : all) {
        if (text.trimmed().compare(name(value), Qt::CaseInsensitive) == 0)
            return value;
        names << u'"' + name(value) + u'"';
    }
    // The three texts go in with one call of arg, so a '%1' typed by the user is not taken for a
    // place to fill.
    throw Failure{ExitFailure,
                  u"unknown %1 '%2': it is one of %3; nothing was stored"_s.arg(what, text, names.join(u", "_s))};
}

// An option of the command and the field it fills: the one mapping from the
// command line to a visit's inputs.
struct TVisitOption
{
    TOption option;
    // Enforced by RecordVisit, which names the option in its error.
    bool required = false;
    // `value` is empty for an option that takes none.
    void (*read)(TVisitInput &input, const QString &value);
};

// The value name does more than show in the help: RecordVisit takes an option without one as a
// switch and passes it an empty value.
TOption Valued(const QString &name, const QString &valueName)
{
    return {QCommandLineOption(name, QString(), valueName)};
}

// Built at the first call and shared by VisitOptions, which declares the options, and RecordVisit,
// which reads them. A new option needs one more entry here. RecordVisit goes through them in this
// order, which decides which missing option is told first.
const QList<TVisitOption> &Options()
{
    static const QList<TVisitOption> options{
        {Valued(u"customer"_s, u"ID"_s), true,
         [](TVisitInput &in, const QString &v) { in.customerId = ParseId(u"--customer"_s, v); }},
        {Valued(u"flue"_s, u"ID[,ID...]"_s), true,
         [](TVisitInput &in, const QString &v) {
        // Blanks around an ID are dropped, so '3, 4' gives flues 3 and 4. An empty part, as in
        // '3,,4', is handed to ParseId like the others.
        for (const QString &id : v.split(u','))
            in.flueIds.append(ParseId(u"--flue"_s, id.trimmed()));
         }},
        {Valued(u"date"_s, u"YYYY-MM-DD"_s), true,
         [](TVisitInput &in, const QString &v) { in.date = ParseDate(u"--date"_s, v); }},
        {Valued(u"task"_s, u"TASK"_s), true,
         [](TVisitInput &in, const QString &v) { in.findings.task = ParseWord(u"task"_s, v, AllTasks(), TaskText); }},
        {Valued(u"removed"_s, u"TEXT"_s), false,
         [](TVisitInput &in, const QString &v) { in.findings.fixedDefects = v.trimmed(); }},
        {Valued(u"unremoved"_s, u"TEXT"_s), false,
         [](TVisitInput &in, const QString &v) { in.findings.openDefects = v.trimmed(); }},
        {Valued(u"deadline"_s, u"YYYY-MM-DD"_s), false,
         [](TVisitInput &in, const QString &v) { in.findings.remedyBy = ParseDate(u"--deadline"_s, v); }},
        {Valued(u"verdict"_s, u"VERDICT"_s), false,
         [](TVisitInput &in, const QString &v) {
        in.findings.verdict = ParseWord(u"verdict"_s, v, AllVerdicts(), VerdictText);
         }},
        {Valued(u"recommend"_s, u"TEXT"_s), false,
         [](TVisitInput &in, const QString &v) { in.findings.recommendation = v.trimmed(); }},
        {{QCommandLineOption(u"danger"_s)}, false, [](TVisitInput &in, const QString &) { in.findings.danger = true; }},
        {Valued(u"corrects"_s, u"NUMBER"_s), false,
         [](TVisitInput &in, const QString &v) { in.corrects = v.trimmed(); }},
        };
    return options;
}

// What the card's dialog never lets through: defects left without the date
// to remove them by, or that date without them.
void CheckInput(const TVisitInput &input)
{
    // The text was trimmed when it was read, so one of blanks alone counts as no defects.
    const bool defects = !input.findings.openDefects.isEmpty();
    // The two must be both there or both absent; which one is there picks the message.
    if (defects != input.findings.remedyBy.isValid()) {
        throw Failure{ExitFailure, defects ? u"--unremoved needs --deadline, the date to remove the defects by; "
                                             "nothing was stored"_s
                                           : u"--deadline is the date to remove the defects of --unremoved by; "
                                             "nothing was stored"_s};
    }
}

TVisit VisitOf(const TVisitInput &input)
{
    TVisit visit;
    visit.customerId = input.customerId;
    visit.date = input.date;
    visit.replaces = input.corrects;
    for (const qint64 flueId : input.flueIds) {
        // Each flue gets its own copy of the shared findings, so two flues give two checks that
        // differ in flueId alone. The customer and the date stand on the visit and are repeated on
        // each check.
        TFlueCheck check = input.findings;
        check.customerId = input.customerId;
        check.flueId = flueId;
        check.date = input.date;
        visit.checks.append(check);
    }
    return visit;
}

// The store's refusal in the tool's words.
QString Reason(const EVisitRefused &refused)
{
    using enum EVisitRefused::TReason;
    const EVisitRefused::TDetail &d = refused.Detail();
    // Worked out before the switch for the cases that show it; without a date it is empty text.
    const QString day = d.date.toString(Qt::ISODate);
    switch (refused.Reason()) {
    case NoDate: return u"the visit has no date"_s;
    case FutureDate: return u"the date %1 is after today; a visit is recorded once it has taken place"_s.arg(day);
    case UnknownCustomer: return u"there is no customer with ID %1"_s.arg(d.customerId);
    case NoFlue: return u"no flue is given"_s;
    case ForeignFlue: return u"flue ID %1 is not a flue of customer ID %2"_s.arg(d.flueId).arg(d.customerId);
    case FlueOutOfService: return u"flue ID %1 is out of service"_s.arg(d.flueId);
    case FlueTwice: return u"flue ID %1 is given twice"_s.arg(d.flueId);
    case NoTaskOrVerdict: return u"flue ID %1 has no task or verdict"_s.arg(d.flueId);
    case SecondOnTheDay:
        // The form of arg that takes several values at once wants strings, hence QString::number.
        // It also lets %2 stand twice in the text and be filled both times.
        return u"customer ID %1 already has report %2 of %3; an issued report is not changed: correct it with "
               "--corrects %2"_s.arg(QString::number(d.customerId), d.number, day);
    case UnknownReport: return u"customer ID %1 has no report %2 to correct"_s.arg(d.customerId).arg(d.number);
    case AlreadyReplaced:
        return u"report %1 was replaced by report %2 already; correct that one"_s.arg(d.number, d.replacedBy);
    }
    // Reached by a reason without a case above. The switch has no default, so a compiler that
    // warns about unhandled enumerators can point out a newly added one.
    return refused.Message();
}

} // namespace

QList<TOption> VisitOptions()
{
    QList<TOption> options;
    for (const TVisitOption &option : Options())
        options.append(option.option);
    return options;
}

int RecordVisit(const TArguments &args)
{
    TVisitInput input;
    for (const TVisitOption &option : Options()) {
        // The chain goes from the entry of the list to its TOption and on to the
        // QCommandLineOption inside, whose first name is the one looked up and shown.
        const QString name = option.option.option.names().constFirst();
        if (args.IsSet(name))
            option.read(input, option.option.option.valueName().isEmpty() ? QString() : args.Value(name));
        else if (option.required)
            throw UsageError(u"visit needs --"_s + name + u' ' + option.option.option.valueName());
    }
    const QString path = args.Operands(u"visit"_s, {u"the REGISTER"_s})[0];
    // The options, the operand and their agreement are dealt with before the register is opened,
    // so a mistake on the command line ends the command without touching it.
    CheckInput(input);
    TVisit visit = VisitOf(input);

    const std::unique_ptr<TEngine> engine = OpenRegisterEngine(path, false);
    RequireRegisterTable(*engine, path);
    TFlueRegister store(*engine);
    const QString doing = u"cannot record the visit in"_s;
    // Declared outside the try block because it is printed after the engine's work is done.
    QString number;
    try {
        WithEngine(doing, path, [&] { number = store.StoreVisit(visit); });
    } catch (const EVisitRefused &refused) {
        // A refusal by the store becomes a Failure that names the register and says that nothing
        // was stored.
        throw Failure{ExitFailure,
                      doing + u' ' + DisplayName(path) + u": "_s + Reason(refused) + u"; nothing was stored"_s};
    }
    // printf may merely fill a buffer, so the flush is what brings out a full disk or a closed
    // output. By now the visit is stored, so the message gives the report number, which would
    // otherwise be lost to the caller, and does not say that nothing was stored.
    if (std::printf("%s\n", qUtf8Printable(number)) < 0 || std::fflush(stdout) != 0) {
        throw Failure{ExitFailure,
                      u"stored report "_s + number + u" but cannot write to the standard output: "_s
                          + Fs::SystemReason(errno)};
    }
    return 0;
}
