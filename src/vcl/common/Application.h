// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Guard.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

#include <functional>
#include <utility>

// The application object the windows rely on: its title, the one error box
// that reports every failure, and the guard every event handler runs behind.
class TApplication : public QObject
{
    Q_OBJECT

public:
    // The title comes from the program file's name.
    explicit TApplication(const QString &programPath, QObject *parent = nullptr);
    ~TApplication() override;

    QString Title;

    // "Vorbany" from ".../vorbany" or "C:/x/VORBANY.EXE": the file name up
    // to its first dot, every character but the first in lower case.
    static QString TitleFromPath(const QString &programPath);
    // The message with a full stop added when its first line's last
    // character sorts after the full stop; a file's name on a line of its
    // own after it stays as it is.
    static QString ErrorBoxText(const QString &message);

    // The error box: error icon, OK, caption = Title.
    void ShowException(const QString &message);
    // "Confirm" box with OK and Cancel; true for OK.
    bool Confirm(const QString &question);
    // That box, shown over `parent`. It is the platform's own and so English
    // whole, buttons included, whatever translation Qt has loaded.
    static bool AskToConfirm(const QString &question, QWidget *parent = nullptr);
    // The same box with buttons in the caller's words (a window's Czech
    // "Obnovit" and "Zrušit"); true for `accept`.
    bool Confirm(const QString &question, const QString &accept, const QString &reject);
    static bool AskToConfirm(const QString &question, const QString &accept, const QString &reject,
                             QWidget *parent = nullptr);

    // Runs a handler; a failure is shown in the error box and the program
    // goes on. Returns false when it failed.
    template <typename F> bool Guard(F &&handler) noexcept
    {
        return RunGuarded(std::forward<F>(handler), [this](const QString &message) { ShowException(message); });
    }

    // Tests collect the boxes instead of showing them.
    struct Box
    {
        QString caption;
        QString text;
        QStringList buttons{}; // a confirmation's, accepting first
    };
    void SetMessageSink(std::function<void(const Box &)> sink) { m_sink = std::move(sink); }
    void SetConfirmAnswer(std::function<bool(const Box &)> answer) { m_answer = std::move(answer); }

private:
    std::function<void(const Box &)> m_sink;
    std::function<bool(const Box &)> m_answer;
};

// The one application object, created by the main block.
extern TApplication *Application;
