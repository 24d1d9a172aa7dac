#include "report.h"

#include <cstdio>

namespace keyblot::cli {

Report::Report(const Options &options, Progress &progress)
    : m_options(options), m_progress(progress)
{
    m_stdout.open(stdout, QIODevice::WriteOnly);
    m_out.setDevice(&m_stdout);
    if (!options.quiet)
        m_writer = makeWriter(options, *this);
}

void Report::line(const QString &text)
{
    m_progress.beforeOutput();
    m_out << text << '\n';
    if (m_progress.enabled())
        m_out.flush(); // before the progress line is drawn again
}

void Report::write(const QByteArray &bytes)
{
    m_out << bytes;
}

void Report::error(const QString &text)
{
    if (m_writer)
        m_writer->error(text);
    m_progress.beforeError();
    m_out.flush();
    std::fprintf(stderr, "keyblot-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void Report::start()
{
    if (m_writer)
        m_writer->start();
}

void Report::file(const platform::NativePath &path, const FileOutcome &outcome)
{
    FileRows rows = rowsFor(m_options, path, outcome.pass);
    rows.refusal = outcome.refusal;
    m_tally.add(rows);
    if (rows.failure)
        error(rows.failure->text);
    if (m_writer && rows.listed)
        m_writer->file(rows);
}

void Report::listError(RunError kind, const QString &message)
{
    m_tally.addRunError(kind);
    error(message);
}

int Report::finish(qsizetype fileCount)
{
    m_progress.clear();
    if (m_writer)
        m_writer->finish(m_tally, fileCount);
    m_out.flush();
    if (m_stdout.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "keyblot-cli: cannot write the report: %s\n",
                     m_stdout.errorString().toLocal8Bit().constData());
        return ExitFailed;
    }
    return m_tally.exitStatus();
}

} // namespace keyblot::cli
