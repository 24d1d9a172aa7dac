#pragma once

#include "masking/header_scan.h"
#include "platform/file_slot.h"
#include "platform/process.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace keyblot::masking {

// What one pass over one file does with the located values.
enum class FilePass {
    Inspect, // opened for reading; nothing is written
    DryRun,  // opened for reading; reports what Mask would write
    Mask,    // opened as the batch opens it; each located value is overwritten
};

struct KeywordFinding
{
    QByteArray keyword;
    IdLocation where = IdLocation::Absent;
    IdPositions pos;     // KeyPos always; the rest describe a value only when where is Found
    QByteArray value;    // the value as it stood before this pass wrote anything
    bool masked = false; // Mask: written; DryRun: would be written
};

struct FileFindings
{
    bool fcs = false;               // bytes 1 to 3 are "FCS"
    QList<KeywordFinding> keywords; // in the order asked, up to a failure
};

// Reads path's header window once and locates each keyword's value in the order given, with
// the batch's own scan and write. After each write the window is brought in line with the
// file, so several keywords give the bytes of one batch per keyword run in that order. Returns
// false when the file cannot be opened, read, written or closed; failure then says why and
// findings holds what was done before it.
bool scanFile(HeaderScan &scan, platform::FileSlot &file, const platform::NativePath &path,
              const QList<QByteArray> &keywords, FilePass pass, FileFindings &findings,
              platform::Failure &failure);

} // namespace keyblot::masking
