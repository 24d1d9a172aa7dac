// SPDX-License-Identifier: MIT
#include "file_job.h"

#include "cli/text_job.h"
#include "platform/file_system.h"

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

QString withheldRefusal()
{
    return QStringLiteral("no valid FCS header at its start: not masked; pass --any-file to mask "
                          "it");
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

namespace {

// The rules for links and names refuse a file at its open, before anything is read: the words
// for the report, or none where the open failed for another reason.
QString openRefusal(const platform::FileSlot &file, const QString &reason)
{
    switch (file.refusal()) {
    case platform::OpenRefusal::Link: // a file swapped for a link since it was listed
        return linkRefusal();
    case platform::OpenRefusal::NotAdmitted:
        return reason;
    default:
        return {};
    }
}

// A directory reaches a file's open only from a --files-from list without -r (one named on the
// command line is a usage error, and -r walks it): the list is not checked path by path before
// the run, which would cost a round trip per path on a share before the first file. It fails
// alone, saying what would handle it.
QString directoryReason(const platform::FileSlot &file, const platform::FileLocation &location,
                        const QString &reason)
{
    if (file.refusal() != platform::OpenRefusal::NotRegularFile ||
        !platform::isDirectory(location.path()))
        return reason;
    return QStringLiteral("It is a directory: add -r to handle the files under it");
}

// The file's SHA-256 as the pass left it: read after its writes, from the file the pass opened.
// A file that cannot be read for it fails, whatever the pass did.
void hashFile(FileWork &work, const platform::FileLocation &location, FileOutcome &outcome)
{
    const platform::FileIdentity identity = work.file.opened().identity;
    QString error;
    const std::optional<QByteArray> digest = platform::sha256Of(
        work.hashSlot, location, identity.isKnown() ? std::optional(identity) : std::nullopt,
        work.hashBuffer, error);
    if (digest) {
        outcome.sha256 = *digest;
        return;
    }
    outcome.result.failure = masking::StepFailure{
        masking::Step::Read, error, QStringLiteral("(reading it again for its SHA-256)")};
}

} // namespace

FileOutcome handleFile(const Options &options, FileWork &work,
                       const platform::FileLocation &location)
{
    FileOutcome outcome;
    handleFile(options, work, location, outcome);
    return outcome;
}

void handleFile(const Options &options, FileWork &work, const platform::FileLocation &location,
                FileOutcome &outcome)
{
    outcome.refusal = QString();
    outcome.sha256.clear();
    // The text scope never writes a file that is not FCS: no rule needed for that there.
    if (options.wholeText())
        handleTextFile(options, work, location, outcome.result);
    else
        outcome.result = masking::runFilePass(
            work.scan, work.file, location, options.keywords, modeFor(options),
            options.anyFile ? masking::WriteRule::AnyFile : masking::WriteRule::FcsHeaderOnly);
    std::optional<masking::StepFailure> &failure = outcome.result.failure;
    if (failure && failure->step == masking::Step::Open) {
        outcome.refusal = openRefusal(work.file, failure->reason);
        if (!outcome.refusal.isEmpty())
            failure.reset();
        else
            failure->reason = directoryReason(work.file, location, failure->reason);
    }
    if (options.hashes() && !failure && outcome.refusal.isEmpty())
        hashFile(work, location, outcome);
}

} // namespace keyblot::cli
