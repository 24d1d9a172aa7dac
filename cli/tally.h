#pragma once

#include "cli/report_rows.h"

#include <QtGlobal>

namespace keyblot::cli {

// Documented in --help and the README; scripts rely on them.
enum ExitStatus {
    ExitOk = 0,
    ExitAttention = 1, // every file was handled, but something needs a person
    ExitUsage = 2,     // the command line is wrong: nothing was read or written
    ExitFailed = 3,    // a file or directory could not be read or written; the others were handled
};

// The run's counts, and the exit status they give.
struct Tally
{
    qsizetype failed = 0;            // files and directories that could not be handled
    qsizetype attention = 0;         // files that need a person
    qsizetype masked = 0;            // files in which a value was masked (dry run: would be)
    qsizetype directoriesFailed = 0; // of failed: directories, or entries of them, not read

    void add(const FileRows &rows)
    {
        if (rows.failure)
            ++failed;
        else if (rows.attention)
            ++attention;
        if (rows.masked)
            ++masked;
    }
    void addListError()
    {
        ++failed;
        ++directoriesFailed;
    }

    ExitStatus exitStatus() const
    {
        return failed > 0 ? ExitFailed : attention > 0 ? ExitAttention : ExitOk;
    }
};

} // namespace keyblot::cli
