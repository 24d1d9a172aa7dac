// SPDX-License-Identifier: MIT
#include "native_tree.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/vfs.h>
#else
#include <sys/mount.h>
#endif

// Linux and macOS alike: every directory below the root and every walked file is opened
// relative to its directory's descriptor (openat), never by a path looked up from the top.

namespace keyblot::platform::native {

namespace {

FileIdentity identityOf(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

int openAtRetrying(int directory, const char *name, int flags)
{
    int fd;
    do {
        fd = ::openat(directory, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// One name within its directory: anything else could lead out of it.
bool isPlainName(const QByteArray &name)
{
    const qsizetype size = name.size();
    const char *bytes = name.constData();
    if (size == 0 || (bytes[0] == '.' && (size == 1 || (size == 2 && bytes[1] == '.'))))
        return false;
    unsigned separator = 0; // one pass the compiler vectorizes, for a name opened per file
    for (qsizetype i = 0; i < size; ++i)
        separator |= unsigned(bytes[i] == '/') | unsigned(bytes[i] == '\0');
    return separator == 0;
}

WalkKind kindOf(mode_t mode)
{
    return S_ISREG(mode) ? WalkKind::File : S_ISDIR(mode) ? WalkKind::Directory : WalkKind::Special;
}

// Where a link leads, looked at once; never a Directory, so the walk does not follow it.
WalkKind throughLink(int directory, const char *name, int &error)
{
    struct stat st;
    if (::fstatat(directory, name, &st, 0) != 0) {
        error = errno; // dangling, a loop of links, or out of reach
        return WalkKind::BrokenLink;
    }
    return S_ISREG(st.st_mode)   ? WalkKind::FileLink
           : S_ISDIR(st.st_mode) ? WalkKind::DirectoryLink
                                 : WalkKind::Special;
}

bool isLink(int directory, const char *name)
{
    struct stat st;
    return ::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Whether what stands under name now is there and is not a regular file: for the failures of
// an open that such a thing explains (EISDIR, ENXIO for a socket, ...).
bool isThereButNotRegular(int directory, const char *name, bool followLinks)
{
    struct stat st;
    return ::fstatat(directory, name, &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
}

QString notRegularText(mode_t mode)
{
    return S_ISDIR(mode) ? QStringLiteral("It is a directory, not a file")
                         : QStringLiteral("It is not a regular file");
}

bool isWriteRefusal(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// Whether the open file itself may be written. Linux opens it again through /proc/self/fd, the
// same file whatever its name now stands for, with a fresh permission check. Elsewhere there is
// no such way, and the caller's guarantee rests on the directory and O_NOFOLLOW alone.
bool openFileIsWritable(int fd)
{
#ifdef Q_OS_LINUX
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const int again = openAtRetrying(AT_FDCWD, self, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (again < 0)
        return false; // refused again, or no /proc to ask
    ::close(again);
    return true;
#else
    Q_UNUSED(fd);
    return false;
#endif
}

// The identity of a directory just opened; on failure it is closed again.
bool identifyOpened(int &handle, FileIdentity &identity, int &error)
{
    struct stat st;
    if (::fstat(handle, &st) != 0) {
        error = errno;
        ::close(handle);
        handle = -1;
        return false;
    }
    identity = identityOf(st);
    return true;
}

} // namespace

QString errorText(int error)
{
    return qt_error_string(error);
}

bool openDirectory(const NativePath &path, int &handle, FileIdentity &identity, int &error)
{
    if (path.native().contains('\0')) { // the system would open a shorter name
        error = ENOENT;
        return false;
    }
    // O_NONBLOCK: a FIFO named as the root is refused (ENOTDIR), never waited on.
    handle = openAtRetrying(AT_FDCWD, path.native().constData(),
                            O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        error = errno;
        return false;
    }
    return identifyOpened(handle, identity, error);
}

bool openSubdirectory(const WalkDirectory &parent, const NativePath &name, int &handle,
                      FileIdentity &identity, int &error, bool &replaced)
{
    replaced = false;
    if (!isPlainName(name.native())) {
        error = EINVAL;
        return false;
    }
    const char *bytes = name.native().constData();
    handle = openAtRetrying(parent.handle(), bytes,
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        error = errno;
        // Linux says ENOTDIR for a link opened so, macOS ELOOP, FreeBSD EMLINK.
        if (error == ENOTDIR || error == ELOOP || error == EMLINK) {
            struct stat st;
            replaced = ::fstatat(parent.handle(), bytes, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                       !S_ISDIR(st.st_mode);
        }
        return false;
    }
    return identifyOpened(handle, identity, error);
}

void closeDirectory(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

bool readDirectory(const WalkDirectory &directory, const EntryVisitor &visit, int &error)
{
    // A second descriptor for the read: closedir closes the one it is given, and the walk's
    // own one must stay open for the opens of the entries.
    const int fd = ::fcntl(directory.handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return false;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        error = errno;
        ::close(fd);
        return false;
    }
    ::rewinddir(dir); // the copy shares the walk's descriptor's position
    const int at = directory.handle();
    for (;;) {
        errno = 0; // readdir tells its end from a failure only through errno
        const dirent *d = ::readdir(dir);
        if (!d)
            break;
        const char *name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        int entryError = 0;
        WalkKind kind;
        switch (d->d_type) {
        case DT_REG:
            kind = WalkKind::File;
            break;
        case DT_DIR:
            kind = WalkKind::Directory;
            break;
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK:
            kind = WalkKind::Special;
            break;
        case DT_LNK:
            kind = throughLink(at, name, entryError);
            break;
        default: { // the file system does not say (DT_UNKNOWN)
            struct stat st;
            if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                entryError = errno; // gone since, or out of reach
                kind = WalkKind::UnreadableEntry;
            } else {
                kind = S_ISLNK(st.st_mode) ? throughLink(at, name, entryError) : kindOf(st.st_mode);
            }
            break;
        }
        }
        visit(NativePath(QByteArray(name, qsizetype(std::strlen(name)))), kind, entryError);
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        error = readError;
        return false;
    }
    return true;
}

namespace {

// Where openFile opens location, and how; false where it refuses before any call.
bool openCall(const FileLocation &location, OpenMode mode, int &at, const QByteArray *&name,
              int &flags, bool &followLinks)
{
    const bool byPath = !location.directory();
    name = byPath ? &location.path().native() : &location.name().native();
    if (name->contains('\0') || (!byPath && !isPlainName(*name)))
        return false;
    at = byPath ? AT_FDCWD : location.directory()->handle();
    followLinks = byPath || location.links() == FileLocation::Links::Follow;
    // O_NONBLOCK: a FIFO or device under the name must not hang the run. It has no effect on
    // regular files, the only kind kept.
    flags = (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (!followLinks)
        flags |= O_NOFOLLOW;
    return true;
}

} // namespace

bool openCallOf(const FileLocation &location, OpenMode mode, int &at, QByteArray &name, int &flags)
{
    const QByteArray *callName = nullptr;
    bool followLinks = false;
    if (mode == OpenMode::ReadAfterWriteRefused ||
        !openCall(location, mode, at, callName, flags, followLinks))
        return false;
    name = *callName;
    return true;
}

void checkOpened(OpenedAhead &ahead)
{
    struct stat st;
    if (::fstat(ahead.handle, &st) != 0) {
        ahead.checkError = errno;
        return;
    }
    ahead.regular = S_ISREG(st.st_mode);
    ahead.mode = quint32(st.st_mode);
    ahead.file = {identityOf(st), qint64(st.st_nlink), qint64(st.st_size)};
}

bool opensWait(int at)
{
    if (at < 0)
        return false;
    struct statfs st;
    int r;
    do {
        r = ::fstatfs(at, &st);
    } while (r != 0 && errno == EINTR);
    if (r != 0)
        return false;
#if defined(__linux__)
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0x65735546: // FUSE
    case 0x6969:     // NFS
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x6B414653: // AFS
    case 0x5346414F: // OpenAFS
    case 0x73757245: // Coda
    case 0x0BD00BD0: // Lustre
    case 0x01161970: // GFS2
        return true;
    default:
        return false;
    }
#else
    return (st.f_flags & MNT_LOCAL) == 0;
#endif
}

OpenResult openFile(const FileLocation &location, OpenMode mode, OpenedFile &opened,
                    OpenedAhead *ahead)
{
    OpenResult result;
    int at = AT_FDCWD;
    const QByteArray *nameBytes = nullptr;
    int flags = 0;
    bool followLinks = false;
    if (!openCall(location, mode, at, nameBytes, flags, followLinks)) {
        result.error = errorText(!location.directory() ? ENOENT : EINVAL);
        return result;
    }
    const QByteArray &name = *nameBytes;
    const bool taken = ahead && ahead->handle >= 0 && mode != OpenMode::ReadAfterWriteRefused &&
                       ahead->forWriting == (mode == OpenMode::ReadWrite);
    const int fd = taken ? ahead->handle : openAtRetrying(at, name.constData(), flags);
    if (fd < 0) {
        const int error = errno;
        if (!followLinks && (error == ELOOP || error == EMLINK) && isLink(at, name.constData())) {
            result.refusal = OpenRefusal::Link;
            result.error = QStringLiteral("It is a symbolic link: not followed");
        } else if ((error == EISDIR || error == ENXIO || error == EOPNOTSUPP) &&
                   isThereButNotRegular(at, name.constData(), followLinks)) {
            result.refusal = OpenRefusal::NotRegularFile;
            result.error = error == EISDIR ? QStringLiteral("It is a directory, not a file")
                                           : QStringLiteral("It is not a regular file");
        } else {
            result.error = errorText(error);
            result.writeRefused = mode == OpenMode::ReadWrite && isWriteRefusal(error);
        }
        return result;
    }
    OpenedAhead checked;
    if (taken) {
        checked = *ahead;
        ahead->handle = -1; // this open's now
    } else {
        checked.handle = fd;
        checkOpened(checked);
    }
    if (checked.checkError != 0) {
        result.error = errorText(checked.checkError);
        ::close(fd);
        return result;
    }
    if (!checked.regular) {
        result.refusal = OpenRefusal::NotRegularFile;
        result.error = notRegularText(mode_t(checked.mode));
        ::close(fd);
        return result;
    }
    opened = checked.file;
    if (mode == OpenMode::ReadAfterWriteRefused && openFileIsWritable(fd)) {
        // This file takes writes: it is not the one that refused them, so the name was given to
        // another file between the two opens.
        result.refusal = OpenRefusal::Replaced;
        result.error = QStringLiteral("The file was replaced while it was being opened: not "
                                      "handled");
        ::close(fd);
        return result;
    }
    result.handle = fd;
    return result;
}

} // namespace keyblot::platform::native
