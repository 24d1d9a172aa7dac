// SPDX-License-Identifier: MIT
#pragma once

#include "cli/tally.h"

#include <QString>

namespace keyblot::cli {

// What a run's exit status says. Documented in --help, the man page and the README; scripts
// rely on them.
enum class ExitStatus {
    Ok = 0,
    Attention = 1, // every file was handled, but something needs a person
    Usage = 2,     // the command line is wrong: nothing was read or written
    Failed = 3,    // something could not be read or written; the others were handled
    Stopped,       // by a signal: 128 plus the signal, as the platform gives it (130, 143)
};

// How a run ended, beside what its tally counts.
struct RunEnd
{
    bool usageError = false; // the command line was refused before anything was read
    bool stopped = false;    // a stop request ended it after the files in hand
    bool reportCut = false;  // standard output failed before the report's end
};

// The one place a run's exit status is decided. A usage error comes before anything ran; a
// stop beats a failure, since the files not reached were not handled at all; a failure beats
// what needs a person.
ExitStatus exitStatusFor(const Tally &tally, const RunEnd &end);

// The number the process ends with.
int exitCode(ExitStatus status);

// --help's "Exit status:" lines, from the same table as the statuses' meanings.
QString exitStatusHelp();

} // namespace keyblot::cli
