// SPDX-License-Identifier: MIT
#pragma once

#include "file_location.h"
#include "native_path.h"

#include <QString>
#include <QtGlobal>

namespace keyblot::platform::native {

// The calls on a file that native::openFile (native_tree.h) opened, by its handle.

// Positioned transfers at a 0-based offset, each in as few system calls as the OS allows: a
// batch touches thousands of files, and each one costs no more than a plain open, read,
// write and close would. Both return the bytes done (read: fewer only at the end of the
// file), or -1 with the system's reason in error.
qint64 readAt(int handle, qint64 offset, char *data, qint64 size, QString &error);
qint64 writeAt(int handle, qint64 offset, const char *data, qint64 size, QString &error);
// False with the reason when the system reports a failure, e.g. a write that never reached
// the disk; the handle is released either way.
bool closeFile(int handle, QString &error);

// An advisory lock on the whole file, so that two masking runs never work on one file at once:
// flock on POSIX, LockFileEx on Windows (on one byte far past any file's end, since Windows
// locks bar reads and writes of the bytes they cover). Never waits. Held: another open of the
// file holds it. NotKept: the file system keeps no such locks (reason in error).
enum class LockResult { Locked, Held, NotKept };
LockResult lockFile(int handle, QString &error);
// Releases it, before the handle is closed: a copy of the handle kept for the write-back must
// not keep the file locked to the end of the run.
void unlockFile(int handle);
// Whether closing the only handle of a file releases its lock at once (flock), so that a file
// that was only read needs no call to unlock it; Windows may release it later.
bool closeReleasesLock();

// Puts what was written through the handle on the disk, where the system does that file by
// file (fsync on macOS, FlushFileBuffers on Windows). Linux does it for the whole file system
// at once afterwards (WriteBack: syncKeptFileSystem), which costs far less for a batch of
// thousands: there this does nothing.
bool flushFile(int handle, QString &error);

// For WriteBack. Whether the system puts a whole file system on the disk at once (Linux), so
// that a run keeps a descriptor per file system it writes to and syncs each once at its end.
bool keepsFileSystems();
// A descriptor of the file system handle's file lies on, for syncKeptFileSystem, or -1 with
// the reason.
int keepFileSystem(int handle, QString &error);
bool syncKeptFileSystem(int kept, QString &error);
void releaseFileSystem(int kept);

} // namespace keyblot::platform::native
