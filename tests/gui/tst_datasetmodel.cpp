// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataSetModel.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "RegisterFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Name = RegisterField::Name.toString();

// The register's records as rows of name, address and phone, with no view.
struct ModelFixture
{
    RegisterFixture reg;
    TDataSource source;
    TDataSetModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Customers by name, or names that are whole records (a null QString
    // stores no value).
    explicit ModelFixture(const QStringList &names, const QStringList &extraSql = {}, const QStringList &records = {})
    {
        reg.createRegister(extraSql);
        reg.addNames(names);
        QList<QStringList> named;
        for (const QString &name : records)
            named << QStringList{name};
        reg.addRecords({RegisterField::Name}, named);
        reg.open();
        source.SetDataSet(reg.table.get());
        model.setDataSource(&source);
        model.setColumns({Name, RegisterField::Address.toString(), RegisterField::Contact.toString()});
        tester = std::make_unique<QAbstractItemModelTester>(&model,
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    TADOTable *table() const { return reg.table.get(); }
    QString storedName(int id) const
    {
        return reg.scalar(Sql(u"SELECT {Name} FROM Vorbany WHERE ID = %1").arg(id)).toString();
    }
};

} // namespace

class TestDataSetModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetFormatSettings(czechSettings()); }

    // The rows follow every insert, store, drop and delete of the table.
    void rowsFollowTheTable()
    {
        ModelFixture f({u"A"_s, u"B"_s});
        QCOMPARE(f.model.rowCount(), 2);
        QCOMPARE(f.model.columnCount(), 3);
        QCOMPARE(f.model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), Name);

        f.table()->Append();
        QCOMPARE(f.model.rowCount(), 3);
        QCOMPARE(f.model.headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), u"*"_s);
        f.table()->Cancel();
        QCOMPARE(f.model.rowCount(), 2);
        f.table()->MoveTo(1);
        f.table()->Insert();
        QVERIFY(f.model.setData(f.model.index(1, 0), u"Nový"_s, Qt::EditRole));
        f.table()->Post();
        QCOMPARE(f.model.rowCount(), 3);
        QCOMPARE(f.model.index(1, 0).data().toString(), u"Nový"_s);
        f.table()->Delete();
        f.table()->Delete();
        f.table()->Delete();
        QCOMPARE(f.model.rowCount(), 1); // the blank row of an empty table
        QVERIFY(f.model.setData(f.model.index(0, 0), u"První"_s, Qt::EditRole));
        QCOMPARE(f.table()->State(), dsInsert);
        f.table()->First();
        QCOMPARE(f.storedName(4), u"První"_s);
        f.table()->Close();
        QCOMPARE(f.model.rowCount(), 0);
    }

    // A text in a field of 255 characters: the same text is no change; a
    // text longer than what the field holds (255, or the length of a longer
    // text already there) is refused whole; within it, stored whole.
    void setText_data()
    {
        // clang-format off
        QTest::addColumn<int>("length"); // of the name already stored; -1 for no value
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("pending");

        const QString digits = u"0123456789"_s;
        QTest::newRow("no value, the empty text: a change") << -1 << QString() << 255 << true << true;
        QTest::newRow("255") << 10 << QString(255, u'y') << 255 << true << true;
        QTest::newRow("256: refused") << 10 << QString(256, u'y') << 255 << false << false;
        QTest::newRow("1000, untouched") << 1000 << digits.repeated(100) << 1000 << true << false;
        QTest::newRow("1000, one more: refused") << 1000 << digits.repeated(100) + u'x' << 1000 << false << false;
        QTest::newRow("1000, last replaced: whole") << 1000 << digits.repeated(100).chopped(1) + u'x' << 1000 << true
                                                    << true;
        QTest::newRow("40000, untouched") << 40000 << digits.repeated(4000) << 40000 << true << false;
        QTest::newRow("1000, shortened to 300: whole") << 1000 << digits.repeated(30) << 1000 << true << true;
        // clang-format on
    }
    void setText()
    {
        QFETCH(int, length);
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        QFETCH(bool, accepted);
        QFETCH(bool, pending);

        const QString old = length < 0 ? QString() : QString(u"0123456789"_s).repeated(length / 10);
        ModelFixture f({}, {}, {old, u"B"_s});
        const QModelIndex cell = f.model.index(0, 0);
        QCOMPARE(cell.data(TDataSetModel::MaxLengthRole).toInt(), maxLength);
        QCOMPARE(f.model.setData(cell, text, Qt::EditRole), accepted);
        QCOMPARE(f.table()->State() != dsBrowse, pending);
        f.table()->First();
        const QVariant stored = f.reg.scalar(Sql(u"SELECT {Name} FROM Vorbany WHERE ID = 1"));
        const QString expected = accepted ? text : old;
        QCOMPARE(stored.toString().size(), expected.size());
        QVERIFY(stored.toString() == expected);
        // Setting the empty text is a change, unlike opening an editor.
        QCOMPARE(stored.isNull(), length < 0 && !pending);
    }

    // A record the engine refuses stays pending; setting a cell of another
    // row, which settles it first, reports the engine's message.
    void failureIsReported()
    {
        ModelFixture f({u"A"_s, u"B"_s},
                       {Sql(u"CREATE TRIGGER refuse BEFORE UPDATE ON Vorbany "
                            "WHEN NEW.{Name} = 'bad' "
                            "BEGIN SELECT RAISE(ABORT, 'bad name'); END")});
        QSignalSpy errors(&f.model, &TDataSetModel::errorOccurred);
        QVERIFY(f.model.setData(f.model.index(0, 0), u"bad"_s, Qt::EditRole));
        QVERIFY(!f.model.setData(f.model.index(1, 0), u"C"_s, Qt::EditRole));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors[0][0].toString(), u"bad name"_s);
        QCOMPARE(f.table()->State(), dsEdit);
        QCOMPARE(f.table()->CurrentRow(), 0);
        QCOMPARE(f.storedName(2), u"B"_s);
    }
};

QTEST_GUILESS_MAIN(TestDataSetModel)
#include "tst_datasetmodel.moc"
