// SPDX-License-Identifier: MIT
#include "text_job.h"

#include "masking/text_audit.h"
#include "masking/text_masking.h"

#include <mutex>

namespace keyblot::cli {

masking::FileResult handleTextFile(const Options &options, FileWork &work,
                                   const platform::FileLocation &location)
{
    QByteArray storage = std::move(work.textStorage); // its capacity, reused
    if (options.command == Command::Mask)
        return masking::maskTextFile(work.file, location, options.keywords,
                                     options.dryRun ? masking::TextPass::DryRun
                                                    : masking::TextPass::Mask,
                                     std::move(storage));
    masking::FileResult result =
        masking::readTextFile(work.file, location, options.keywords, std::move(storage));
    if (options.command == Command::Audit && result.ok()) {
        // The audit compares values as text, copies of a size with the text itself: one large
        // file at a time makes them, so that workers do not multiply the largest copies.
        std::unique_lock<std::mutex> large;
        if (work.largeAudit && result.reading.storage.size() > FileWork::KeptTextBytes)
            large = std::unique_lock(*work.largeAudit);
        masking::auditFile(result, options.keywords, location.path().fileName());
    }
    return result;
}

} // namespace keyblot::cli
