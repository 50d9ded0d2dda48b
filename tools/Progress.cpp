// SPDX-License-Identifier: GPL-3.0-or-later
#include "Progress.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Draws a one-line percentage bar on stderr. Update can be called as often as the work likes:
// nothing is drawn in the first half second, then at most ten times a second, and the destructor
// wipes the line if one was drawn.
constexpr qint64 QuietMs = 500;  // quick runs show nothing
constexpr qint64 RedrawMs = 100; // often enough to look alive
constexpr int BarWidth = 30;

} // namespace

Progress::Progress(const char *what, qint64 total)
    : m_what(what)
    , m_total(total)
    , m_terminal(total > 0 && isatty(STDERR_FILENO) == 1)
{
    m_started.start();
}

Progress::~Progress()
{
    clear();
}

void Progress::Update(qint64 done, qint64 records)
{
    if (!m_terminal)
        return;
    const qint64 now = m_started.elapsed();
    if (now < QuietMs || now - m_lastDrawn < RedrawMs)
        return;
    m_lastDrawn = now;
    m_shown = true;

    // A total of 0 has already returned through m_terminal, so this does not divide by zero. The
    // clamp keeps both '#' and '-' counts within 0 to 30.
    const double share = std::clamp(double(done) / double(m_total), 0.0, 1.0);
    const int filled = int(share * BarWidth);
    const QByteArray bar = QByteArray(filled, '#') + QByteArray(BarWidth - filled, '-');
    const QString count = QLocale::system().toString(records);
    std::fprintf(stderr, "\r%s [%s] %3d%%  %s", m_what, bar.constData(), int(share * 100), qUtf8Printable(count));
    std::fflush(stderr);
}

void Progress::clear()
{
    if (m_shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }
}
