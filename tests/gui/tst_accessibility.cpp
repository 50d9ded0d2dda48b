// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplianceDialog.h"
#include "Application.h"
#include "SearchWindow.h"
#include "CustomerCard.h"
#include "FlueDialog.h"
#include "SweepDialog.h"
#include "Unit1.h"
#include "Unit2.h"
#include "VisitDialog.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What a screen reader takes as a control's name: its own, or on Linux
// (where a combo box's name is its text) the label that labels it.
QString LabelledAs(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    // A missing interface comes back as a text, so the caller's QCOMPARE fails showing it beside
    // the expected name.
    if (!iface)
        return u"<no interface>"_s;
    // Qt reports a buddy label as the relation "Label", which the desktop's
    // bridge hands on as "labelled by".
    const auto labels = iface->relations(QAccessible::Label | QAccessible::Labelled);
    // Returns on the first pass, so with several relations the first one decides. With no relation
    // the body never runs and the control's own name is used below.
    for (const auto &relation : labels)
        return relation.first->text(QAccessible::Name);
    return iface->text(QAccessible::Name);
}

} // namespace

// Checks, against real windows, the names, roles and colours that the desktop's accessibility and
// theme depend on. initTestCase() builds one fixture with one customer under a dark palette, and
// the tests after it share that fixture until cleanupTestCase() drops it. The naming tests run
// once per row of their _data slot: a row picks a window, finds a control in it by object name and
// compares its accessible name. The colour test reads the application's palette back, so it
// depends on the one set at the start.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // QTest pairs a test slot with the slot of the same name plus "_data", so renaming one means
    // renaming both.
    void inputsNamedByTheirLabels_data();
    void inputsNamedByTheirLabels();
    void windowsAreWindows_data();
    void windowsAreWindows();
    void cardInputsNamedByTheirLabels_data();
    void cardInputsNamedByTheirLabels();
    void systemColoursFollowThePalette();

private:
    // Owns the register and the windows for the whole run. What one test changes in them, such as
    // the table's current record, the next test finds.
    std::unique_ptr<WindowFixture> m_windows;
};

// The register, its customer and the palette are all in place before start() is called, so keep
// new preparation above that call.
void TestAccessibility::initTestCase()
{
    m_windows = std::make_unique<WindowFixture>();
    m_windows->reg.createRegister();
    // The customer whose card is opened.
    m_windows->reg.addNames({u"Novák Jan"_s});
    // A dark desktop theme.
    QPalette dark;
    // Window, Base and Button get different greys (0x30, 0x20, 0x40), so a background taken from
    // the wrong role shows up in a comparison.
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    // Set for the whole application, which lets systemColoursFollowThePalette() fetch the expected
    // colours from QApplication instead of repeating them.
    QApplication::setPalette(dark);
    m_windows->start(true);
}

void TestAccessibility::cleanupTestCase()
{
    // Destroys the fixture while the test run is still going, not later with the test object.
    m_windows.reset();
}

void TestAccessibility::inputsNamedByTheirLabels_data()
{
    // clang-format off
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    const QList<std::pair<const char *, QString>> entry{
        {"eJmenoAprijmeni", u"Jméno a příjmení:"_s}, {"eCisloZpravy", u"Číslo zprávy:"_s},
        {"eAdresa", u"Adresa:"_s}, {"eVIP", u"V.I.P."_s},
        {"eKontakt", u"Kontakt:"_s}, {"eEmail", u"Email:"_s},
        {"eVorbanyCelkem", u"Komínů celkem:"_s}, {"eKontrolovane", u"Kontrolované vorbany:"_s},
        {"eVyhovuje", u"Vyhovuje:"_s}, {"eDatumCisteni", u"Datum kontroly"_s},
        {"eDatumVystaveni", u"Datm vystavení:"_s}, {"mPoznamka", u"Poznámka:"_s},
    };
    // The control's name doubles as the row's tag. {"eAdresa", "Adresa:"} becomes row eAdresa
    // holding "PridatZaznam", "eAdresa" and "Adresa:", and the colon is part of what is compared.
    for (const auto &[control, name] : entry)
        QTest::newRow(control) << u"PridatZaznam"_s << QString::fromLatin1(control) << name;
    const QList<std::pair<const char *, QString>> main{
        {"Edit1", u"Nájít uživatele podle tel. čísla:"_s},
        {"ComboBox1", u"Hladat podle příjmění:"_s},
        {"ComboBox2", u"Hledat podle obce:"_s},
        {"RichEdit1", u"Na co se připravit?:"_s},
        {"DBGrid1", u"Vorbany - databáze:"_s},
        {"Memo1", u"Sponzorské dary"_s},
    };
    for (const auto &[control, name] : main)
        QTest::newRow(control) << u"Form1"_s << QString::fromLatin1(control) << name;
    // clang-format on
}

void TestAccessibility::inputsNamedByTheirLabels()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    // The cast gives both branches the common type QWidget *. A window value other than "Form1"
    // selects the entry window.
    QWidget *parent = window == u"Form1"_s ? static_cast<QWidget *>(m_windows->form.get()) : m_windows->entry.get();
    auto *widget = parent->findChild<QWidget *>(control);
    // Ends the row here when no child has that name, before LabelledAs() would be handed a null
    // pointer.
    QVERIFY(widget);
    QCOMPARE(LabelledAs(widget), name);
}

void TestAccessibility::windowsAreWindows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::newRow("entry window") << u"PridatZaznam"_s << u"Vorbany - Databáze v1.0: Přidat záznam"_s;
    QTest::newRow("search window") << u"TSearchWindow"_s << u"Hledat zákazníka"_s;
}

// Not a "filler": a window with its caption as its name.
void TestAccessibility::windowsAreWindows()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QWidget *widget = m_windows->entry.get();
    // The search window is looked up among the main form's children after ShowSearchWindow() has
    // run; the other row keeps the entry window chosen above.
    if (window == u"TSearchWindow"_s) {
        m_windows->form->ShowSearchWindow();
        widget = m_windows->form->findChild<TSearchWindow *>();
        QVERIFY(widget);
    }
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Window);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

void TestAccessibility::cardInputsNamedByTheirLabels_data()
{
    // clang-format off
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    const QList<std::tuple<const char *, const char *, QString>> rows{
        {"card", "FlueList", u"Spalinové cesty a spotřebiče:"_s}, {"card", "VisitList", u"Návštěvy:"_s},
        {"flue", "Oznaceni", u"Označení:"_s}, {"flue", "AdresaObjektu", u"Adresa objektu:"_s},
        {"flue", "Podlazi", u"Podlaží:"_s}, {"flue", "Provedeni", u"Provedení:"_s},
        {"flue", "Vlozka", u"Vložka:"_s}, {"flue", "UcinnaVyska", u"Účinná výška (m):"_s},
        {"flue", "Kourovod", u"Kouřovod:"_s}, {"flue", "Revize", u"Revize (číslo zprávy):"_s},
        {"flue", "Poznamka", u"Poznámka:"_s},
        {"appliance", "Druh", u"Druh:"_s}, {"appliance", "Typ", u"Typ (výrobce a model):"_s},
        {"appliance", "Palivo", u"Palivo:"_s}, {"appliance", "Vykon", u"Výkon (kW):"_s},
        {"appliance", "Kondenzacni", u"Kondenzační:"_s}, {"appliance", "Sezonni", u"Sezónní provoz:"_s},
        {"appliance", "Umisteni", u"Umístění:"_s},
        {"visit", "DatumNavstevy", u"Datum návštěvy:"_s}, {"visit", "CisloZpravy", u"Číslo zprávy:"_s},
        {"visit", "Nahrazuje", u"Nahrazuje zprávu:"_s},
        {"visit", "Ukon_1", u"Úkon:"_s}, {"visit", "OdstraneneNedostatky_1", u"Odstraněné nedostatky:"_s},
        {"visit", "NeodstraneneNedostatky_1", u"Neodstraněné nedostatky:"_s},
        {"visit", "TerminOdstraneni_1", u"Termín odstranění:"_s}, {"visit", "Zaver_1", u"Závěr:"_s},
        {"visit", "Doporuceni_1", u"Doporučení:"_s}, {"visit", "Ohrozeni_1", u"Ohrožení"_s},
        {"sweep", "Jmeno", u"Jméno:"_s}, {"sweep", "Adresa", u"Adresa:"_s}, {"sweep", "Ico", u"IČO:"_s},
        {"sweep", "Telefon", u"Telefon:"_s}, {"sweep", "Email", u"Email:"_s}, {"sweep", "Opravneni", u"Oprávnění:"_s},
    };
    // The tag joins both keys, as in "flue/Podlazi", so a failure tells which window the control
    // was sought in.
    for (const auto &[window, control, name] : rows)
        QTest::newRow((QByteArray(window) + '/' + control).constData())
            << QString::fromLatin1(window) << QString::fromLatin1(control) << name;
    // clang-format on
}

// Every input of the customer's card and its dialogs, and the card as a
// window named for its customer.
void TestAccessibility::cardInputsNamedByTheirLabels()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    TForm1 *form = m_windows->form.get();
    // The card is built from the table's current record, so the table is moved to the customer
    // whose name the title check expects.
    form->ADOTable1->First();
    TCustomerCard card(form->ADOTable1, form);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&card);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), u"Karta zákazníka – Novák Jan"_s);
    TFlue flue;
    flue.id = 1;
    flue.label = u"Komín 1"_s;
    // Declared before the dialog and therefore destroyed after it, as is the flue, so both outlive
    // a visit dialog built from them.
    TFlueRegister flues(*form->ADOConnection1);
    std::unique_ptr<QWidget> dialog;
    // "card" matches no branch and leaves the dialog null, which makes the lookup below search the
    // card itself.
    if (window == u"flue"_s)
        dialog = std::make_unique<TFlueDialog>(flue);
    else if (window == u"appliance"_s)
        dialog = std::make_unique<TApplianceDialog>(TAppliance{});
    else if (window == u"visit"_s)
        dialog = std::make_unique<TVisitDialog>(form->ADOTable1, flues, 1, QList<TFlue>{flue});
    else if (window == u"sweep"_s)
        dialog = std::make_unique<TSweepDialog>(form->ADOConnection1);
    QWidget *parent = dialog ? dialog.get() : &card;
    auto *widget = parent->findChild<QWidget *>(control);
    QVERIFY(widget);
    // A check box is named by its own text; its box labels the whole flue.
    if (qobject_cast<QCheckBox *>(widget) && !static_cast<QCheckBox *>(widget)->text().isEmpty())
        QCOMPARE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name);
    else
        QCOMPARE(LabelledAs(widget), name);
}

// The window face and the window text are the desktop's, so a dark theme
// stays readable; the colours given as fixed ones stay fixed.
void TestAccessibility::systemColoursFollowThePalette()
{
    const QPalette dark = QApplication::palette();
    // A braced list in a range-for needs elements of one type, hence the cast on both pointers.
    for (QWidget *window :
         {static_cast<QWidget *>(m_windows->form.get()), static_cast<QWidget *>(m_windows->entry.get())})
        QCOMPARE(window->palette().color(QPalette::Window), dark.color(QPalette::Window));
    // Reads the palette in effect on the control, whether the colour was inherited or set on it.
    // The window is a parameter because both windows have controls called Label1, Label6 and
    // Label7.
    const auto text = [this](QWidget *window, const char *name) {
        return window->findChild<QWidget *>(QString::fromLatin1(name))->palette().color(QPalette::WindowText);
    };
    for (const char *name : {"Datum", "Label5", "Label6", "Label8", "Label9"})
        QCOMPARE(text(m_windows->form.get(), name), dark.color(QPalette::WindowText));
    for (const char *name : {"Label1", "Label6", "Label12"})
        QCOMPARE(text(m_windows->entry.get(), name), dark.color(QPalette::WindowText));
    QCOMPARE(text(m_windows->form.get(), "Label7"), QColor(255, 0, 0));
    // Label1 here stays black, while the entry window's Label1 above follows the theme's 0xee
    // grey.
    QCOMPARE(text(m_windows->form.get(), "Label1"), QColor(0, 0, 0));
    QCOMPARE(text(m_windows->form.get(), "Label4"), QColor(128, 0, 128));
    QCOMPARE(text(m_windows->entry.get(), "Label7"), QColor(255, 0, 0));
    // The grid's cells are a text box's: the theme's too.
    auto *grid = m_windows->form->findChild<QWidget *>(u"DBGrid1"_s);
    // Base is 0x20 and Window 0x30 in this palette, so a grid painted with the window's face would
    // fail here.
    QCOMPARE(grid->palette().color(QPalette::Base), dark.color(QPalette::Base));
    QCOMPARE(grid->palette().color(QPalette::Text), dark.color(QPalette::Text));
}

// Supplies main() with a QApplication, which the widgets need, and runs the slots between
// initTestCase() and cleanupTestCase().
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
