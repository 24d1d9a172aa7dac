#pragma once

#include <QElapsedTimer>
#include <QString>

namespace keyblot::cli {

// Files done, rate and time left on standard error, redrawn in place. Only when standard error
// is a terminal, and only once the run has lasted long enough to be worth watching.
class Progress
{
public:
    Progress(qsizetype total, bool enabled);
    ~Progress();

    bool enabled() const { return m_enabled; }
    void fileDone();
    // Removes the line, so that a report line can be written in its place.
    void clear();

private:
    void draw();

    qsizetype m_total;
    qsizetype m_done = 0;
    bool m_enabled;
    qsizetype m_shownWidth = 0;
    qint64 m_lastDraw = 0;
    QElapsedTimer m_clock;
};

} // namespace keyblot::cli
