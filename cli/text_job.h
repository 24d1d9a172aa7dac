// SPDX-License-Identifier: MIT
#pragma once

#include "cli/file_job.h"

namespace keyblot::cli {

// One file in the whole text part (audit, and mask or inspect --scope text): mask reads, checks
// and writes in one pass; inspect and audit only read, and the audit adds its findings.
masking::FileResult handleTextFile(const Options &options, FileWork &work,
                                   const platform::FileLocation &location);

} // namespace keyblot::cli
