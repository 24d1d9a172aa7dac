#pragma once

#include "cli/options.h"
#include "cli/report_rows.h"
#include "cli/tally.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace keyblot::cli {

// Where a writer's output goes: whole lines, or bytes as they are.
class ReportOutput
{
public:
    virtual ~ReportOutput() = default;
    virtual void line(const QString &text) = 0;
    virtual void write(const QByteArray &bytes) = 0;
};

// Lays out each file's rows in one format, as they come (JSON: one document at the end). It
// decides nothing: what is shown, and how the run ends, is decided before.
class ReportWriter
{
public:
    virtual ~ReportWriter() = default;
    virtual void start() {}
    virtual void file(const FileRows &rows) = 0;
    // A line that also went to standard error.
    virtual void error(const QString &text) { Q_UNUSED(text); }
    virtual void finish(const Tally &tally, qsizetype fileCount)
    {
        Q_UNUSED(tally);
        Q_UNUSED(fileCount);
    }
};

std::unique_ptr<ReportWriter> makeWriter(const Options &options, ReportOutput &out);

} // namespace keyblot::cli
