// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <locale.h>

// libpq's words, turned into the ones a register's error shows: the engine
// and its statements both meet them, on every call that can fail.

// libpq words its own messages, and the system's reasons it quotes
// ("Connection refused"), in the language of LC_MESSAGES; a register's
// errors are English whichever engine holds it. Only this thread's
// messages category changes, only while libpq works; the program's own
// texts are not gettext's and stay as they are.
class EnglishMessages
{
public:
    EnglishMessages();
    ~EnglishMessages();
    EnglishMessages(const EnglishMessages &) = delete;
    EnglishMessages &operator=(const EnglishMessages &) = delete;

private:
    locale_t m_previous = nullptr;
};

// libpq's texts come in several lines, each a sentence without its full
// stop, some indented and some with the server's severity first; a box
// shows one line of sentences.
QString oneLine(const char *text);
