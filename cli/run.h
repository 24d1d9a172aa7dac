// SPDX-License-Identifier: MIT
#pragma once

#include "cli/options.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "platform/native_path.h"

#include <QList>

namespace keyblot::cli {

// Goes through the paths in order (under a directory, with -r, through the tree walk), hands
// each file to one of options.jobs workers, and passes each outcome to the report in the
// order of the paths, on this thread. Only a bounded number of files is in flight, whatever
// the tree's size. A stop request (Ctrl-C, SIGTERM) ends it after the files in hand, which are
// reported. Then the written files are put on the disk, and the report gets its summary.
// Returns the exit status (Report::finish's).
ExitStatus runFiles(const Options &options, const QList<platform::NativePath> &paths,
                    Report &report, Progress &progress);

} // namespace keyblot::cli
