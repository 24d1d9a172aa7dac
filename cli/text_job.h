// SPDX-License-Identifier: MIT
#pragma once

#include "cli/file_job.h"

namespace keyblot::cli {

// One file in the whole text part (audit, and mask or inspect --scope text): mask reads, checks
// and writes in one pass; inspect and audit only read, and the audit adds its findings.
// result is made ready for the file (FileResult::reset), its storage and lists used again.
void handleTextFile(const Options &options, FileWork &work, const platform::FileLocation &location,
                    masking::FileResult &result);

} // namespace keyblot::cli
