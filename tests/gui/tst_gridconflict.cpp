// SPDX-License-Identifier: GPL-3.0-or-later
// Two programs on one register: a change made in the grid to a record that
// another program changed or deleted meanwhile.

#include "FieldSql.h"
#include "GridFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString RowCannotBeLocated
    = u"Row cannot be located for updating. Some values may have been changed since it was last read."_s;

} // namespace

class TestGridConflict : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetFormatSettings(czechSettings()); }

    void changedElsewhere_data()
    {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("shownAfterEsc"); // empty: the row is gone
        QTest::newRow("same field") << Sql(u"UPDATE \"Vorbany\" SET {Name} = 'Jejich' WHERE \"ID\" = 1") << u"Jejich"_s;
        QTest::newRow("record deleted") << u"DELETE FROM \"Vorbany\" WHERE \"ID\" = 1"_s << QString();
    }
    void changedElsewhere()
    {
        QFETCH(QString, elsewhere);
        QFETCH(QString, shownAfterEsc);
        GridFixture f({u"A"_s, u"B"_s});

        // The user retypes the first name while another program changes it.
        QTest::keyClick(f.grid, 'x');
        QApplication::processEvents();
        if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            edit->setText(u"Naše"_s);
        f.reg.exec({elsewhere});
        f.key(Qt::Key_Down);
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].text, RowCannotBeLocated);
        QCOMPARE(f.reg.table->State(), dsEdit);
        QCOMPARE(f.reg.table->RecNo(), 1);
        QCOMPARE(f.grid->model()->index(0, 0).data().toString(), u"Naše"_s);

        // Esc shows what the register holds now.
        f.key(Qt::Key_Escape);
        QCOMPARE(f.reg.table->State(), dsBrowse);
        if (shownAfterEsc.isEmpty()) {
            QCOMPARE(f.grid->model()->rowCount(), 1);
            QCOMPARE(f.grid->model()->index(0, 0).data().toString(), u"B"_s);
        } else {
            QCOMPARE(f.grid->model()->index(0, 0).data().toString(), shownAfterEsc);
        }
        QCOMPARE(f.boxes.size(), 1);
    }
};

QTEST_MAIN(TestGridConflict)
#include "tst_gridconflict.moc"
