// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlueStore.h"

#include "Connection.h"
#include "Errors.h"
#include "Statement.h"
#include "Table.h"

using namespace Qt::StringLiterals;

TFlueRegister::TFlueRegister(TEngine &engine)
    : m_engine(engine)
{
}

TFlueRegister::TFlueRegister(TADOConnection &connection)
    : m_engine(*connection.Engine())
    , m_connection(&connection)
{
}

TSweep TFlueRegister::Sweep() { return {}; }
void TFlueRegister::SaveSweep(const TSweep &) {}
QList<TFlue> TFlueRegister::Flues(qint64) { return {}; }
qint64 TFlueRegister::AddFlue(TFlue &) { return 0; }
void TFlueRegister::ChangeFlue(TFlue &) {}
void TFlueRegister::PutOutOfService(qint64) {}
QList<TVisit> TFlueRegister::Visits(qint64) { return {}; }
std::optional<TVisit> TFlueRegister::Visit(qint64, const QDate &) { return std::nullopt; }
QList<TFlueCheck> TFlueRegister::History(qint64) { return {}; }
QString TFlueRegister::PeekReportNumber(int) { return {}; }
QString TFlueRegister::StoreVisit(TVisit &) { return {}; }
QString TFlueRegister::StoreVisit(TADOTable &, TVisit &) { return {}; }
void TFlueRegister::WalkChecks(const std::function<void(const TFlueCheck &)> &) {}
void TFlueRegister::WalkDue(const QDate &, const QDate &, const std::function<void(const TDueItem &)> &) {}
bool TFlueRegister::HasFlueTables() { return false; }

QString DueWhatText(TFlueRegister::TDueItem::TWhat what)
{
    switch (what) {
    case TFlueRegister::TDueItem::TWhat::Cleaning:
        return u"čištění"_s;
    case TFlueRegister::TDueItem::TWhat::Check:
        return u"kontrola"_s;
    case TFlueRegister::TDueItem::TWhat::Inspection:
        return u"roční prohlídka"_s;
    }
    return {};
}
