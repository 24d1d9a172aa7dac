// SPDX-License-Identifier: MIT
#include "page_cache.h"

#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace keyblot::platform {

// Only whether the system reports it failed matters here: a path that cannot be opened, synced or
// advised gives Failed with that error, and Dropped is returned only when both the sync and the
// advice succeed.
CacheDrop dropCachedPages(const NativePath &path, QString &error)
{
#ifdef Q_OS_LINUX
    // open takes the path as a C string ending at its first NUL, so such a path is refused as not
    // found rather than opened under its shorter prefix.
    if (path.native().contains('\0')) {
        error = qt_error_string(ENOENT);
        return CacheDrop::Failed;
    }
    const int fd = ::open(path.native().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = qt_error_string(errno);
        return CacheDrop::Failed;
    }
    // Dirty pages are not dropped: they go to the disk first.
    int failure = ::fsync(fd) == 0 ? 0 : errno;
    // A failed fsync skips the advice, so pages not yet written are never asked to be forgotten.
    if (failure == 0)
        failure = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); // returns the error itself
    ::close(fd);
    if (failure != 0) {
        error = qt_error_string(failure);
        return CacheDrop::Failed;
    }
    return CacheDrop::Dropped;
#else
    Q_UNUSED(path);
    error = QStringLiteral("This system has no call to drop one file's cached pages");
    return CacheDrop::NotSupported;
#endif
}

} // namespace keyblot::platform
