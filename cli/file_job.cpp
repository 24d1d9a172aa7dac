#include "file_job.h"

#include "cli/text_job.h"

namespace keyblot::cli {

namespace {

masking::PassMode modeFor(const Options &options)
{
    if (options.command != Command::Mask)
        return masking::PassMode::Inspect;
    return options.dryRun ? masking::PassMode::DryRun : masking::PassMode::Mask;
}

} // namespace

FileOutcome handleFile(const Options &options, FileWork &work,
                       const platform::FileLocation &location)
{
    FileOutcome outcome;
    if (options.wholeText()) {
        handleTextFile(options, work, location, outcome);
        return outcome;
    }
    outcome.pass =
        masking::runFilePass(work.scan, work.file, location, options.keywords, modeFor(options));
    return outcome;
}

} // namespace keyblot::cli
