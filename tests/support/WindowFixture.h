// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Application.h"
#include "RegisterFixture.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

// A register in a fresh current directory, an application whose boxes are
// collected instead of shown, and the program's windows made over them as at
// start-up.
struct WindowFixture
{
    RegisterFixture reg;
    TApplication app;
    QList<TApplication::Box> boxes;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TPridatZaznam> entry;

    // The application's title comes from the program's path.
    explicit WindowFixture(const QString &programPath = QStringLiteral("/usr/bin/vorbany"))
        : app(programPath)
    {
        app.SetMessageSink([this](const TApplication::Box &b) { boxes.append(b); });
    }

    // The main window, and the entry window after it when asked for.
    void start(bool withEntryWindow = false)
    {
        form = std::make_unique<TForm1>();
        QCOMPARE(Form1, form.get());
        if (withEntryWindow) {
            entry = std::make_unique<TPridatZaznam>(form->ADOTable1);
            form->SetEntryWindow(entry.get());
            QCOMPARE(PridatZaznam, entry.get());
        }
    }
    // The main window shown and active, as the user has it.
    void show()
    {
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const TApplication::Box &b : boxes)
            texts << b.text;
        return texts;
    }
};
