// SPDX-License-Identifier: GPL-3.0-or-later
#include "AdminTool.h"
#include "Errors.h"
#include "FileSystem.h"
#include "ImportWindow.h"
#include "Unit1.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A name beside `path` that nothing has: export makes its file only where
// nothing is.
QString FreeNameBeside(const QString &path)
{
    const QFileInfo info(path);
    for (;;) {
        const QString name
            = u".%1.%2.tmp"_s.arg(info.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
        const QString candidate = info.dir().filePath(name);
        if (!Fs::FileIdentityOf(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

QString Reason(const TAdminToolResult &result)
{
    QString errors = result.errors;
    errors.replace(QRegularExpression(u"^vorbany-admin: "_s, QRegularExpression::MultilineOption), QString());
    return errors.isEmpty() ? u"(bez udání důvodu)"_s : errors;
}

} // namespace

qint64 SaveCustomersForSpreadsheet(const QString &registerName, const QString &path)
{
    const bool replacing = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    const QString out = replacing ? FreeNameBeside(path) : path;
    const TAdminToolResult result = RunAdminTool({u"export"_s, u"--excel"_s, registerName, out});
    if (result.exitCode != 0) {
        // The tool leaves nothing behind when it fails.
        throw Exception(u"Zákazníky nelze uložit do souboru %1.\n\nDůvod: %2"_s.arg(QDir::toNativeSeparators(path),
                                                                                    Reason(result)));
    }
    // Whole now: put in the place of the file the user chose to replace.
    if (replacing && std::rename(QFile::encodeName(out).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        QFile::remove(out);
        throw Exception(u"Soubor %1 nelze nahradit: %2"_s.arg(QDir::toNativeSeparators(path), Fs::SystemReason(error)));
    }
    static const QRegularExpression exported(u"^Exported (\\d+) "_s);
    const QRegularExpressionMatch match = exported.match(QString::fromUtf8(result.output));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

void TForm1::SaveCustomersToSpreadsheet()
{
    // What is being typed in the grid goes out too.
    if (ADOTable1->Active())
        ADOTable1->CheckBrowseMode();
    QString path = AskFileName({this, u"Uložit zákazníky do tabulky"_s, QDir::home().filePath(u"Zákazníci.csv"_s),
                                u"Tabulka CSV (*.csv)"_s, true});
    if (path.isEmpty())
        return;
    // The dialog asked about replacing only the name it was given.
    if (!path.endsWith(u".csv"_s, Qt::CaseInsensitive) && !QFileInfo::exists(path))
        path += u".csv"_s;
    const qint64 count = SaveCustomersForSpreadsheet(ADOConnection1->DataSource(), path);
    auto *box = new QMessageBox(QMessageBox::Information, u"Uložit zákazníky do tabulky"_s,
                                u"Zákazníci uloženi: %1\n\nSoubor: %2"_s.arg(count).arg(QDir::toNativeSeparators(path)),
                                QMessageBox::Ok, this);
    box->setObjectName(u"ExportDone"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
