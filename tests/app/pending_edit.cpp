// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start-up (the main block after the options) with one
// grid cell typed over and left pending, as a user leaves it before a
// logout: tst_program sends the signals to this.
//   pending_edit REGISTER NAME [post]
// prints "pending" once the edit is made; with "post", then stores it as
// leaving the row does and prints "posting", then "stored" or the refusal.

#include "Application.h"
#include "DBGrid.h"
#include "Errors.h"
#include "Program.h"
#include "Unit1.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TApplication application(QCoreApplication::applicationFilePath());
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 && !(args.size() == 4 && args[3] == QStringLiteral("post")))
        return 2;
    ProgramOptions options;
    options.registerName = args[1];
    QTimer::singleShot(0, &app, [name = args[2], post = args.size() == 4] {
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
