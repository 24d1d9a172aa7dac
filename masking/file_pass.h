// SPDX-License-Identifier: MIT
#pragma once

#include "platform/file_location.h"

#include "masking/file_result.h"
#include "masking/header_scan.h"

#include <QByteArray>
#include <QList>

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

// Handles one file: reads its header window once, locates each keyword's value in the order
// given and, in Mask mode, overwrites each located value with one write of a run of MaskLetter,
// flushes and closes. After each write the window is brought in line with the file, so several
// keywords give the bytes of one batch per keyword run in that order. The file is closed on
// every path. It touches nothing but its arguments, so that each caller (or worker) brings its
// own scan and slot; it never ends the program: a failure is in the result. The values are
// one per keyword; Mask and DryRun add the findings: a keyword with no value that can be
// located, a file name that holds a value.
FileResult runFilePass(HeaderScan &scan, platform::FileSlot &file,
                       const platform::FileLocation &path, const QList<QByteArray> &keywords,
                       PassMode mode, WriteRule rule = WriteRule::AnyFile);
// The same on bytes already open (Mask writes them in place; nothing is flushed or closed), for
// tools and tests; fileName is the name a value is looked for in.
FileResult runFilePass(HeaderScan &scan, RandomAccess &file, const QList<QByteArray> &keywords,
                       PassMode mode, WriteRule rule = WriteRule::AnyFile,
                       const platform::NativePath &fileName = {});

} // namespace keyblot::masking
