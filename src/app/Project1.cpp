#include "Application.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>

using namespace Qt::StringLiterals;

namespace {

// The windows are laid out for Tahoma. Debian's fonts-wine has a font with
// its metrics, but outside fontconfig's search path. Its bold face is drawn
// no heavier than the regular one, so it stays out and Qt emboldens the
// regular face instead.
void LoadTahoma()
{
    const QString file = u"/usr/share/wine/fonts/tahoma.ttf"_s;
    if (!QFontDatabase::families().contains(u"Tahoma"_s, Qt::CaseInsensitive) && QFile::exists(file))
        QFontDatabase::addApplicationFont(file);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TApplication application(QCoreApplication::applicationFilePath());
    LoadTahoma();

    // The first window made is the main window: closing it ends the program.
    new TForm1;
    Form1->setAttribute(Qt::WA_DeleteOnClose, false);

    // The record entry window waits hidden until Form1's button shows it.
    new TPridatZaznam;

    Form1->show();
    const int status = app.exec();
    delete PridatZaznam;
    delete Form1;
    return status;
}
