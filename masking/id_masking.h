#pragma once

#include "masking/header_scan.h"
#include "masking/window_io.h"
#include "platform/file_slot.h"
#include "platform/process.h"

#include <QString>
#include <QStringList>

namespace keyblot::masking {

// The window state that the inspection and the batch work on; the window owns it.
struct MaskingState
{
    HeaderScan scan;
    QString InspectPath;
    QByteArray MaskCell; // the one cell every masked byte comes from: "X"
    platform::FileSlot file1;
};

// File1's Path, a separator unless Path already ends with one, then FileName.
QString FullPathOfSelection(const FileListSource &file1);
// The same path as the system holds it: what the inspection opens.
platform::NativePath NativePathOfSelection(const FileListSource &file1);
// A batch entry's path: the separator is added in every case, also after a root.
QString BatchEntryPath(const QString &directory, const QString &name);
platform::NativePath BatchEntryPath(const platform::NativePath &directory,
                                    const platform::NativePath &name);

// The double-click inspection of File1's current entry. Only reads. Returns false when the
// failure rule has ended the program (the caller returns at once).
bool InspectFile(MaskingState &state, const QString &IdKeyword, const FileListSource &file1,
                 InfoFields &fields);

// Masks every selected entry of File1 in list order, has the system put what was written on
// the disk, and ends with the DONE banner. notMasked, when given, receives the names of the
// selected files whose keyword is there but whose value could not be located: they keep it.
// Returns false when the failure rule has ended the program.
bool MaskSelectedFiles(MaskingState &state, const QString &IdKeyword, const FileListSource &file1,
                       InfoFields &fields, QStringList *notMasked = nullptr);

// Overwrites the located value of the file open in the slot with one write of a run of the
// mask cell's character. The caller has checked that the scan located a value.
bool overwriteValue(platform::FileSlot &file, const HeaderScan &scan, const QByteArray &maskCell,
                    platform::Failure &failure);

} // namespace keyblot::masking
