// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Application.h"
#include "DBGrid.h"
#include "FieldNames.h"
#include "FieldSql.h"
#include "RegisterFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHash>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <memory>

// Records written as stored() shows them: "A,∅,∅;B,x,∅".
inline QList<QStringList> Records(const QString &text)
{
    QList<QStringList> records;
    for (const QString &record : text.split(u';')) {
        QStringList values = record.split(u',');
        for (QString &value : values) {
            if (value == QStringLiteral("∅"))
                value = QString();
        }
        records << values;
    }
    return records;
}

// A grid over a small register, shown in a window with one other control
// to move the focus to.
struct GridFixture
{
    RegisterFixture reg;
    TApplication app{QStringLiteral("/usr/bin/vorbany")};
    QList<TApplication::Box> boxes;
    QList<TApplication::Box> questions;
    bool answer = true;
    QWidget window;
    TDataSource source;
    TDBGrid *grid = nullptr;
    QLineEdit *other = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Customers by name, or whole records (name, address, phone; a null
    // QString stores no value) after them.
    explicit GridFixture(const QStringList &names, const QStringList &extraSql = {},
                         const QList<QStringList> &records = {})
    {
        app.SetMessageSink([this](const TApplication::Box &b) { boxes.append(b); });
        app.SetConfirmAnswer([this](const TApplication::Box &b) {
            questions.append(b);
            return answer;
        });
        reg.createRegister(extraSql);
        reg.addNames(names);
        reg.addRecords({RegisterField::Name, RegisterField::Address, RegisterField::Contact}, records);
        reg.open();
        source.SetDataSet(reg.table.get());
        grid = new TDBGrid(&window);
        grid->setGeometry(0, 0, 600, 300);
        other = new QLineEdit(&window);
        other->setGeometry(0, 310, 100, 20);
        grid->SetDataSource(&source);
        QObject::connect(grid, &TDBGrid::errorOccurred, grid, [this](const QString &m) { app.ShowException(m); });
        grid->SetConfirm([this](const QString &question) { return app.Confirm(question); });
        grid->SetColumns({{RegisterField::Name, 120}, {RegisterField::Address, 120}, {RegisterField::Contact, 80}});
        tester = std::make_unique<QAbstractItemModelTester>(grid->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QCoreApplication::processEvents();
    }

    TADOTable *table() const { return reg.table.get(); }
    QString cell(int row, int column) const { return grid->model()->index(row, column).data().toString(); }
    int storedCount() const { return reg.scalar(QStringLiteral("SELECT count(*) FROM Vorbany")).toInt(); }
    QWidget *focus() const { return QApplication::focusWidget() ? QApplication::focusWidget() : grid; }
    // ASCII comes as key presses; other letters as the input method's
    // committed text, as a dead key and a letter give them on a Czech
    // keyboard. The first key opens the cell editor, which takes the rest.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 128) {
                QTest::keyClick(focus(), c.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(focus(), &commit);
            }
            QApplication::processEvents();
        }
    }
    // Steps: a key's name, or "=" and text to type.
    void run(const QStringList &steps)
    {
        static const QHash<QString, Qt::Key> keys{
            {QStringLiteral("F2"), Qt::Key_F2},
            {QStringLiteral("Return"), Qt::Key_Return},
            {QStringLiteral("Esc"), Qt::Key_Escape},
            {QStringLiteral("Tab"), Qt::Key_Tab},
            {QStringLiteral("Up"), Qt::Key_Up},
            {QStringLiteral("Down"), Qt::Key_Down},
            {QStringLiteral("End"), Qt::Key_End},
            {QStringLiteral("Home"), Qt::Key_Home},
            {QStringLiteral("Backspace"), Qt::Key_Backspace},
            {QStringLiteral("Insert"), Qt::Key_Insert},
        };
        for (const QString &step : steps) {
            if (step.startsWith(u'='))
                type(step.mid(1));
            else if (step == QStringLiteral("Paste"))
                key(Qt::Key_V, Qt::ControlModifier);
            else if (step == QStringLiteral("Shift+Tab"))
                key(Qt::Key_Backtab, Qt::ShiftModifier);
            else
                key(keys.value(step));
        }
    }
    // Every record in the file: name, address, phone; "∅" for no value.
    QString stored() const
    {
        return reg
            .scalar(Sql(u"SELECT group_concat(r, ';') FROM (SELECT coalesce({Name}, '∅') || ',' || "
                        "coalesce({Address}, '∅') || ',' || coalesce({Contact}, '∅') AS r FROM Vorbany ORDER BY ID)"))
            .toString();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(focus(), k, m);
        QApplication::processEvents();
    }
};
