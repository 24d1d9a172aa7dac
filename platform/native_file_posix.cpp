// SPDX-License-Identifier: MIT
#include "native_file.h"

#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace keyblot::platform::native {

// Calls pread until size bytes are in or the file ends, each time from where the last call
// stopped. A signal is retried, and any other failure returns -1 with the reason.
qint64 readAt(int handle, qint64 offset, char *data, qint64 size, QString &error)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(handle, data + done, size_t(size - done), off_t(offset + done));
        // A signal that arrives before any byte is read reports EINTR. Retrying it keeps a signal
        // from failing the whole read.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = qt_error_string(errno);
            return -1;
        }
        // pread gives 0 only at the end of the file, so fewer bytes come back only there. For
        // example, reading 4096 bytes at offset 1000 of a 3000-byte file returns 2000.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// pwrite may write only part of the bytes, so the loop goes on from the first byte not yet written
// until all size bytes are in.
qint64 writeAt(int handle, qint64 offset, const char *data, qint64 size, QString &error)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(handle, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A call that writes nothing would loop forever without progress, so 0 counts as a
        // failure, reported as "Short write".
        if (n <= 0) {
            error = n < 0 ? qt_error_string(errno) : QStringLiteral("Short write");
            return -1;
        }
        done += n;
    }
    return done;
}

bool closeFile(int handle, QString &error)
{
    // No retry on EINTR: the descriptor is released whatever close reports.
    if (::close(handle) != 0 && errno != EINTR) {
        error = qt_error_string(errno);
        return false;
    }
    return true;
}

// LOCK_NB makes flock fail at once rather than wait. A signal that interrupts it is retried.
LockResult lockFile(int handle, QString &error)
{
    int result;
    do {
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return LockResult::Locked;
    // EWOULDBLOCK means another open of the file holds the lock. Any other errno is taken to mean
    // the file system keeps no such locks.
    if (errno == EWOULDBLOCK)
        return LockResult::Held;
    error = qt_error_string(errno);
    return LockResult::NotKept;
}

void unlockFile(int handle)
{
    ::flock(handle, LOCK_UN);
}

// A flock lock belongs to the open file and goes when its last descriptor closes, so a file that
// was only read needs no unlockFile.
bool closeReleasesLock()
{
    return true;
}

bool flushFile(int handle, QString &error)
{
#ifdef Q_OS_LINUX
    // On Linux, syncKeptFileSystem puts the whole file system on the disk once at the end of the
    // run, so nothing is done per file.
    Q_UNUSED(handle);
    Q_UNUSED(error);
#else
    if (::fsync(handle) != 0) {
        error = qt_error_string(errno);
        return false;
    }
#endif
    return true;
}

bool keepsFileSystems()
{
#ifdef Q_OS_LINUX
    return true;
#else
    return false; // flushFile has put each file on the disk
#endif
}

int keepFileSystem(int handle, QString &error)
{
    // A copy of the written file's own descriptor: syncfs reports a write-back failure that
    // happened since the file was opened, so the first file written there covers the run.
    const int kept = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (kept < 0)
        error = qt_error_string(errno);
    return kept;
}

bool syncKeptFileSystem(int kept, QString &error)
{
#ifdef Q_OS_LINUX
    // syncfs flushes the whole file system the kept descriptor lies on, and reports a failed
    // write-back there.
    if (::syncfs(kept) != 0) {
        error = qt_error_string(errno);
        return false;
    }
#else
    Q_UNUSED(kept);
    Q_UNUSED(error);
#endif
    return true;
}

void releaseFileSystem(int kept)
{
    // A failed keepFileSystem returns -1, and that value is passed over, so releasing it is
    // harmless.
    if (kept >= 0)
        ::close(kept);
}

} // namespace keyblot::platform::native
