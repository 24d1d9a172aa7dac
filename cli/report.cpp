// SPDX-License-Identifier: MIT
#include "report.h"

#include "cli/messages.h"
#include "platform/file_system.h"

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

Report::Report(const Options &options, Progress &progress, const RunFacts &facts)
    : m_options(options), m_progress(progress)
{
    m_stdout.open(stdout, QIODevice::WriteOnly);
    m_out.reserve(2 * OutBytes);
    if (!options.quiet)
        m_writer = makeWriter(options, facts, *this);
    if (!options.manifest.isEmpty()) {
        const platform::NativePath manifest = options.manifest.normalized();
        m_manifestPath = manifest.slashedBytes();
        m_manifestDirectory = manifest.parent().slashedBytes();
        if (!m_manifestDirectory.endsWith('/'))
            m_manifestDirectory += '/';
    }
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
    addToManifest(rows);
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

// One line as sha256sum writes it: the digest, two spaces, the path from the manifest's directory
// where the file lies under it (else from the root). A name holding a backslash or a line break
// is escaped as sha256sum escapes it, the line then starting with a backslash.
void Report::addToManifest(const FileRows &rows)
{
    if (rows.hashedPath.isEmpty())
        return;
    QByteArray name = rows.hashedPath.normalized().slashedBytes();
    if (name == m_manifestPath)
        return; // an earlier manifest met in the tree: this run's takes its place
    if (name.startsWith(m_manifestDirectory))
        name.remove(0, m_manifestDirectory.size());
    const bool escaped = name.contains('\\') || name.contains('\n') || name.contains('\r');
    if (escaped) {
        name.replace("\\", "\\\\");
        name.replace("\n", "\\n");
        name.replace("\r", "\\r");
        m_manifest += '\\';
    }
    m_manifest += rows.sha256;
    m_manifest += "  ";
    m_manifest += name;
    m_manifest += '\n';
}

// After every write of the run is on the disk. A stopped run's manifest is one line that names
// no file, so that sha256sum -c (or any check) fails on it rather than pass on part of a tree.
void Report::writeManifest()
{
    if (m_options.manifest.isEmpty())
        return;
    if (m_tally.stopSignal != 0)
        m_manifest = QByteArray(64, '0') +
                     "  keyblot-cli was stopped before the end: this manifest is incomplete\n";
    QString reason;
    if (platform::replaceFile(m_options.manifest, m_manifest, reason))
        return;
    ++m_tally.failed; // the run's record is missing: the run failed, whatever else it did
    error(QStringLiteral("cannot write the manifest \"%1\": %2")
              .arg(printedPath(m_options.manifest), printedText(reason)));
}

ExitStatus Report::finish(qsizetype fileCount)
{
    m_progress.clear();
    writeManifest();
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
