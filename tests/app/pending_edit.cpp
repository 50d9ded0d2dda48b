// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start-up (the main block after the options) with one
// grid cell typed over and left pending, as a user leaves it before a
// logout: tst_program sends the signals to this.
//   pending_edit REGISTER NAME [post | post-when-told]
// prints "pending" once the edit is made; with "post", then stores it as
// leaving the row does and prints "posting", then "stored" or the refusal.
// With "post-when-told" it prints "backend PID" (the server's process of
// its connection) and posts once a line comes on standard input.

#include "Application.h"
#include "Connection.h"
#include "DBGrid.h"
#include "Errors.h"
#include "Program.h"
#include "Statement.h"
#include "Unit1.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TApplication application(QCoreApplication::applicationFilePath());
    // A box would wait for a click nobody gives; its text goes to stderr.
    application.SetMessageSink([](const TApplication::Box &box) {
        std::fprintf(stderr, "box: %s\n", qUtf8Printable(box.text));
    });
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3
        && !(args.size() == 4 && (args[3] == QStringLiteral("post") || args[3] == QStringLiteral("post-when-told"))))
        return 2;
    ProgramOptions options;
    options.registerName = args[1];
    QTimer::singleShot(0, &app, [name = args[2], post = args.size() == 4, told = args.value(3) == QStringLiteral("post-when-told")] {
        // The first column is the name; the first row a stored customer.
        QAbstractItemModel *model = Form1->DBGrid1->model();
        if (!model->setData(model->index(0, 0), name, Qt::EditRole)) {
            std::fputs("no edit\n", stdout);
            QCoreApplication::exit(3);
            return;
        }
        std::fputs("pending\n", stdout);
        std::fflush(stdout);
        if (!post)
            return;
        if (told) {
            try {
                const auto backend = Form1->ADOConnection1->Engine()->Prepare(QStringLiteral("SELECT pg_backend_pid()"));
                if (backend->Step())
                    std::fprintf(stdout, "backend %s\n", backend->Text(0).toByteArray().constData());
            } catch (const Exception &e) {
                std::fprintf(stdout, "%s\n", qUtf8Printable(e.Message()));
            }
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return;
        }
        std::fputs("posting\n", stdout);
        std::fflush(stdout);
        try {
            Form1->ADOTable1->Post();
            std::fputs("stored\n", stdout);
        } catch (const Exception &e) {
            std::fprintf(stdout, "%s\n", qUtf8Printable(e.Message()));
        }
        std::fflush(stdout);
    });
    return RunProgram(options);
}
