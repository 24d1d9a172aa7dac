#include "progress.h"

#include "platform/terminal.h"

#include <cstdio>

namespace keyblot::cli {

namespace {
constexpr qint64 FirstDrawMs = 1000;
constexpr qint64 RedrawMs = 250;
} // namespace

Progress::Progress(qsizetype total, bool enabled)
    : m_total(total), m_enabled(enabled && platform::isTerminal(platform::StandardStream::Error))
{
    m_clock.start();
}

Progress::~Progress()
{
    clear();
}

void Progress::fileDone()
{
    ++m_done;
    if (!m_enabled)
        return;
    const qint64 now = m_clock.elapsed();
    if (now < FirstDrawMs || now - m_lastDraw < RedrawMs)
        return;
    m_lastDraw = now;
    draw();
}

void Progress::draw()
{
    const double seconds = double(m_clock.elapsed()) / 1000.0;
    const double rate = seconds > 0 ? double(m_done) / seconds : 0.0;
    QString line = QStringLiteral("%1 of %2 files, %3 files/s")
                       .arg(m_done)
                       .arg(m_total)
                       .arg(rate, 0, 'f', rate < 10 ? 1 : 0);
    if (rate > 0 && m_done < m_total) {
        const qint64 left = qint64(double(m_total - m_done) / rate + 0.5);
        line += left >= 60
                    ? QStringLiteral(", about %1 min %2 s left").arg(left / 60).arg(left % 60)
                    : QStringLiteral(", about %1 s left").arg(left);
    }
    // Spaces, not terminal escapes: they work on every console.
    const QByteArray text = line.toLocal8Bit();
    const QByteArray padding(qMax<qsizetype>(0, m_shownWidth - text.size()), ' ');
    std::fprintf(stderr, "\r%s%s", text.constData(), padding.constData());
    std::fflush(stderr);
    m_shownWidth = text.size();
}

void Progress::clear()
{
    if (m_shownWidth == 0)
        return;
    std::fprintf(stderr, "\r%s\r", QByteArray(m_shownWidth, ' ').constData());
    std::fflush(stderr);
    m_shownWidth = 0;
}

} // namespace keyblot::cli
