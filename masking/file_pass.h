// SPDX-License-Identifier: MIT
#pragma once

#include "platform/file_location.h"

#include "masking/header_scan.h"
#include "masking/step.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace keyblot::platform {
class FileSlot;
} // namespace keyblot::platform

namespace keyblot::masking {

// What a pass over one file does with the located values.
enum class PassMode {
    Inspect, // opened for reading; nothing is written
    DryRun,  // opened for reading; reports what Mask would write
    Mask,    // opened as the batch opens it; each located value is overwritten
};

// Which files Mask may write. The window writes any file it is given, as it always has; the
// command line asks for a valid FCS header, as a tree holds notes and exports beside the data.
enum class WriteRule {
    AnyFile,
    FcsHeaderOnly, // a file without a valid FCS header is only read: its values are withheld
};

struct KeywordFinding
{
    QByteArray keyword;
    IdLocation where = IdLocation::Absent;
    IdPositions pos;     // KeyPos always; the rest describe a value only when where is Found
    QByteArray value;    // the value as it stood before this pass wrote anything
    bool masked = false; // Mask: written; DryRun: would be written
};

// What one pass did to one file.
struct PassResult
{
    bool read = false;              // the header window was read: fcs and keywords tell
    bool fcs = false;               // bytes 1 to 3 are "FCS"
    QList<KeywordFinding> keywords; // in the order asked, up to a failure
    bool wrote = false;             // a write reached a file open for writing: it may have changed
    // Mask and DryRun under FcsHeaderOnly: a located value was not written (would not be), as
    // the file does not start with a valid FCS header.
    bool withheld = false;
    std::optional<StepFailure> failure;
};

// Handles one file: reads its header window once, locates each keyword's value in the order
// given and, in Mask mode, overwrites each located value with one write of a run of MaskLetter,
// flushes and closes. After each write the window is brought in line with the file, so several
// keywords give the bytes of one batch per keyword run in that order. The file is closed on
// every path. It touches nothing but its arguments, so that each caller (or worker) brings its
// own scan and slot; it never ends the program: a failure is in the result.
PassResult runFilePass(HeaderScan &scan, platform::FileSlot &file,
                       const platform::FileLocation &path, const QList<QByteArray> &keywords,
                       PassMode mode, WriteRule rule = WriteRule::AnyFile);

} // namespace keyblot::masking
