// SPDX-License-Identifier: MIT
#include "walk_fixtures.h"

#include <QList>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace keyblot::test {

bool makeSymbolicLink(const QByteArray &target, const QByteArray &path)
{
    // The target is stored as given and need not exist, so a dangling link can be made; only a
    // zero result counts as success.
    return ::symlink(target.constData(), path.constData()) == 0;
}

bool makeHardLink(const QByteArray &existing, const QByteArray &path)
{
    return ::link(existing.constData(), path.constData()) == 0;
}

bool makeFifo(const QByteArray &path)
{
    // The 0644 mode is further narrowed by the process umask.
    return ::mkfifo(path.constData(), 0644) == 0;
}

bool setMode(const QByteArray &path, int mode)
{
    return ::chmod(path.constData(), mode_t(mode)) == 0;
}

// Each pass makes one level below the open directory, opens it, closes the parent and adds the
// name to path, so one descriptor is held at a time; e.g. root "/tmp/t" (6), name "d", length 10
// gives 8, 10, then 12 characters, ending at "/tmp/t/d/d/d". Any failure returns an empty array
// and leaves the levels already made.
QByteArray makeDeepFile(const QByteArray &root, const QByteArray &name, int length,
                        const QByteArray &file, const QByteArray &bytes)
{
    int at = ::open(root.constData(), O_RDONLY | O_DIRECTORY);
    QByteArray path = root;
    // A failed openat sets at to -1, which ends the loop and is caught just below.
    while (at >= 0 && path.size() <= length) {
        if (::mkdirat(at, name.constData(), 0755) != 0) {
            ::close(at);
            return {};
        }
        const int below = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = below;
        path += '/' + name;
    }
    if (at < 0)
        return {};
    const int fd = ::openat(at, file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::close(at);
    if (fd < 0)
        return {};
    // A short or failed write counts as failure; empty bytes write 0 and pass.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // A failing close also yields an empty result.
    return ::close(fd) == 0 && written ? path + '/' + file : QByteArray();
}

namespace {

// unlinkat without flags removes files, links and FIFOs; a directory fails it and is emptied by
// recursion, each level opened relative to its parent so no full path is ever built.
void removeAt(int directory, const char *name)
{
    if (::unlinkat(directory, name, 0) == 0)
        return;
    ::fchmodat(directory, name, 0700, 0); // a directory made unreadable by a test
    const int fd = ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0)
        return;
    if (DIR *dir = ::fdopendir(fd)) {
        // Names are gathered before any is removed, so the directory is not changed while readdir
        // walks it.
        std::vector<QByteArray> names;
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        for (const QByteArray &below : names)
            removeAt(::dirfd(dir), below.constData());
        ::closedir(dir);
    } else {
        ::close(fd);
    }
    ::unlinkat(directory, name, AT_REMOVEDIR);
}

} // namespace

void removeTree(const QByteArray &path)
{
    removeAt(AT_FDCWD, path.constData());
}

int pathLimit()
{
    // A compile-time constant, not the limit of any one file system.
    return PATH_MAX;
}

qint64 cachedPages(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    struct stat st;
    // An empty file gives -1 because it cannot be mapped.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    // One byte per page, rounded up: 5000 bytes with 4096-byte pages needs 2.
    std::vector<unsigned char> resident(size_t((st.st_size + page - 1) / page));
    qint64 count = -1;
    if (::mincore(map, size_t(st.st_size), resident.data()) == 0) {
        count = 0;
        for (unsigned char r : resident)
            count += r & 1;
    }
    ::munmap(map, size_t(st.st_size));
    return count;
}

// With 0 columns standard error goes to the null device; otherwise a pseudo-terminal of the given
// width and 24 rows is opened. Any failure returns with m_savedError still -1, so isReady() is
// false and standard error stays as it was.
TerminalOnStandardError::TerminalOnStandardError(int columns)
{
    if (columns == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0)
            return;
        m_savedError = ::dup(STDERR_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
        return;
    }
    m_terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_terminal < 0 || ::grantpt(m_terminal) != 0 || ::unlockpt(m_terminal) != 0)
        return;
    struct winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    const char *name = ::ptsname(m_terminal);
    const int secondary = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
    if (secondary < 0)
        return;
    if (::ioctl(m_terminal, TIOCSWINSZ, &size) == 0) {
        // The old standard error is saved only once the window size is set, and the secondary is
        // closed after dup2 because descriptor 2 now holds it.
        m_savedError = ::dup(STDERR_FILENO);
        ::dup2(secondary, STDERR_FILENO);
    }
    ::close(secondary);
}

// Standard error is restored before the primary side is closed.
TerminalOnStandardError::~TerminalOnStandardError()
{
    if (m_savedError >= 0) {
        ::dup2(m_savedError, STDERR_FILENO);
        ::close(m_savedError);
    }
    if (m_terminal >= 0)
        ::close(m_terminal);
}

} // namespace keyblot::test
