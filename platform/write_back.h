// SPDX-License-Identifier: MIT
#pragma once

#include "file_location.h"
#include "native_path.h"

#include <QList>
#include <QString>

#include <mutex>
#include <vector>

namespace keyblot::platform {

// A file system that reported a failure when its written files were put on the disk: any of
// the files written there may hold what it held before, or part of what was written.
struct WriteBackFailure
{
    NativePath firstFile; // the first file written there, as opened by location (else empty)
    qsizetype files = 0;  // how many were written there
    QString reason;       // the system's own words
};

// Puts the written files of a keyblot-cli run or a window batch on the disk once, at its end:
// neither a report nor DONE may call a file masked while the mask is only in memory, and
// syncing file by file costs a batch of thousands far more. Each FileSlot given it with
// setWriteBack records the files it writes (from its flushWrites, so a pass that flushes needs no
// change); finish then does the rest. Linux: one syncfs per file system written to, through a
// descriptor kept from the first file written there (so a failure since that file was opened is
// seen). Elsewhere flushWrites already put each file on the disk (fsync on macOS, without
// F_FULLFSYNC: the drive's own cache is trusted as the rest of the system trusts it;
// FlushFileBuffers on Windows), and finish has nothing left to do. Slots in several threads may
// share one.
class WriteBack
{
public:
    WriteBack() = default;
    WriteBack(const WriteBack &) = delete;
    WriteBack &operator=(const WriteBack &) = delete;
    ~WriteBack();

    // Once the last file is written and closed. Empty when everything is on the disk; one
    // failure per file system that reported one otherwise. Starts over afterwards.
    QList<WriteBackFailure> finish();

    // Also puts the file system that holds directory on the disk at finish (Linux), reached
    // through the directory as it stands now: false with the system's reason when it cannot be
    // opened. For the window's batch, whose DONE speaks of the directory it shows.
    bool addDirectory(const NativePath &directory, QString &error);

    // The window's end of a batch: addDirectory, then finish. False with the first reason when
    // something written may not be on the disk; true at once when nothing was written.
    bool finishInDirectory(const NativePath &directory, QString &error);

    qsizetype fileCount() const;
    // File systems written to (Linux; elsewhere 0: nothing is kept for them).
    qsizetype fileSystemCount() const;

private:
    friend class FileSlot;
    // From FileSlot::flushWrites, the file open as handle and just flushed, with the identity
    // and the path its open learnt. keptCopy: a copy of handle is kept (it shares the file's
    // lock, which the handle's close then no longer releases).
    bool add(int handle, FileIdentity identity, const NativePath &path, QString &error,
             bool &keptCopy);

    struct FileSystem
    {
        quint64 device;
        int handle;
        NativePath firstFile;
        qsizetype files;
    };
    mutable std::mutex m_lock;
    std::vector<FileSystem> m_fileSystems;
    qsizetype m_files = 0;
};

} // namespace keyblot::platform
