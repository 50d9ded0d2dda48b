// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldSql.h"
#include "RegisterFixture.h"

#include "FoldedTexts.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Rows = QList<int>;

// Name, address, phone, e-mail; a null QString is no value.
const QList<QStringList> Customers{
    {u"Černá Jana"_s, u"Karolinka 12"_s, u"702 348 696"_s, u"jana@cerna.cz"_s},
    {u"Černý Petr"_s, u"Zlín, Dlouhá 5"_s, u"777 111 222"_s, QString()},
    {u"Novák Jan"_s, u"Karolinka 300"_s, QString(), u"NOVAK@Example.COM"_s},
    {QString(), QString(), QString(), QString()},
    {u"ŠŤASTNÝ Řehoř"_s, u"Vsetín\tHorní"_s, u"+420 603 000 111"_s, u""_s},
};

// The texts of one customer as the table hands them over: UTF-8 views
// into bytes that live as long as the list.
struct Entries
{
    // Owns the UTF-8 bytes that the views from operator[] point into, so an Entries must outlive
    // the use of those views.
    QList<std::array<QByteArray, 4>> bytes;
    explicit Entries(const QList<QStringList> &customers)
    {
        for (const QStringList &c : customers)
            bytes.append({c[0].toUtf8(), c[1].toUtf8(), c[2].toUtf8(), c[3].toUtf8()});
    }
    // Gives the four texts in the order of Customers: name, address, phone, e-mail. Nothing is
    // copied here.
    TFoldedTexts::Texts operator[](int i) const
    {
        TFoldedTexts::Texts texts;
        for (int part = 0; part < 4; ++part)
            texts[part] = QUtf8StringView(bytes[i][part]);
        return texts;
    }
};

Rows found(const TFoldedTexts &folded, const QString &query)
{
    // One stale row number, 7, is put in beforehand: a find() that appended to the list, or
    // returned early on an empty query without clearing it, would hand the 7 back and fail.
    std::vector<int> rows{7}; // what the last search left
    folded.find(query, rows);
    return Rows(rows.cbegin(), rows.cend());
}

// Builds a fresh copy from plain lists. The entries die on return, so the result is usable only
// because the folded texts are held apart from the views make() is given.
TFoldedTexts foldedOf(const QList<QStringList> &customers)
{
    const Entries entries(customers);
    TFoldedTexts folded;
    folded.make(int(customers.size()), [&](int row) { return entries[row]; });
    return folded;
}

// The lookups as a plain walk compares: the reference for SeekValue.
void walkTo(TADOTable &table, int field, const QString &text)
{
    // The current record is tested first, so a match there moves nothing. A match leaves Eof()
    // false; a miss runs to the end and leaves it true.
    while (!table.Eof()) {
        if (table.CurrentValueEquals(field, text))
            return;
        table.Next();
    }
}

} // namespace

// Tests the search on two levels. The first tests drive TFoldedTexts directly with rows from
// memory, where filler rows and text lengths can be chosen freely; the later ones go through a
// table on a real register, where edits, deletes and refused posts must reach the same copy.
// Expected results are either row numbers written out by hand or the answer of a slower reference:
// a fresh copy in keptInStep(), a plain walk in seekValueAsAWalk().
class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetFormatSettings(czechSettings()); }

    void find_data()
    {
        QTest::addColumn<QString>("query");
        // Row numbers count from 0 in Customers, and are expected in ascending order.
        QTest::addColumn<Rows>("rows");
        QTest::newRow("without diacritics") << u"cerna"_s << Rows{0};
        QTest::newRow("capitals, several") << u"ČERN"_s << Rows{0, 1};
        // The query loses its diacritics as the register does, but cerny is still not part of
        // cerna, so Jana stays out.
        QTest::newRow("diacritics as typed") << u"černý"_s << Rows{1};
        QTest::newRow("capitals in the register") << u"šťastný řehoř"_s << Rows{4};
        QTest::newRow("phone without spaces") << u"702348696"_s << Rows{0};
        // The query is split at its space into 70234 and 8696, and both are parts of the phone
        // once its own spaces are gone.
        QTest::newRow("phone, spaces elsewhere") << u"70234 8696"_s << Rows{0};
        // The match crosses a space of the stored phone: 000 111 is searched as 000111, which
        // holds 0111.
        QTest::newRow("last digits") << u"0111"_s << Rows{4};
        QTest::newRow("phone with prefix") << u"+420603"_s << Rows{4};
        QTest::newRow("village") << u"Karolinka"_s << Rows{0, 2};
        QTest::newRow("e-mail") << u"novak@example.com"_s << Rows{2};
        QTest::newRow("name or e-mail") << u"jan"_s << Rows{0, 2};
        QTest::newRow("street with comma") << u"zlin, dlouha"_s << Rows{1};
        QTest::newRow("tab in the register is a space") << u"vsetin hor"_s << Rows{4};
        QTest::newRow("spaces around") << u"  novák "_s << Rows{2};
        // The name gives one word and the address the other; both belong to row 1.
        QTest::newRow("words across fields") << u"petr zlin"_s << Rows{1};
        QTest::newRow("none") << u"Vorbany"_s << Rows{};
        // A query without a word finds nothing, not every row. The case with only spaces is the
        // same.
        QTest::newRow("empty text") << QString() << Rows{};
        QTest::newRow("only spaces") << u"   "_s << Rows{};
        QTest::newRow("longer than every text") << u"karolinka300karolinka"_s << Rows{};
    }
    void find()
    {
        QFETCH(QString, query);
        QFETCH(Rows, rows);
        // Rows nothing matches after them, so that a few rows are few.
        QList<QStringList> customers = Customers;
        for (int i = 0; i < 200; ++i)
            customers.append({u"Y"_s, u"Y"_s, u"9"_s, QString()});
        const TFoldedTexts folded = foldedOf(customers);
        QCOMPARE(found(folded, query), rows);
        // Among the rows a shorter query found, as when typing on.
        std::vector<int> among = {0, 1, 2, 3, 4}, narrowed;
        // The third argument limits the search to the rows listed. The first five hold all the
        // expected rows, so the result must be the same as without the limit.
        folded.find(query, narrowed, &among);
        QCOMPARE(Rows(narrowed.cbegin(), narrowed.cend()), rows);
        // Row 3 has no texts and never matches, so row 1 is all that can remain: for ČERN the rows
        // 0 and 1 shrink to 1.
        among = {1, 3};
        // The list still holds the last result, which has to be replaced and not added to.
        folded.find(query, narrowed, &among);
        QCOMPARE(Rows(narrowed.cbegin(), narrowed.cend()), Rows{rows.contains(1) ? Rows{1} : Rows{}});
    }

    // Every word of the query, in any order, in any of the four texts.
    void findByWords_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<Rows>("rows");
        QTest::newRow("one word, as before") << u"stastn"_s << Rows{0, 1};
        QTest::newRow("name as written") << u"stastna jirina"_s << Rows{0};
        QTest::newRow("name the other way round") << u"jirina stastna"_s << Rows{0};
        QTest::newRow("diacritics and capitals") << u"JIŘINA Šťastná"_s << Rows{0};
        QTest::newRow("name and street") << u"stastna zahradni"_s << Rows{0};
        QTest::newRow("street and name") << u"zahradni stastn"_s << Rows{0, 1};
        QTest::newRow("name and e-mail") << u"karel mail.cz"_s << Rows{1};
        // The spaces split the phone into three words, each of which is found in the phone of row
        // 0, while the name supplies the fourth.
        QTest::newRow("phone with its spaces and a name") << u"702 348 696 jirina"_s << Rows{0};
        QTest::newRow("phone without spaces and a town") << u"vsetin 777111222"_s << Rows{1};
        // Two words match row 0, but one word missing is enough to drop the row.
        QTest::newRow("a word in no field") << u"stastna jirina nikde"_s << Rows{};
        // Each word is found somewhere, but no one row has both.
        QTest::newRow("words of two customers") << u"jirina karel"_s << Rows{};
        QTest::newRow("extra spaces") << u"   jirina    stastna  "_s << Rows{0};
        QTest::newRow("a tab between") << u"jirina\tstastna"_s << Rows{0};
        // A repeated word does not need two occurrences: Jiřina Malá has the name once and is
        // found.
        QTest::newRow("a word twice") << u"jirina jirina"_s << Rows{0, 2};
        QTest::newRow("a word within another") << u"zahradni zahrad"_s << Rows{0, 1};
        // The words may even overlap: in stastna, stast and tna share the middle t. Row 1 has
        // stastny, which lacks tna.
        QTest::newRow("parts of one word") << u"stast tna"_s << Rows{0};
    }
    void findByWords()
    {
        QFETCH(QString, query);
        QFETCH(Rows, rows);
        QList<QStringList> customers{
            {u"Šťastná Jiřina"_s, u"Zahradní 5, Vsetín"_s, u"702 348 696"_s, u"jirina@posta.cz"_s},
            {u"Šťastný Karel"_s, u"Zahradní 7, Vsetín"_s, u"777 111 222"_s, u"karel@mail.cz"_s},
            {u"Jiřina Malá"_s, u"Lesní 1, Karolinka"_s, QString(), QString()},
        };
        // Few and many rows: the words narrowed row by row, and pass by pass.
        for (const int more : {0, 400}) {
            // The second round adds its 400 rows to the same three customers, so the expected row
            // numbers hold for both sizes.
            for (int i = 0; i < more; ++i)
                customers.append({u"Y"_s, u"Y"_s, u"9"_s, QString()});
            const TFoldedTexts folded = foldedOf(customers);
            QCOMPARE(found(folded, query), rows);
            std::vector<int> among = {0, 1, 2}, narrowed;
            folded.find(query, narrowed, &among);
            QCOMPARE(Rows(narrowed.cbegin(), narrowed.cend()), rows);
        }
    }

    // Rows long enough for the sixteen-at-a-time scan, with hits at every
    // offset of it and at the very end.
    void findAtEveryOffset()
    {
        QList<QStringList> customers;
        // Row i has i letters before the word, so the hits start at offsets 0 to 39 and the word
        // lies across the boundaries at 16 and 32 in some rows.
        for (int i = 0; i < 40; ++i)
            customers.append({QString(i, u'x') + u"Hledaný"_s, QString(), QString(), QString()});
        // Here the hit is in the fourth text of the last row and ends with it, where a scan that
        // stops a block early would miss it.
        customers.append({u"x"_s, QString(), QString(), u"na konci hledany"_s});
        Rows all(customers.size());
        std::iota(all.begin(), all.end(), 0);
        QCOMPARE(found(foldedOf(customers), u"hledaný"_s), all);
        // Row 0 has no x before the word. The last row has its x in the name and the word in the
        // e-mail, so a match would mean the texts had run together. That leaves rows 1 to 39.
        QCOMPARE(found(foldedOf(customers), u"xh"_s), all.mid(1, 39));
    }

    // Every change leaves the copy as a fresh one of the rows as they are.
    void keptInStep()
    {
        QList<QStringList> customers = Customers;
        TFoldedTexts folded = foldedOf(customers);
        const QStringList longer{u"Karolína Dlouhé-Jméno"_s, u"Karolinka 1"_s, u"1 2 3"_s, QString()};
        const QStringList shorter{u"K"_s, QString(), QString(), QString()};
        // Compares with a copy made anew from the list, so each change below has to be made to
        // both the folded texts and the customers before this is called.
        const auto check = [&] {
            for (const QString &query : {u"karol"_s, u"cern"_s, u"123"_s, u"k"_s, u"0111"_s})
                QCOMPARE(found(folded, query), found(foldedOf(customers), query));
        };
        // Kept in a variable because the views taken from it below must stay valid through the
        // last append.
        Entries changes({longer, shorter});
        // Goes in before the old row 1, so the rows from there on move up by one.
        folded.insert(1, changes[0]);
        customers.insert(1, longer);
        check();
        // Much shorter than the texts it replaces: leftovers of the old row would still be found
        // by cern.
        folded.replace(0, changes[1]);
        customers[0] = shorter;
        check();
        folded.replace(3, changes[0]);
        customers[3] = longer;
        check();
        folded.remove(2);
        customers.removeAt(2);
        check();
        // The row number is taken from the list, so this has to come before the list loses its own
        // last row.
        folded.remove(customers.size() - 1);
        customers.removeLast();
        folded.append(changes[1]);
        customers.append(shorter);
        check();
        QCOMPARE(folded.size(), customers.size());
    }

    // The lookups land where the plain walk lands, from any record, on
    // texts that differ only in case or spaces, no value against the
    // empty text, and bytes that are not UTF-8.
    void seekValueAsAWalk_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        // The starting records decide which duplicate is met: Karolinka 12 is found at record 0
        // from the start, but at record 5 from record 2.
        for (int from : {0, 2, 5}) {
            // Returns the row by reference so that its values can be streamed in, and adds the
            // starting record to the name to keep the names distinct.
            const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s from %d", name, from); };
            row("name") << RegisterField::Name.toString() << u"Novák Jan"_s << from;
            row("name in other case") << RegisterField::Name.toString() << u"novák jan"_s << from;
            row("address twice") << RegisterField::Address.toString() << u"Karolinka 12"_s << from;
            row("phone") << RegisterField::Contact.toString() << u"702 348 696"_s << from;
            row("phone without spaces") << RegisterField::Contact.toString() << u"702348696"_s << from;
            row("empty text") << RegisterField::Contact.toString() << QString() << from;
            // The byte FF cannot occur in UTF-8 and is decoded to the replacement character
            // U+FFFD, so this is the text by which the odd address is sought.
            row("not UTF-8") << RegisterField::Address.toString() << u"Zl\uFFFDn"_s << from;
            row("e-mail") << RegisterField::Email.toString() << u"jana@cerna.cz"_s << from;
            row("miss") << RegisterField::Name.toString() << u"Nikdo"_s << from;
        }
    }
    void seekValueAsAWalk()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, from);
        RegisterFixture f;
        f.createRegister();
        const QList<QStringView> fields{RegisterField::Name, RegisterField::Address, RegisterField::Contact,
                                        RegisterField::Email};
        f.addRecords(fields, Customers);
        // Repeats a name and an address from the customers, and has an empty phone where others
        // have no value.
        f.addRecords(fields, {{u"Novák Jan"_s, u"Karolinka 12"_s, u""_s, QString()}});
        // The cast puts the raw bytes into a text column unchecked. With a server the record is
        // left out, and the case then compares two misses.
        if (!RegisterFixture::server())
            f.exec({Sql(u"INSERT INTO \"Vorbany\" ({Address}) VALUES (CAST(X'5A6CFF6E' AS TEXT))")});
        f.open();
        const int index = f.table->FieldByName(field)->Index();

        f.table->MoveTo(from);
        walkTo(*f.table, index, text);
        const int walked = f.table->CurrentRow();
        const bool walkedOff = f.table->Eof();

        // The walk has moved the table, so the seek has to be brought back to the same start.
        f.table->MoveTo(from);
        f.table->SeekValue(index, text);
        QCOMPARE(f.table->CurrentRow(), walked);
        // Compared besides the row number, since it is what tells a miss from a match on the last
        // record.
        QCOMPARE(f.table->Eof(), walkedOff);
    }

    // What is stored, appended, deleted or read again is what the next
    // search finds.
    void tableKeepsItInStep()
    {
        RegisterFixture f;
        f.createRegister();
        f.addRecords({RegisterField::Name, RegisterField::Contact},
                     {{u"Černá Jana"_s, u"702 348 696"_s}, {u"Novák Jan"_s, QString()}});
        f.open();
        const auto find = [&](const QString &query) {
            const std::vector<int> rows = f.table->FindRows(query);
            return Rows(rows.cbegin(), rows.cend());
        };
        TField *name = f.table->FieldByName(RegisterField::Name);
        QCOMPARE(find(u"cerna"_s), Rows{0});

        f.table->Append();
        // The record being inserted is not yet a row to be found, nor may it disturb the rows that
        // are.
        QCOMPARE(find(u"cerna"_s), Rows{0});
        name->SetAsString(u"Černý Petr"_s);
        f.table->Post();
        QCOMPARE(find(u"cern"_s), (Rows{0, 2}));

        f.table->MoveTo(0);
        f.table->Edit();
        name->SetAsString(u"Jana Bílá"_s);
        QCOMPARE(find(u"cern"_s), (Rows{0, 2})); // not stored yet
        f.table->Post();
        QCOMPARE(find(u"cern"_s), Rows{2});
        QCOMPARE(find(u"bila"_s), Rows{0});

        // Deletes Jana Bílá at row 0, so Novák moves to 0 and Černý from 2 to 1.
        f.table->Delete();
        QCOMPARE(find(u"cern"_s), Rows{1});
        // The phone was on the deleted row; a copy out of step would still find it.
        QCOMPARE(find(u"702348"_s), Rows{});

        // Another program's change, read again when ours is refused.
        f.table->MoveTo(0);
        // Changed behind the table's back, so the record it is about to edit is no longer the
        // stored one.
        f.exec({Sql(u"UPDATE \"Vorbany\" SET {Name} = 'Horák Karel' WHERE {Name} = 'Novák Jan'")});
        f.table->Edit();
        name->SetAsString(u"Novák Jan st."_s);
        QVERIFY(!errorOf([&] { f.table->Post(); }).isEmpty());
        f.table->Cancel();
        QCOMPARE(find(u"horak"_s), Rows{0});
        // Neither the name first read nor the refused edit, Novák Jan st., may linger in the
        // folded texts.
        QCOMPARE(find(u"novak"_s), Rows{});

        f.open();
        QCOMPARE(find(u"cern"_s), Rows{1});
        f.table->Close();
        // A closed table reports an error instead of an empty result, which would look like a
        // search without hits.
        QVERIFY(!errorOf([&] { f.table->FindRows(u"cern"_s); }).isEmpty());
    }

    // The folded texts are made on the first find: what changed before it
    // is found as it is now.
    void changesBeforeTheFirstFind()
    {
        RegisterFixture f;
        f.createRegister();
        f.addRecords({RegisterField::Name, RegisterField::Contact},
                     {{u"Černá Jana"_s, u"702 348 696"_s}, {u"Novák Jan"_s, QString()}});
        f.open();
        TField *name = f.table->FieldByName(RegisterField::Name);
        // No find has run yet, so the append, edit and delete that follow come before there is a
        // copy to keep in step.
        f.table->Append();
        name->SetAsString(u"Černý Petr"_s);
        f.table->Post();
        f.table->MoveTo(1);
        f.table->Edit();
        name->SetAsString(u"Horák Karel"_s);
        f.table->Post();
        f.table->MoveTo(0);
        f.table->Delete();
        f.table->Append(); // pending: not found

        const auto find = [&](const QString &query) {
            const std::vector<int> rows = f.table->FindRows(query);
            return Rows(rows.cbegin(), rows.cend());
        };
        // Černý was appended as row 2 and moved to 1 when row 0 was deleted; Horák, edited at row
        // 1, moved to 0.
        QCOMPARE(find(u"cern"_s), Rows{1});
        QCOMPARE(find(u"horak"_s), Rows{0});
        QCOMPARE(find(u"novak"_s), Rows{});
        QCOMPARE(find(u"702348"_s), Rows{});
    }
};

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
