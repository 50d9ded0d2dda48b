// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>

// A progress bar on stderr for work that takes a while. It shows only when
// stderr is a terminal and the work has gone on for a moment, so scripts,
// logs and quick runs never see it; it clears its line when done.
class Progress
{
public:
    // `total` units of work; 0 when unknown, which shows no bar.
    Progress(const char *what, qint64 total);
    ~Progress(); // clears the bar, also when the work failed
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // `done` units so far and `records` records, for the label.
    void Update(qint64 done, qint64 records);

private:
    void clear();

    const char *m_what;
    qint64 m_total;
    bool m_terminal;
    bool m_shown = false;
    QElapsedTimer m_started;
    qint64 m_lastDrawn = 0;
};
