#include "file_job.h"

namespace keyblot::cli {

namespace {

masking::PassMode modeFor(const Options &options)
{
    if (options.command != Command::Mask)
        return masking::PassMode::Inspect;
    return options.dryRun ? masking::PassMode::DryRun : masking::PassMode::Mask;
}

} // namespace

QString linkRefusal()
{
    return QStringLiteral("a link: not masked; pass --follow-links to mask what it points to");
}

QString hardLinkRule(const platform::OpenedFile &opened)
{
    if (opened.linkCount <= 1)
        return {};
    return QStringLiteral("a file with %1 names (hard links): not masked, as its other names, "
                          "which may lie outside the tree, would be masked with it; pass "
                          "--allow-hard-links to mask it")
        .arg(opened.linkCount);
}

FileOutcome handleFile(const Options &options, FileWork &work,
                       const platform::FileLocation &location)
{
    FileOutcome outcome;
    outcome.pass = masking::runFilePass(
        work.scan, work.file, location, options.keywords, modeFor(options),
        options.anyFile ? masking::WriteRule::AnyFile : masking::WriteRule::FcsHeaderOnly);
    // The rules for links and names refuse the file at its open, before anything is read.
    if (outcome.pass.failure && outcome.pass.failure->step == masking::Step::Open) {
        switch (work.file.refusal()) {
        case platform::OpenRefusal::Link: // a file swapped for a link since it was listed
            outcome.refusal = linkRefusal();
            outcome.pass.failure.reset();
            break;
        case platform::OpenRefusal::NotAdmitted:
            outcome.refusal = outcome.pass.failure->reason;
            outcome.pass.failure.reset();
            break;
        default:
            break;
        }
    }
    if (outcome.pass.withheld) {
        outcome.refusal = QStringLiteral("no valid FCS header at its start: not masked; pass "
                                         "--any-file to mask it");
    }
    return outcome;
}

} // namespace keyblot::cli
