#include "Application.h"
#include "DBGrid.h"
#include "RegisterFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString Name = u"Příjmení a jméno:"_s;
const QString Contact = u"Kontakt:"_s;

// A grid over a small register, shown in a window with one other control
// to move the focus to.
struct GridFixture
{
    RegisterFixture reg;
    TApplication app{u"/usr/bin/vorbany"_s};
    QList<TApplication::Box> boxes;
    QList<TApplication::Box> questions;
    bool answer = true;
    QWidget window;
    TDataSource source;
    TDBGrid *grid = nullptr;
    QLineEdit *other = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit GridFixture(const QStringList &names, const QStringList &extraSql = {})
    {
        app.SetMessageSink([this](const TApplication::Box &b) { boxes.append(b); });
        app.SetConfirmAnswer([this](const TApplication::Box &b) {
            questions.append(b);
            return answer;
        });
        reg.createRegister(extraSql);
        reg.addNames(names);
        reg.open();
        source.SetDataSet(reg.table.get());
        grid = new TDBGrid(&window);
        grid->setGeometry(0, 0, 600, 300);
        other = new QLineEdit(&window);
        other->setGeometry(0, 310, 100, 20);
        grid->SetDataSource(&source);
        grid->SetColumns({{Name, 120}, {u"Adresa:"_s, 120}, {Contact, 80}});
        tester = std::make_unique<QAbstractItemModelTester>(
            grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QCoreApplication::processEvents();
    }

    TADOTable *table() const { return reg.table.get(); }
    QString cell(int row, int column) const { return grid->model()->index(row, column).data().toString(); }
    int storedCount() const { return reg.scalar(u"SELECT count(*) FROM Vorbany"_s).toInt(); }
    void type(const QString &text)
    {
        // The first key opens the cell editor, which takes the rest.
        for (const QChar c : text) {
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
            const bool ascii = c.unicode() < 128;
            QTest::keyClick(target, ascii ? c.toLatin1() : 'x');
            if (!ascii) // QTest can only click ASCII keys; put the rest in place
                if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                    edit->setText(edit->text().chopped(1) + c);
            QApplication::processEvents();
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
        QTest::keyClick(target, k, m);
        QApplication::processEvents();
    }
};

} // namespace

class TestDBGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetFormatSettings(czechSettings()); }

    void selectionFollowsTheCursorOncePerWalk()
    {
        GridFixture f({u"A"_s, u"B"_s, u"C"_s});
        QSignalSpy moved(&f.source, &TDataSource::currentMoved);
        f.table()->First();
        while (!f.table()->Eof())
            f.table()->Next();
        QTRY_COMPARE(moved.count(), 1);
        QCOMPARE(f.grid->currentIndex().row(), 2);
        QVERIFY(f.grid->selectionModel()->isRowSelected(2, {}));
        QCOMPARE(f.grid->model()->headerData(2, Qt::Vertical).toString(), u"▶"_s);
    }

    void userMovesTheCursor()
    {
        GridFixture f({u"A"_s, u"B"_s, u"C"_s});
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Down);
        QCOMPARE(f.table()->RecNo(), 3);
        f.grid->setCurrentIndex(f.grid->model()->index(0, 1));
        QCOMPARE(f.table()->RecNo(), 1);
    }

    void editIsStoredWhenMovingRows()
    {
        GridFixture f({u"A"_s, u"B"_s});
        f.type(u"Alfa"_s);
        f.key(Qt::Key_Down); // commits the cell and leaves the row
        QCOMPARE(f.table()->State(), dsBrowse);
        QCOMPARE(f.table()->RecNo(), 2);
        QCOMPARE(f.reg.scalar(u"SELECT \"Příjmení a jméno:\" FROM Vorbany WHERE ID = 1"_s).toString(), u"Alfa"_s);
        QVERIFY(f.boxes.isEmpty());
    }

    void escapeUndoesTheRecord()
    {
        GridFixture f({u"A"_s, u"B"_s});
        f.type(u"Alfa"_s);
        f.key(Qt::Key_Return); // the cell is committed, the record pending
        QCOMPARE(f.table()->State(), dsEdit);
        QCOMPARE(f.grid->model()->headerData(0, Qt::Vertical).toString(), u"I"_s);
        f.key(Qt::Key_Escape);
        QCOMPARE(f.table()->State(), dsBrowse);
        QCOMPARE(f.cell(0, 0), u"A"_s);
        f.key(Qt::Key_Down);
        QCOMPARE(f.reg.scalar(u"SELECT \"Příjmení a jméno:\" FROM Vorbany WHERE ID = 1"_s).toString(), u"A"_s);
    }

    void refusedStoreStopsTheMove()
    {
        GridFixture f({u"A"_s, u"B"_s}, {u"CREATE TRIGGER refuse BEFORE UPDATE ON Vorbany "
                                          "WHEN NEW.\"Příjmení a jméno:\" = 'bad' "
                                          "BEGIN SELECT RAISE(ABORT, 'bad name'); END"_s});
        f.type(u"bad"_s);
        f.key(Qt::Key_Down);
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].text, u"bad name."_s);
        QCOMPARE(f.boxes[0].caption, u"vorbany"_s);
        QCOMPARE(f.table()->State(), dsEdit);
        QCOMPARE(f.table()->RecNo(), 1);
        QTRY_COMPARE(f.grid->currentIndex().row(), 0);
        QCOMPARE(f.cell(0, 0), u"bad"_s);
        f.key(Qt::Key_Escape);
        QCOMPARE(f.cell(0, 0), u"A"_s);
    }

    void newRecords_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("row");
        QTest::newRow("Insert before the current") << int(Qt::Key_Insert) << 1;
        QTest::newRow("Down on the last row") << int(Qt::Key_Down) << 2;
        QTest::newRow("Tab on the last cell") << int(Qt::Key_Tab) << 2;
    }
    void newRecords()
    {
        QFETCH(int, how);
        QFETCH(int, row);
        GridFixture f({u"A"_s, u"B"_s});
        f.key(Qt::Key_Down);
        if (how == Qt::Key_Tab) {
            f.key(Qt::Key_Tab);
            f.key(Qt::Key_Tab);
        }
        f.key(Qt::Key(how));
        QCOMPARE(f.table()->State(), dsInsert);
        QCOMPARE(f.table()->CurrentRow(), row);
        QTRY_COMPARE(f.grid->currentIndex().row(), row);
        QCOMPARE(f.grid->model()->rowCount(), 3);
        QCOMPARE(f.grid->model()->headerData(row, Qt::Vertical).toString(), u"*"_s);
        // An untouched one goes away again when left.
        f.key(Qt::Key_Up);
        QCOMPARE(f.grid->model()->rowCount(), 2);
        QCOMPARE(f.table()->State(), dsBrowse);
        // A typed one is stored when left.
        f.grid->setCurrentIndex(f.grid->model()->index(1, how == Qt::Key_Tab ? 2 : 0));
        f.key(Qt::Key(how));
        f.type(u"Nový"_s);
        f.key(Qt::Key_Up);
        QCOMPARE(f.storedCount(), 3);
        QCOMPARE(f.cell(row, 0), u"Nový"_s);
        QCOMPARE(f.table()->State(), dsBrowse);
        QVERIFY(f.boxes.isEmpty());
    }

    void untouchedNewRecordDroppedWhenLeavingTheGrid()
    {
        GridFixture f({u"A"_s});
        f.key(Qt::Key_Insert);
        QCOMPARE(f.table()->State(), dsInsert);
        f.other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QCOMPARE(f.table()->State(), dsBrowse);
        QCOMPARE(f.grid->model()->rowCount(), 1);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK deletes") << true;
        QTest::newRow("Cancel keeps") << false;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, ok);
        GridFixture f({u"A"_s, u"B"_s});
        f.answer = ok;
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.questions.size(), 1);
        QCOMPARE(f.questions[0].caption, u"Confirm"_s);
        QCOMPARE(f.questions[0].text, u"Delete record?"_s);
        QCOMPARE(f.storedCount(), ok ? 1 : 2);
        QCOMPARE(f.cell(0, 0), ok ? u"B"_s : u"A"_s);
    }

    void emptyRegisterOffersOneRow()
    {
        GridFixture f({});
        QCOMPARE(f.grid->model()->rowCount(), 1);
        f.grid->setCurrentIndex(f.grid->model()->index(0, 0));
        f.type(u"První"_s);
        f.key(Qt::Key_Return);
        QCOMPARE(f.table()->State(), dsInsert);
        f.table()->First(); // any command settles it
        QCOMPARE(f.storedCount(), 1);
        QCOMPARE(f.grid->model()->rowCount(), 1);
        QCOMPARE(f.cell(0, 0), u"První"_s);
    }

    void pendingEditorTextIsStoredByACommand()
    {
        GridFixture f({u"A"_s, u"B"_s});
        f.type(u"Alfa"_s); // editor still open
        f.table()->First();
        QCOMPARE(f.reg.scalar(u"SELECT \"Příjmení a jméno:\" FROM Vorbany WHERE ID = 1"_s).toString(), u"Alfa"_s);
    }

    void closedTableShowsNothing()
    {
        GridFixture f({u"A"_s});
        f.table()->Close();
        QCOMPARE(f.grid->model()->rowCount(), 0);
    }
};

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
