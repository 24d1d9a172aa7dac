// SPDX-License-Identifier: MIT
#pragma once

#include "cli/report_rows.h"

#include <QtGlobal>

namespace keyblot::cli {

// What could not be read or finished outside any one file's report.
enum class RunError {
    Directory, // a directory could not be opened or read to its end
    Entry,     // the system could not tell what an entry of a directory is
    WriteBack, // a file system could not confirm that the run's writes reached the disk
};

// The run's counts; exitStatusFor (cli/exit_status.h) reads them. Files and directories are
// counted apart, so that a summary can say which it was.
struct Tally
{
    qsizetype files = 0;  // files reported
    qsizetype failed = 0; // everything counted below as failing, together
    qsizetype filesFailed = 0;
    qsizetype directoriesFailed = 0;
    qsizetype entriesFailed = 0;
    qsizetype writeBacksFailed = 0; // file systems
    qsizetype attention = 0;        // files that need a person, refused ones included
    qsizetype refused = 0;          // files mask chose not to write: links, hard links, not FCS
    qsizetype masked = 0;           // files in which a value was masked (dry run: would be)
    // A run stopped by a signal (2: SIGINT, 15: SIGTERM; 0: not stopped): the files it knew of
    // and did not handle (a path named and not started counts as one), and whether a tree's
    // walk was cut, leaving files no count knows.
    int stopSignal = 0;
    qsizetype notReached = 0;
    bool treeCut = false;

    void add(const FileRows &rows)
    {
        ++files;
        if (rows.failure) {
            ++filesFailed;
            ++failed;
        } else if (rows.attention) {
            ++attention;
        }
        if (!rows.refusal.isEmpty())
            ++refused;
        if (rows.masked)
            ++masked;
    }
    void addRunError(RunError error)
    {
        ++failed;
        switch (error) {
        case RunError::Directory:
            ++directoriesFailed;
            break;
        case RunError::Entry:
            ++entriesFailed;
            break;
        case RunError::WriteBack:
            ++writeBacksFailed;
            break;
        }
    }
};

} // namespace keyblot::cli
