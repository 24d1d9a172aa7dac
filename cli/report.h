// SPDX-License-Identifier: MIT
#pragma once

#include "cli/exit_status.h"
#include "cli/file_job.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/report_writers.h"
#include "cli/tally.h"
#include "masking/file_pass.h"

#include <QByteArray>
#include <QFile>

#include <memory>

namespace keyblot::cli {

// The run's report: each file's rows to the chosen writer as the file is handled (none with
// --quiet), errors on standard error, the tally, and how the run ended.
class Report : private ReportOutput
{
public:
    Report(const Options &options, Progress &progress, const RunFacts &facts = {});

    void start();
    void file(const platform::NativePath &path, const FileOutcome &outcome);
    void file(const FileRows &rows);
    // What could not be read or finished outside any one file: path as the system holds it,
    // step as failureText names it ("list", "read", "finish writing"), the reason.
    void listError(RunError kind, const platform::NativePath &path, const QString &step,
                   const QString &reason);
    // Before finish: the run was stopped by signal, with notReached files not handled, and a
    // tree's walk cut when treeCut.
    void stopped(int signal, qsizetype notReached, bool treeCut);
    // The summary; the exit status of the run.
    ExitStatus finish(qsizetype fileCount);

private:
    void line(QByteArrayView text) override;
    void write(QByteArrayView bytes) override;
    void flush() override;
    void error(const QString &text);
    void addToManifest(const FileRows &rows);
    void writeManifest();

    const Options &m_options;
    Progress &m_progress;
    QFile m_stdout;
    QByteArray m_out;                       // written to m_stdout when full or flushed
    bool m_outFailed = false;               // a write to m_stdout failed
    std::unique_ptr<ReportWriter> m_writer; // none with --quiet
    Tally m_tally;
    // --manifest: the lines so far, and the manifest's own path and directory, made absolute.
    QByteArray m_manifest;
    QByteArray m_manifestPath;
    QByteArray m_manifestDirectory; // ends with "/"
};

} // namespace keyblot::cli
