// SPDX-License-Identifier: MIT
#include "progress.h"

#include "platform/terminal.h"

#include <QLocale>

#include <cstdio>

namespace keyblot::cli {

namespace {

constexpr qint64 FirstDrawMs = 1000;
constexpr qint64 RedrawMs = 250;
// Where the terminal does not say its width.
constexpr int FallbackColumns = 80;

QString count(qint64 n)
{
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(n);
}

} // namespace

Progress::Progress(bool enabled)
    : m_enabled(enabled && platform::isTerminal(platform::StandardStream::Error)),
      m_outputIsTerminal(platform::isTerminal(platform::StandardStream::Output))
{
    // Tests set the first draw's delay, so that a short run shows its progress.
    bool set = false;
    const int delay = qEnvironmentVariableIntValue("KEYBLOT_PROGRESS_DELAY_MS", &set);
    m_firstDrawMs = set && delay >= 0 ? delay : FirstDrawMs;
    m_clock.start();
}

Progress::~Progress()
{
    clear();
}

void Progress::files(qsizetype filesDone, qsizetype filesKnown, bool known)
{
    m_done = filesDone;
    m_known = filesKnown;
    m_totalKnown = known;
    m_entries = -1;
    drawIfDue();
}

void Progress::listing(qint64 entriesRead)
{
    m_entries = entriesRead;
    drawIfDue();
}

void Progress::beforeOutput()
{
    if (m_outputIsTerminal)
        clear();
}

void Progress::drawIfDue()
{
    if (!m_enabled)
        return;
    const qint64 now = m_clock.elapsed();
    if (now < m_firstDrawMs || (m_lastDraw >= 0 && now - m_lastDraw < RedrawMs))
        return;
    m_lastDraw = now;

    QString line;
    const double seconds = double(now) / 1000.0;
    const double rate = seconds > 0 ? double(m_done) / seconds : 0.0;
    if (m_done > 0 || m_entries < 0) {
        line = m_totalKnown ? QStringLiteral("%1 of %2 files").arg(count(m_done), count(m_known))
                            : QStringLiteral("%1 files").arg(count(m_done));
        line += QStringLiteral(", %1 files/s")
                    .arg(rate < 10 ? QString::number(rate, 'f', 1) : count(qint64(rate + 0.5)));
        if (m_totalKnown && rate > 0 && m_done < m_known) {
            const qint64 left = qint64(double(m_known - m_done) / rate + 0.5);
            line += left >= 60
                        ? QStringLiteral(", about %1 min %2 s left").arg(left / 60).arg(left % 60)
                        : QStringLiteral(", about %1 s left").arg(left);
        }
    }
    if (m_entries >= 0) {
        if (!line.isEmpty())
            line += QStringLiteral("; ");
        line += QStringLiteral("listing: %1 entries").arg(count(m_entries));
    }
    // A line as wide as the terminal wraps on some terminals and leaves its start behind.
    int columns = platform::terminalColumns(platform::StandardStream::Error);
    if (columns <= 0)
        columns = FallbackColumns;
    const QByteArray text = line.left(qMax(1, columns - 1)).toUtf8();
    // Spaces, not terminal escapes: they work on every console.
    const QByteArray padding(qMax<qsizetype>(0, m_shownWidth - text.size()), ' ');
    std::fprintf(stderr, "\r%s%s", text.constData(), padding.constData());
    if (!padding.isEmpty())
        std::fprintf(stderr, "\r%s", text.constData());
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
    // Shown again at the next redraw time, not at once: lines written between draws would
    // otherwise make it blink.
}

} // namespace keyblot::cli
