// SPDX-License-Identifier: MIT
#pragma once

#include "cli/options.h"
#include "cli/report_rows.h"
#include "cli/tally.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace keyblot::cli {

// Where a writer's output goes: whole lines, or bytes as they are.
class ReportOutput
{
public:
    virtual ~ReportOutput() = default;
    // UTF-8, without the line's end.
    virtual void line(QByteArrayView text) = 0;
    virtual void write(QByteArrayView bytes) = 0;
    // What is written so far reaches the reader now.
    virtual void flush() = 0;
};

// Something that is not one file's: a directory or an entry that could not be read.
struct ListErrorRow
{
    QString path; // printed; empty when only the text is known
    FailureRow failure;
};

// Lays out each file's rows in one format as they come, keeping nothing from one file to the
// next. It decides nothing: what is shown, and how the run ends, is decided before.
class ReportWriter
{
public:
    virtual ~ReportWriter() = default;
    virtual void start() {}
    virtual void file(const FileRows &rows) = 0;
    // A line that also went to standard error.
    virtual void listError(const ListErrorRow &error) { Q_UNUSED(error); }
    virtual void finish(const Tally &tally, qsizetype fileCount)
    {
        Q_UNUSED(tally);
        Q_UNUSED(fileCount);
    }
};

// What the HTML page says of the run besides its files, each printed already.
struct RunFacts
{
    QString commandLine; // "keyblot-cli", then the arguments as given, quoted where needed
    QString version;
    QString date; // when the run started, with its zone
    QString system;
};

std::unique_ptr<ReportWriter> makeWriter(const Options &options, const RunFacts &facts,
                                         ReportOutput &out);

// The summary in words, from the counts: "3 files, 1 masked; 1 directory could not be read".
QString summaryText(const Options &options, const Tally &tally, qsizetype fileCount);
// How a stopped run ended, in words: "stopped by Ctrl-C (SIGINT): 25 files not reached".
QString stopText(const Tally &tally);

// The report's columns (TSV) and keys (JSON), the same for every command, scope and option.
extern const QStringList ReportColumns;

} // namespace keyblot::cli
