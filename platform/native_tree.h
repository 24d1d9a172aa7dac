// SPDX-License-Identifier: MIT
#pragma once

#include "file_location.h"
#include "file_system.h"
#include "native_path.h"
#include "tree_walk.h"

#include <QString>

#include <functional>

// What TreeWalk and FileSlot's open within a directory need of the system: one file per
// system, chosen in CMake. Errors are the system's codes (errno; GetLastError on Windows).
namespace keyblot::platform::native {

// The system's words for an error code.
QString errorText(int error);

// Opens path as a directory, following a link there. Returns the handle (-1 where
// directories are reached by path), or false with the error.
bool openDirectory(const NativePath &path, int &handle, FileIdentity &identity, int &error);
// Opens name within parent, never through a link. replaced: it is no longer a directory
// (swapped for a link or a file since it was listed).
bool openSubdirectory(const WalkDirectory &parent, const NativePath &name, int &handle,
                      FileIdentity &identity, int &error, bool &replaced);
void closeDirectory(int handle);

// Each entry of directory but "." and "..", in the order the system gives them, as the
// system holds its name, with its kind (never Directory for a link; error for
// UnreadableEntry and BrokenLink). False with the error when the directory cannot be read to
// its end.
using EntryVisitor = std::function<void(NativePath name, WalkKind kind, int error)>;
bool readDirectory(const WalkDirectory &directory, const EntryVisitor &visit, int &error);

enum class OpenMode {
    Read,
    ReadWrite,
    // Read, after ReadWrite was refused: the file opened must be one that refuses writing too.
    ReadAfterWriteRefused,
};

struct OpenResult
{
    int handle = -1; // for native_file.h's calls
    OpenRefusal refusal = OpenRefusal::None;
    bool writeRefused = false; // the open failed because writing is not allowed
    QString error;
};

// An open made ahead of the file's turn (OpenAhead), and the check openFile makes right after
// its own open, made then too. handle -1: none was made, or it failed (openFile then opens as
// usual, and reports what the system says).
struct OpenedAhead
{
    int handle = -1;
    int checkError = 0; // the check failed with this error
    bool regular = false;
    quint32 mode = 0; // the system's file type and permission bits
    OpenedFile file;
    bool forWriting = false; // opened as OpenMode::ReadWrite opens, else as OpenMode::Read
};

// The call openFile makes to open location in mode (Read or ReadWrite: a directory handle or the
// working directory's, the name, the flags), for OpenAhead to make it another way. False where
// openFile refuses before any call, or where no such call exists (Windows).
bool openCallOf(const FileLocation &location, OpenMode mode, int &at, QByteArray &name, int &flags);
// openFile's check of a file just opened (ahead.handle), into ahead.
void checkOpened(OpenedAhead &ahead);
// True where opening a file in the directory handle at waits on another machine or process (a
// network share, a user-space file system) even once its name is known. False where unknown.
bool opensWait(int at);

// Opens a regular file without blocking, whatever it is; fills opened from the check it makes.
// FileLocation's expected and admit are the caller's to apply. ahead: an open of location made
// by openCallOf's call for the same mode (Read or ReadWrite) and checked by checkOpened, taken
// over here instead of opening again.
OpenResult openFile(const FileLocation &location, OpenMode mode, OpenedFile &opened,
                    OpenedAhead *ahead = nullptr);

} // namespace keyblot::platform::native
