// SPDX-License-Identifier: MIT
#include "native_tree.h"

#include "native_names_windows.h"

#include <QDir>
#include <QtGlobal>

#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

// Windows: directories are reached by their paths (WalkDirectory holds no handle), and links
// and junctions are told by their attributes and never entered. A directory swapped for a
// junction between its listing and the walk's descent is refused by the check made as it is
// opened, but a swap of a directory above it is not ruled out as on POSIX systems, where every
// open goes through the parent's descriptor.

namespace keyblot::platform::native {

namespace {

// Sharing read, write and delete lets an open made only to inspect an entry leave other programs
// free to change or remove it.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(const NativePath &path)
{
    return systemPath(path);
}

// Both separators are refused because Windows accepts either, so a name joined to its parent stays
// one entry below it.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// Only symbolic links and junctions (mount points) count; other reparse tags fall through to
// readDirectory's directory, device and file tests.
bool isLinkAttribute(DWORD attributes, DWORD reparseTag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    // The volume serial number and the 64-bit file index, built from its two halves, name a file
    // together.
    return {quint64(info.dwVolumeSerialNumber),
            (quint64(info.nFileIndexHigh) << 32) | quint64(info.nFileIndexLow)};
}

// Opens a directory (or, with flags, what a link leads to) only to learn what it is.
bool informationOf(const NativePath &path, DWORD flags, BY_HANDLE_FILE_INFORMATION &info,
                   int &error)
{
    // Access 0 asks only for information; FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a
    // directory, and FILE_FLAG_OPEN_REPARSE_POINT in flags opens a link itself instead of its
    // target.
    const HANDLE h = ::CreateFileW(wide(path).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = int(::GetLastError());
        return false;
    }
    const bool known = ::GetFileInformationByHandle(h, &info);
    // The error is read before CloseHandle, which may set the last error again.
    if (!known)
        error = int(::GetLastError());
    ::CloseHandle(h);
    return known;
}

} // namespace

QString errorText(int error)
{
    return qt_error_string(error);
}

bool openDirectory(const NativePath &path, int &handle, FileIdentity &identity, int &error)
{
    // handle stays -1 because every directory is reached by its path, which is why closeDirectory
    // has nothing to close.
    handle = -1;
    BY_HANDLE_FILE_INFORMATION info;
    // Flags 0 follow a link or junction, so a root given as one is opened where it leads.
    if (!informationOf(path, 0, info, error))
        return false;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = ERROR_DIRECTORY;
        return false;
    }
    identity = identityOf(info);
    return true;
}

bool openSubdirectory(const WalkDirectory &parent, const NativePath &name, int &handle,
                      FileIdentity &identity, int &error, bool &replaced)
{
    handle = -1;
    replaced = false;
    if (!isPlainName(name.native())) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    // FILE_FLAG_OPEN_REPARSE_POINT examines the entry itself, so a junction put where a listed
    // directory stood shows its own reparse attribute.
    if (!informationOf(parent.path().join(name), FILE_FLAG_OPEN_REPARSE_POINT, info, error))
        return false;
    // No longer a directory, or now a reparse point: either way it is not what was listed, so
    // replaced is set.
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = ERROR_DIRECTORY;
        replaced = true;
        return false;
    }
    identity = identityOf(info);
    return true;
}

void closeDirectory(int) {}

bool readDirectory(const WalkDirectory &directory, const EntryVisitor &visit, int &error)
{
    // "*" after the directory's path matches every entry; FindExInfoBasic leaves out short names,
    // and FIND_FIRST_EX_LARGE_FETCH asks for larger batches.
    const std::wstring pattern = wide(directory.path().join(NativePath(QStringLiteral("*"))));
    WIN32_FIND_DATAW data;
    const HANDLE find =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        error = int(::GetLastError());
        return false;
    }
    do {
        const wchar_t *name = data.cFileName;
        // continue in a do-while jumps to the condition, so FindNextFileW still runs after "." and
        // "..".
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))
            continue;
        const DWORD attributes = data.dwFileAttributes;
        int entryError = 0;
        WalkKind kind;
        // dwReserved0 holds the reparse tag when the reparse attribute is set.
        if (isLinkAttribute(attributes, data.dwReserved0)) {
            BY_HANDLE_FILE_INFORMATION target;
            const NativePath path =
                directory.path().join(NativePath(QString::fromWCharArray(name)));
            // Looked up through the link: a failure gives BrokenLink with its error, and the
            // target's directory attribute picks DirectoryLink over FileLink, never Directory, so
            // the walk does not enter it.
            if (!informationOf(path, 0, target, entryError))
                kind = WalkKind::BrokenLink;
            else
                kind = (target.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                           ? WalkKind::DirectoryLink
                           : WalkKind::FileLink;
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            kind = WalkKind::Directory;
        } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
            kind = WalkKind::Special;
        } else {
            kind = WalkKind::File;
        }
        visit(NativePath(QString::fromWCharArray(name)), kind, entryError);
    } while (::FindNextFileW(find, &data));
    // Only ERROR_NO_MORE_FILES means the listing reached its end; the code is read before
    // FindClose can change it.
    const DWORD last = ::GetLastError();
    ::FindClose(find);
    if (last != ERROR_NO_MORE_FILES) {
        error = int(last);
        return false;
    }
    return true;
}

// Always false, so an OpenedAhead is never filled here and openFile ignores its last argument.
bool openCallOf(const FileLocation &, OpenMode, int &, QByteArray &, int &)
{
    return false; // no open made ahead here
}

void checkOpened(OpenedAhead &) {}

bool opensWait(int)
{
    return false;
}

OpenResult openFile(const FileLocation &location, OpenMode mode, OpenedFile &opened, OpenedAhead *)
{
    OpenResult result;
    const bool byPath = !location.directory();
    // A name within a directory must be a single plain entry; a path given alone is used as it
    // stands.
    if (!byPath && !isPlainName(location.name().native())) {
        result.error = errorText(ERROR_INVALID_NAME);
        return result;
    }
    const NativePath path =
        byPath ? location.path() : location.directory()->path().join(location.name());
    // Links are refused only for a name within a directory that asks for it; a path given alone
    // follows them.
    const bool refuseLinks = !byPath && location.links() == FileLocation::Links::Refuse;
    const bool forWriting = mode == OpenMode::ReadWrite;
    const DWORD access = GENERIC_READ | (forWriting ? GENERIC_WRITE : 0);
    // The sharing leaves out FILE_SHARE_DELETE, so no other program can delete or rename the file
    // while this handle is open.
    const HANDLE h = ::CreateFileW(
        wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (refuseLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // CreateFileW without FILE_FLAG_BACKUP_SEMANTICS fails on a directory, so the attributes
        // are read to report that case as NotRegularFile.
        const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            result.refusal = OpenRefusal::NotRegularFile;
            result.error = QStringLiteral("It is a directory, not a file");
        } else if (isInUse(error)) {
            // Not a refusal to fall back from: reading what the other program is writing
            // would report a value it may still change.
            result.error = inUseText(forWriting);
        } else {
            result.error = errorText(int(error));
            // Set only when a ReadWrite open is denied or write-protected, the case
            // ReadAfterWriteRefused follows.
            result.writeRefused =
                forWriting && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT);
        }
        return result;
    }
    const auto refuse = [&](OpenRefusal refusal, const QString &why) {
        ::CloseHandle(h);
        result.refusal = refusal;
        result.error = why;
        return result;
    };
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) {
        ::CloseHandle(h);
        result.error = errorText(int(::GetLastError()));
        return result;
    }
    // With FILE_FLAG_OPEN_REPARSE_POINT the handle is the link itself, so its reparse attribute
    // marks a link that was not followed.
    if (refuseLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return refuse(OpenRefusal::Link, QStringLiteral("It is a symbolic link: not followed"));
    // FILE_TYPE_DISK rules out pipes and character devices, and the attribute test rules out a
    // directory.
    if (::GetFileType(h) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse(OpenRefusal::NotRegularFile, QStringLiteral("It is not a regular file"));
    if (mode == OpenMode::ReadAfterWriteRefused) {
        // The same file, whatever its name stands for by now: if it takes writes, it is not
        // the one that refused them.
        const HANDLE again =
            ::ReOpenFile(h, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
        if (again != INVALID_HANDLE_VALUE) {
            ::CloseHandle(again);
            return refuse(OpenRefusal::Replaced,
                          QStringLiteral("The file was replaced while it was being opened: not "
                                         "handled"));
        }
    }
    opened.identity = identityOf(info);
    opened.linkCount = qint64(info.nNumberOfLinks);
    opened.size = qint64((quint64(info.nFileSizeHigh) << 32) | quint64(info.nFileSizeLow));
    // On success the descriptor takes over the handle, so closing the descriptor closes it; on
    // failure the handle is still closed here.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), forWriting ? _O_RDWR : _O_RDONLY);
    if (fd < 0) {
        ::CloseHandle(h);
        result.error = QStringLiteral("Cannot obtain a file descriptor");
        return result;
    }
    result.handle = fd;
    return result;
}

} // namespace keyblot::platform::native
