// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

// Holds the application-wide pointer and the message boxes. The first TApplication constructed
// claims the pointer and gives it up when destroyed. ShowException() and Confirm() pack their
// wording into a Box and pass it to a hook if one is set; otherwise a modal dialog opens. The
// static AskToConfirm() goes straight to the dialog, so it works without an application object.
TApplication *Application = nullptr;

TApplication::TApplication(const QString &programPath, QObject *parent)
    : QObject(parent)
    , Title(TitleFromPath(programPath))
{
    // A second object leaves the pointer with the first, and the destructor clears it only for its
    // holder.
    if (!Application)
        Application = this;
}

TApplication::~TApplication()
{
    if (Application == this)
        Application = nullptr;
}

QString TApplication::TitleFromPath(const QString &programPath)
{
    QString name = QFileInfo(programPath).fileName();
    // A name that starts with a dot gives an empty title.
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString TApplication::ErrorBoxText(const QString &message)
{
    // A file's name may follow the message on a line of its own; the full
    // stop ends the message, not the name.
    const qsizetype lineEnd = message.indexOf(u'\n');
    const QString first = lineEnd < 0 ? message : message.left(lineEnd);
    // "Cannot open\nC:/a.txt" becomes "Cannot open.\nC:/a.txt": the rest, line feed included, is
    // put back unchanged. A message ending in "!" stays, since that sorts before the full stop.
    if (!first.isEmpty() && first.back() > u'.')
        return first + u'.' + message.mid(first.size());
    return message;
}

void TApplication::ShowException(const QString &message)
{
    const Box box{Title, ErrorBoxText(message), {}};
    if (m_sink) {
        m_sink(box);
        return;
    }
    QMessageBox dialog(QMessageBox::Critical, box.caption, box.text, QMessageBox::Ok);
    dialog.exec();
}

bool TApplication::Confirm(const QString &question)
{
    return Confirm(question, QStringLiteral("OK"), QStringLiteral("Cancel"));
}

bool TApplication::Confirm(const QString &question, const QString &accept, const QString &reject)
{
    const Box box{QStringLiteral("Confirm"), question, {accept, reject}};
    if (m_answer)
        return m_answer(box);
    return AskToConfirm(box.text, accept, reject);
}

bool TApplication::AskToConfirm(const QString &question, QWidget *parent)
{
    return AskToConfirm(question, QStringLiteral("OK"), QStringLiteral("Cancel"), parent);
}

bool TApplication::AskToConfirm(const QString &question, const QString &accept, const QString &reject,
                                QWidget *parent)
{
    // Standard buttons would take their texts from Qt's Czech translation.
    QMessageBox dialog(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::NoButton, parent);
    QPushButton *ok = dialog.addButton(accept, QMessageBox::AcceptRole);
    QPushButton *cancel = dialog.addButton(reject, QMessageBox::RejectRole);
    dialog.setDefaultButton(ok);
    dialog.setEscapeButton(cancel);
    dialog.exec();
    // Escape or closing the box counts as the reject button, so it gives false.
    return dialog.clickedButton() == ok;
}
