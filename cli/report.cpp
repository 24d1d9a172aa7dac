// SPDX-License-Identifier: MIT
#include "report.h"

#include "cli/messages.h"

#include <cstring>

namespace keyblot::cli {

namespace {

// Written out once past this, as a QTextStream did: a reader that quits early (a closed pipe)
// is then found out by a write during the run, not only by the last one.
constexpr qsizetype OutBytes = 16384;

// Into a buffer with room, as a copy: QByteArray's append goes through insert.
void put(QByteArray &out, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    std::memcpy(out.data() + at, bytes.data(), size_t(bytes.size()));
}

} // namespace

Report::Report(const Options &options, Progress &progress)
    : m_options(options), m_progress(progress)
{
    m_stdout.open(stdout, QIODevice::WriteOnly);
    m_out.reserve(2 * OutBytes);
    if (!options.quiet)
        m_writer = makeWriter(options, *this);
}

void Report::line(QByteArrayView text)
{
    m_progress.beforeOutput();
    // The line, then its end, each checked against the bound as the stream checked them.
    put(m_out, text);
    if (m_out.size() > OutBytes)
        flush();
    put(m_out, "\n");
    if (m_progress.enabled() || m_out.size() > OutBytes)
        flush(); // with progress: before the progress line is drawn again
}

void Report::write(QByteArrayView bytes)
{
    m_progress.beforeOutput();
    put(m_out, bytes);
    if (m_out.size() > OutBytes)
        flush();
}

void Report::flush()
{
    if (!m_out.isEmpty()) {
        if (m_stdout.write(m_out) != m_out.size())
            m_outFailed = true;
        m_out.truncate(0);
    }
    if (!m_stdout.flush())
        m_outFailed = true;
}

// text is printed already: no name in it can move the cursor or start a line.
void Report::error(const QString &text)
{
    m_progress.beforeError();
    flush();
    writeError(text);
}

void Report::start()
{
    if (m_writer)
        m_writer->start();
}

void Report::file(const platform::NativePath &path, const FileOutcome &outcome)
{
    file(rowsFor(m_options, path, outcome));
}

void Report::file(const FileRows &rows)
{
    m_tally.add(rows);
    if (rows.failure)
        error(rows.failure->text);
    if (m_writer && rows.listed)
        m_writer->file(rows);
}

void Report::listError(RunError kind, const platform::NativePath &path, const QString &step,
                       const QString &reason)
{
    m_tally.addRunError(kind);
    const QString printed = printedPath(path);
    const QString text = failureText(step, printed, reason);
    if (m_writer)
        m_writer->listError({printed, {step, printedText(reason), text}});
    error(text);
}

void Report::stopped(int signal, qsizetype notReached, bool treeCut)
{
    m_tally.stopSignal = signal;
    m_tally.notReached = notReached;
    m_tally.treeCut = treeCut;
}

ExitStatus Report::finish(qsizetype fileCount)
{
    m_progress.clear();
    if (m_writer)
        m_writer->finish(m_tally, fileCount);
    flush();
    RunEnd end;
    end.stopped = m_tally.stopSignal != 0;
    // A closed output (the reader quit) stops nothing: every file was still handled, and the
    // run says at the end that its report was cut.
    end.reportCut = m_stdout.error() != QFileDevice::NoError || m_outFailed;
    if (end.reportCut) {
        const QString reason = m_stdout.errorString().isEmpty()
                                   ? QStringLiteral("the output refused it")
                                   : m_stdout.errorString();
        writeError(QStringLiteral("cannot write the report: ") + printedText(reason));
    }
    return exitStatusFor(m_tally, end);
}

} // namespace keyblot::cli
