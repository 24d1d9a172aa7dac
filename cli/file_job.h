#pragma once

#include "cli/options.h"
#include "masking/file_pass.h"
#include "masking/header_scan.h"
#include "masking/text_audit.h"
#include "masking/text_masking.h"
#include "platform/file_location.h"
#include "platform/file_slot.h"

namespace keyblot::cli {

// What one worker brings to each file it handles: its own scan and slot, so that workers share
// nothing but the options.
struct FileWork
{
    masking::HeaderScan scan;
    platform::FileSlot file;
};

// What handling one file gave, for the report.
struct FileOutcome
{
    masking::PassResult pass; // the header scope

    // The whole text part (audit, and --scope text): the reading, the occurrences of the
    // keywords (inspect and audit: listed, write false) and what was masked.
    masking::TextMaskResult text;
    bool textOk = true;                    // false: text.failedStep and text.failure say why
    QList<masking::AuditFinding> findings; // audit
};

// Handles one file as the options say. Never ends the program: a failure is in the outcome.
FileOutcome handleFile(const Options &options, FileWork &work,
                       const platform::FileLocation &location);

} // namespace keyblot::cli
