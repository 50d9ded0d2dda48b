// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordCheck.h"

#include "AdminSupport.h"
#include "DateText.h"
#include "Errors.h"
#include "FieldDefs.h"
#include "Statement.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// Checks a register's records one after another and collects what is wrong with each instead of
// stopping at the first fault. Problems takes the ID from column 0, then walks the other columns
// in the order of RegisterFields. The IDs met stay in m_ids between calls, so one TRecordCheck has
// to see the whole register to find duplicates.
constexpr int InspectionDateColumn = 5; // RegisterField::InspectionDate

bool IsUtf8(QByteArrayView bytes)
{
    // Stateless, so a sequence cut short at the end counts as an error instead of waiting for more
    // bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

QString ShownOnTerminal(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        if (IsControl(c))
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

QStringList TRecordCheck::Problems(const TRows &rows)
{
    QStringList problems;
    const QString idText = rows.IsNull(0) ? QString() : QString::fromUtf8(rows.Text(0));
    bool isNumber = false;
    const qint64 id = idText.toLongLong(&isNumber);
    const QString record = u"record ID "_s + (isNumber ? idText : u'\'' + idText + u'\'');
    if (!isNumber)
        problems << record + u": the ID is not a whole number"_s;
    else if (id <= 0)
        problems << record + u": the ID is not a positive number"_s;
    else if (m_ids.contains(id))
        problems << record + u": a second record with this ID"_s;
    // Zero and negative IDs go in as well, though reported. Text that is no number converts to 0
    // and has to stay out.
    if (isNumber)
        m_ids.insert(id);

    for (int i = 1; i < RegisterFieldCount; ++i) {
        const QString field = u", \""_s + RegisterFields[i].FieldName.toString() + u"\": "_s;
        const QByteArrayView bytes = rows.IsNull(i) ? QByteArrayView() : rows.Text(i);
        if (!IsUtf8(bytes)) {
            problems << record + field + u"not valid UTF-8: '"_s + QString::fromUtf8(bytes) + u'\'';
            // A date that does not decode is not parsed too, so a field gives one problem at most.
            continue;
        }
        // As the program's overview reads it; an empty date stops it too.
        if (i == InspectionDateColumn && !(bytes.isEmpty() && m_emptyDate == EmptyDate::Allowed)) {
            try {
                StrToDateTime(QString::fromUtf8(bytes), m_dates);
            } catch (const EConvertError &e) {
                problems << record + field + e.Message();
            }
        }
    }
    return problems;
}
