// SPDX-License-Identifier: MIT
#include "text_job.h"

#include <mutex>

namespace keyblot::cli {

void handleTextFile(const Options &options, FileWork &work, const platform::FileLocation &location,
                    FileOutcome &outcome)
{
    masking::TextMaskResult &text = outcome.text;
    if (options.command == Command::Mask) {
        outcome.textOk = masking::maskTextFile(
            work.file, location, options.keywords,
            options.dryRun ? masking::TextPass::DryRun : masking::TextPass::Mask, text);
        return;
    }
    outcome.textOk = masking::fcs::readTextFile(work.file, location, text.reading, text.failure);
    if (!outcome.textOk) {
        text.failedStep = text.failure.operation == QLatin1String("open") ? masking::Step::Open
                                                                          : masking::Step::Read;
        return;
    }
    for (const masking::fcs::Occurrence &o :
         masking::fcs::occurrencesOf(text.reading, options.keywords)) {
        const masking::fcs::TextSegment &segment =
            text.reading.dataSets.at(o.dataSet).segments.at(o.segment);
        text.values.append({o, segment.valueRange(segment.keywords.at(o.keyword)), false});
    }
    if (options.command == Command::Audit) {
        // The name as text and as one byte per character, as older systems wrote it: a value
        // in either is found. A separator cannot stand in a name, so no value spans the two.
        const platform::NativePath name = location.path().fileName();
        // The audit compares values as text, copies of a size with the text itself: one large
        // file at a time makes them, so that workers do not multiply the largest copies.
        std::unique_lock<std::mutex> large;
        if (work.largeAudit && text.reading.storage.size() > FileWork::KeptTextBytes)
            large = std::unique_lock(*work.largeAudit);
        outcome.findings = masking::auditText(
            text.reading, options.keywords, name.text() + QLatin1Char('/') + name.latin1Reading());
    }
}

} // namespace keyblot::cli
