// SPDX-License-Identifier: GPL-3.0-or-later
// From the overview's lines to the customers they were listed for: going to
// the customer from a line, and copying the lines with their colours.
#include "Application.h"
#include "DateText.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "RegisterFixture.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Two customers of one name, both due, and others around them; the
// overview of 15 December 2026 lists rows 0, 2 and 3.
const QList<QStringList> Customers{
    {u"Novák Jan"_s, u"Dolní 1"_s, u"1.1.2020"_s},
    {u"Dvořák Petr"_s, u"Horní 2"_s, u"1.12.2026"_s},
    {u"Novák Jan"_s, u"Zahradní 3"_s, u"1.1.2021"_s},
    {u"Tom & <Jerry>"_s, u"Krátká 4"_s, u"10.2.2026"_s},
};

struct Fixture : WindowFixture
{
    Fixture()
    {
        reg.createRegister();
        reg.addRecords({RegisterField::Name, RegisterField::Address, RegisterField::InspectionDate}, Customers);
        start();
        show();
        SetClock([] { return QDateTime(QDate(2026, 12, 15), QTime(9, 41)); });
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        box()->setFocus();
    }
    ~Fixture() { SetClock({}); }

    TRichEdit *box() const { return form->RichEdit1; }
    void caretToLine(int line)
    {
        int offset = 0;
        for (int i = 0; i < line; ++i)
            offset += box()->lineText(i).size() + 1;
        box()->setCursorPosition(offset);
    }
    QString currentAddress() const { return form->ADOTable1->FieldByName(RegisterField::Address)->AsString(); }
    QAction *goToAction(QMenu &menu) const { return menu.findChild<QAction *>(u"OverviewGoTo"_s); }
};

} // namespace

class TestOverviewCustomer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetFormatSettings(czechSettings()); }

    // Ctrl+Enter and the context menu take the grid to the record the line
    // was listed for, whichever of two of one name, wherever the grid was.
    void goesToTheLinesCustomer_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<QString>("address");
        QTest::newRow("first of one name, Ctrl+Enter") << 0 << false << u"Dolní 1"_s;
        QTest::newRow("second of one name, Ctrl+Enter") << 1 << false << u"Zahradní 3"_s;
        QTest::newRow("second of one name, menu") << 1 << true << u"Zahradní 3"_s;
        QTest::newRow("last line, menu") << 2 << true << u"Krátká 4"_s;
    }
    void goesToTheLinesCustomer()
    {
        QFETCH(int, line);
        QFETCH(bool, byMenu);
        QFETCH(QString, address);
        Fixture f;
        f.form->ADOTable1->MoveTo(1);
        f.caretToLine(line);
        if (byMenu) {
            const std::unique_ptr<QMenu> menu(f.form->CreateOverviewMenu());
            QAction *goTo = f.goToAction(*menu);
            QVERIFY(goTo);
            QVERIFY(goTo->text().startsWith(u"Přejít na zákazníka"_s));
            QVERIFY(goTo->isEnabled());
            goTo->trigger();
        } else {
            QTRY_VERIFY(f.box()->hasFocus());
            QTest::keyClick(f.box(), Qt::Key_Return, Qt::ControlModifier);
        }
        QCOMPARE(f.boxTexts(), QStringList());
        QCOMPARE(f.currentAddress(), address);
        QCOMPARE(f.box()->lineCount(), 3); // Ctrl+Enter types no line
    }

    // Lines added or removed around a line leave it its customer; a line
    // whose text was edited, and a line typed, have none: the menu entry is
    // off and Ctrl+Enter says so, the grid staying where it was.
    void editedLinesAreNotGuessed_data()
    {
        QTest::addColumn<int>("editAt");      // line whose start gets the typing
        QTest::addColumn<QString>("typed");   // "\n" a line break
        QTest::addColumn<int>("line");        // then the caret's line
        QTest::addColumn<QString>("address"); // empty: none
        QTest::newRow("line typed above") << 0 << u"\n"_s << 2 << u"Zahradní 3"_s;
        QTest::newRow("the new line itself") << 0 << u"\n"_s << 0 << QString();
        QTest::newRow("letter typed in the line") << 1 << u"x"_s << 1 << QString();
        QTest::newRow("letter typed in another line") << 0 << u"x"_s << 1 << u"Zahradní 3"_s;
    }
    void editedLinesAreNotGuessed()
    {
        QFETCH(int, editAt);
        QFETCH(QString, typed);
        QFETCH(int, line);
        QFETCH(QString, address);
        Fixture f;
        f.form->ADOTable1->MoveTo(1);
        QTRY_VERIFY(f.box()->hasFocus());
        f.caretToLine(editAt);
        if (typed == u"\n"_s)
            QTest::keyClick(f.box(), Qt::Key_Return);
        else
            QTest::keyClicks(f.box(), typed);
        f.caretToLine(line);
        const std::unique_ptr<QMenu> menu(f.form->CreateOverviewMenu());
        QCOMPARE(f.goToAction(*menu)->isEnabled(), !address.isEmpty());
        QTest::keyClick(f.box(), Qt::Key_Return, Qt::ControlModifier);
        if (address.isEmpty()) {
            QCOMPARE(f.boxTexts(),
                     QStringList{u"Tento řádek přehledu byl upraven nebo dopsán a zákazníka z něj "
                                 u"nelze určit. Vypište přehled znovu."_s});
            QCOMPARE(f.form->ADOTable1->CurrentRow(), 1);
        } else {
            QCOMPARE(f.boxTexts(), QStringList());
            QCOMPARE(f.currentAddress(), address);
        }
    }

    // The register changed since the overview: records added before the
    // line's still take the grid to it, a deleted one is reported, and a
    // record pending in the grid is stored first.
    void registerChangedSince()
    {
        Fixture f;
        TADOTable *table = f.form->ADOTable1;
        TField *name = table->FieldByName(RegisterField::Name);
        table->MoveTo(0);
        table->Insert();
        name->SetAsString(u"Novák Jan"_s);
        table->Post();
        f.caretToLine(1);
        f.form->GoToOverviewCustomer();
        QCOMPARE(table->CurrentRow(), 3);
        QCOMPARE(f.currentAddress(), u"Zahradní 3"_s);

        table->MoveTo(1);
        table->Edit();
        name->SetAsString(u"Nováková Jana"_s);
        f.box()->setFocus();
        QTRY_VERIFY(f.box()->hasFocus());
        QTest::keyClick(f.box(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(table->State(), dsBrowse);
        QCOMPARE(f.reg.scalar(Sql(u"SELECT {Name} FROM \"Vorbany\" WHERE {Address} = 'Dolní 1'")).toString(),
                 u"Nováková Jana"_s);
        QCOMPARE(f.currentAddress(), u"Zahradní 3"_s);

        table->Delete();
        table->MoveTo(0);
        f.box()->setFocus();
        QTRY_VERIFY(f.box()->hasFocus());
        QTest::keyClick(f.box(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(f.boxTexts(), QStringList{u"Zákazník z tohoto řádku přehledu už v registru není."_s});
        QCOMPARE(table->CurrentRow(), 0);
    }

    // Copied, the lines keep their colours where rich text is pasted, and
    // a name with characters special to HTML stays as it is.
    void copiesTheLinesWithTheirColours()
    {
        Fixture f;
        QTest::keyClick(f.box(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.box(), Qt::Key_C, Qt::ControlModifier);
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied && copied->hasHtml());
        QCOMPARE(copied->text(), u"Novák Jan\nNovák Jan\nTom & <Jerry>"_s);
        QTextDocument document;
        document.setHtml(copied->html());
        QStringList lines;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            lines << block.text() + u' ' + block.begin().fragment().charFormat().foreground().color().name();
        QCOMPARE(lines, (QStringList{u"Novák Jan #800080"_s, u"Novák Jan #800080"_s, u"Tom & <Jerry> #0000ff"_s}));
    }
};

QTEST_MAIN(TestOverviewCustomer)
#include "tst_overviewcustomer.moc"
