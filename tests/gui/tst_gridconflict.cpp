// Two programs on one register: a change made in the grid to a record that
// another program changed or deleted meanwhile.

#include "Application.h"
#include "DBGrid.h"
#include "RegisterFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString Name = u"Příjmení a jméno:"_s;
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
        QTest::newRow("same field") << u"UPDATE \"Vorbany\" SET \"Příjmení a jméno:\" = 'Jejich' WHERE \"ID\" = 1"_s
                                    << u"Jejich"_s;
        QTest::newRow("record deleted") << u"DELETE FROM \"Vorbany\" WHERE \"ID\" = 1"_s << QString();
    }
    void changedElsewhere()
    {
        QFETCH(QString, elsewhere);
        QFETCH(QString, shownAfterEsc);
        RegisterFixture reg;
        reg.createRegister();
        reg.addNames({u"A"_s, u"B"_s});
        reg.open();
        TApplication app{u"/usr/bin/vorbany"_s};
        QList<TApplication::Box> boxes;
        app.SetMessageSink([&](const TApplication::Box &b) { boxes.append(b); });
        QWidget window;
        TDataSource source;
        source.SetDataSet(reg.table.get());
        auto *grid = new TDBGrid(&window);
        grid->setGeometry(0, 0, 600, 300);
        grid->SetDataSource(&source);
        QObject::connect(grid, &TDBGrid::errorOccurred, grid, [&app](const QString &m) { app.ShowException(m); });
        grid->SetColumns({{Name, 120}, {u"Adresa:"_s, 120}});
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QCoreApplication::processEvents();
        const auto key = [&](Qt::Key k) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, k);
            QApplication::processEvents();
        };

        // The user retypes the first name while another program changes it.
        QTest::keyClick(grid, 'x');
        QApplication::processEvents();
        if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            edit->setText(u"Naše"_s);
        reg.exec({elsewhere});
        key(Qt::Key_Down);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, RowCannotBeLocated);
        QCOMPARE(reg.table->State(), dsEdit);
        QCOMPARE(reg.table->RecNo(), 1);
        QCOMPARE(grid->model()->index(0, 0).data().toString(), u"Naše"_s);

        // Esc shows what the register holds now.
        key(Qt::Key_Escape);
        QCOMPARE(reg.table->State(), dsBrowse);
        if (shownAfterEsc.isEmpty()) {
            QCOMPARE(grid->model()->rowCount(), 1);
            QCOMPARE(grid->model()->index(0, 0).data().toString(), u"B"_s);
        } else {
            QCOMPARE(grid->model()->index(0, 0).data().toString(), shownAfterEsc);
        }
        QCOMPARE(boxes.size(), 1);
    }
};

QTEST_MAIN(TestGridConflict)
#include "tst_gridconflict.moc"
