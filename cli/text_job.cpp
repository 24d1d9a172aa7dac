// SPDX-License-Identifier: MIT
#include "text_job.h"

#include "masking/text_audit.h"
#include "masking/text_masking.h"

#include <mutex>

namespace keyblot::cli {

void handleTextFile(const Options &options, FileWork &work, const platform::FileLocation &location,
                    masking::FileResult &result)
{
    if (options.command == Command::Mask) {
        masking::maskTextFile(work.file, location, options.keywords,
                              options.dryRun ? masking::TextPass::DryRun : masking::TextPass::Mask,
                              result);
        return;
    }
    masking::readTextFile(work.file, location, options.keywords, result,
                          options.command == Command::Audit);
    if (options.command == Command::Audit && result.ok()) {
        // The audit compares values as text, copies of a size with the text itself: one large
        // file at a time makes them, so that workers do not multiply the largest copies.
        std::unique_lock<std::mutex> large;
        if (work.largeAudit && result.reading.storage.size() > FileWork::KeptTextBytes)
            large = std::unique_lock(*work.largeAudit);
        masking::auditFile(result, options.keywords, location.fileName(),
                           location.directoriesBelowRoot());
    }
}

} // namespace keyblot::cli
