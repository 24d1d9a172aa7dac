// SPDX-License-Identifier: MIT
#pragma once

#include "cli/options.h"
#include "masking/file_pass.h"
#include "masking/file_result.h"
#include "masking/header_scan.h"
#include "platform/file_hash.h"
#include "platform/file_location.h"
#include "platform/file_slot.h"
#include "platform/open_ahead.h"

#include <QByteArray>
#include <QString>

#include <mutex>
#include <utility>

namespace keyblot::cli {

// What handling one file gave, for the report: the core's result, and why mask did not write
// the file (dry run: would not) where the walk or its rules at the open chose not to (a link, a
// file with other names). Empty otherwise. A refusal needs a person; nothing failed.
struct FileOutcome
{
    masking::FileResult result;
    QString refusal;
    QByteArray sha256; // the file's bytes after the pass, where asked and read; else empty
};

// What one worker brings to each file it handles: its own scan and slot, so that workers share
// nothing but the options (and the run's write-back, which is made to be shared).
struct FileWork
{
    masking::HeaderScan scan;
    platform::OpenAhead ahead; // before file, which may hand it a handle to close
    platform::FileSlot file;
    platform::FileSlot hashSlot; // reads each file once more for its SHA-256
    QByteArray hashBuffer;
    // The last file's outcome, whose text reader's storage and lists serve the next file's, but
    // not after a file whose text took more than this, or that many values: one large file
    // must not weigh on the rest of the run.
    static constexpr qsizetype KeptTextBytes = qsizetype(1) << 20;
    static constexpr qsizetype KeptValues = 4096;
    FileOutcome outcome;
    std::mutex *largeAudit = nullptr; // the run's, shared by its workers; none: not shared
    // After the report has what it needs of outcome.
    void keep()
    {
        const masking::FileResult &result = outcome.result;
        if (result.reading.storage.capacity() > KeptTextBytes ||
            result.values.capacity() > KeptValues || result.changes.capacity() > KeptValues)
            outcome = FileOutcome();
    }
};

// The words for a link that mask passes over under a directory.
QString linkRefusal();
// The words for a file that the header scope's mask withheld (FileResult::withheld).
QString withheldRefusal();
// admit's rule for files met under a directory, where mask may not write a file with other
// names (hard links) unless --allow-hard-links: a copy made with cp -al shares its files with
// the originals.
QString hardLinkRule(const platform::OpenedFile &opened);

// Handles one file as the options say. Never ends the program: a failure is in the outcome.
// location's admit and links are the caller's: they depend on how the file was reached.
FileOutcome handleFile(const Options &options, FileWork &work,
                       const platform::FileLocation &location);
// The same into outcome, whose storage and lists serve again.
void handleFile(const Options &options, FileWork &work, const platform::FileLocation &location,
                FileOutcome &outcome);

} // namespace keyblot::cli
