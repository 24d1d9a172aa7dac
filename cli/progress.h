// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QString>

namespace keyblot::cli {

// Files done, rate and time left on standard error, redrawn in place; "listing: N entries"
// while a long directory read holds the run. Only when standard error is a terminal, only once
// the run has lasted long enough to be worth watching, and at most a few times a second. It
// stays on screen while the report goes to a file or a pipe; it steps aside only for lines
// written to the same terminal.
class Progress
{
public:
    explicit Progress(bool enabled);
    ~Progress();

    bool enabled() const { return m_enabled; }
    // filesDone of filesKnown; known tells that the walk is over, so that filesKnown is the
    // total and a time left can be given.
    void files(qsizetype filesDone, qsizetype filesKnown, bool known);
    void listing(qint64 entriesRead);
    // Before a report line on standard output, which may be the same terminal.
    void beforeOutput();
    // Before a line on standard error.
    void beforeError() { clear(); }
    // Removes the line for good (the run's end).
    void clear();

private:
    void drawIfDue();

    bool m_enabled;
    bool m_outputIsTerminal;
    qint64 m_firstDrawMs;
    qsizetype m_done = 0;
    qsizetype m_known = 0;
    bool m_totalKnown = false;
    qint64 m_entries = -1; // -1: not listing
    qsizetype m_shownWidth = 0;
    qint64 m_lastDraw = -1;
    QElapsedTimer m_clock;
};

} // namespace keyblot::cli
