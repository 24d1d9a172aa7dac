// SPDX-License-Identifier: MIT
#pragma once

#include "masking/batch_check.h"
#include "masking/fcs_text.h"
#include "masking/header_scan.h"
#include "masking/window_io.h"
#include "platform/file_slot.h"
#include "platform/process.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace keyblot::masking {

// The window state that the inspection and the batch work on; the window owns it.
struct MaskingState
{
    HeaderScan scan;
    QString InspectPath;
    QByteArray MaskCell; // holds "X" once a file was masked: the letter every masked byte is
    platform::FileSlot file1;
    fcs::TextReading textPart; // the whole text part, read again file after file
};

// How the inspection or the batch ended: done (true), or stopped by a failure, which the
// handler shows before it ends the program. Nothing here ends it.
struct Outcome
{
    std::optional<platform::Failure> failure;
    explicit operator bool() const { return !failure; }
};

// File1's Path, a separator unless Path already ends with one, then FileName.
QString FullPathOfSelection(const FileListSource &file1);
// The same path as the system holds it: what the inspection opens.
platform::NativePath NativePathOfSelection(const FileListSource &file1);
// A batch entry's path: the separator is added in every case, also after a root.
QString BatchEntryPath(const QString &directory, const QString &name);
platform::NativePath BatchEntryPath(const platform::NativePath &directory,
                                    const platform::NativePath &name);

// The double-click inspection of File1's current entry. Only reads. When the rule finds no
// value in an FCS file, the whole text part is read: where it holds the keyword, the status
// says where and Pt_Name shows the value.
Outcome InspectFile(MaskingState &state, const QString &IdKeyword, const FileListSource &file1,
                    InfoFields &fields);

// Masks every selected entry of File1 in list order, has the system put what was written on
// the disk, and ends with the DONE banner. entries, when given, receives every selected file
// as the batch left it (what the rule found there), for checkBatch.
// A failure stops the batch at the file in hand; it names that file, says how many of the
// selected files had been handled before it and, after a write, that it may be partly masked.
Outcome MaskSelectedFiles(MaskingState &state, const QString &IdKeyword,
                          const FileListSource &file1, InfoFields &fields,
                          QList<BatchEntry> *entries = nullptr);

} // namespace keyblot::masking
