// SPDX-License-Identifier: MIT
#include "native_file.h"

#include "native_names_windows.h"

#include <QtGlobal>

#include <io.h>
#include <limits>
#include <windows.h>

namespace keyblot::platform::native {

namespace {

// Splits a 64-bit offset into OVERLAPPED's two 32-bit halves. For example, 0x100000010 gives
// Offset 0x10 and OffsetHigh 1. ReadFile, WriteFile and the lock calls take their position from
// it.
OVERLAPPED at(qint64 offset)
{
    OVERLAPPED o = {};
    o.Offset = DWORD(quint64(offset) & 0xffffffffu);
    o.OffsetHigh = DWORD(quint64(offset) >> 32);
    return o;
}

} // namespace

qint64 readAt(int handle, qint64 offset, char *data, qint64 size, QString &error)
{
    // Turns the C runtime descriptor that openFile gave into the Win32 handle that ReadFile needs.
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
    qint64 done = 0;
    while (done < size) {
        OVERLAPPED o = at(offset + done);
        DWORD n = 0;
        // A single call counts bytes in a DWORD, so each call asks for at most 1 GiB (1 << 30). A
        // 3 GiB read takes three calls.
        const DWORD want = DWORD(qMin<qint64>(size - done, 1 << 30));
        if (!::ReadFile(h, data + done, want, &n, &o)) {
            const DWORD code = ::GetLastError();
            // A read at or past the end of the file can fail with ERROR_HANDLE_EOF instead of
            // returning 0 bytes. It is taken as the end, like n == 0.
            if (code == ERROR_HANDLE_EOF)
                break;
            // A sharing or lock violation is reported as the in-use text, so the user learns that
            // another program holds the file.
            error = isInUse(code) ? inUseText(false) : qt_error_string(int(code));
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

qint64 writeAt(int handle, qint64 offset, const char *data, qint64 size, QString &error)
{
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
    qint64 done = 0;
    while (done < size) {
        OVERLAPPED o = at(offset + done);
        DWORD n = 0;
        const DWORD want = DWORD(qMin<qint64>(size - done, 1 << 30));
        if (!::WriteFile(h, data + done, want, &n, &o)) {
            const DWORD code = ::GetLastError();
            error = isInUse(code) ? inUseText(true) : qt_error_string(int(code));
            return -1;
        }
        // A successful call that wrote nothing would loop forever, so it fails as "Short write".
        if (n == 0) {
            error = QStringLiteral("Short write");
            return -1;
        }
        done += n;
    }
    return done;
}

bool closeFile(int handle, QString &error)
{
    if (::_close(handle) != 0) {
        // The reason for a failed _close is not read here, so the text is fixed.
        error = QStringLiteral("The file could not be closed");
        return false;
    }
    return true;
}

namespace {

// The one byte locked: past the end of any file, so no read or write ever meets the lock.
constexpr qint64 LockedByte = std::numeric_limits<qint64>::max() - 1;

} // namespace

LockResult lockFile(int handle, QString &error)
{
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
    // Locks the single byte at LockedByte. With LOCKFILE_FAIL_IMMEDIATELY the call returns at once
    // instead of waiting.
    OVERLAPPED o = at(LockedByte);
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o))
        return LockResult::Locked;
    const DWORD e = ::GetLastError();
    // ERROR_LOCK_VIOLATION means another handle already holds that byte. Other codes are read as
    // locks not kept.
    if (e == ERROR_LOCK_VIOLATION)
        return LockResult::Held;
    error = qt_error_string(int(e));
    return LockResult::NotKept;
}

void unlockFile(int handle)
{
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
    // UnlockFileEx must name the same byte range that LockFileEx locked. Its result is ignored.
    OVERLAPPED o = at(LockedByte);
    ::UnlockFileEx(h, 0, 1, 0, &o);
}

bool closeReleasesLock()
{
    // Windows may release a lock some time after the close, so callers call unlockFile themselves
    // before closing.
    return false;
}

bool flushFile(int handle, QString &error)
{
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
    if (!::FlushFileBuffers(h)) {
        error = qt_error_string(int(::GetLastError()));
        return false;
    }
    return true;
}

bool keepsFileSystems()
{
    return false; // flushFile has put each file on the disk
}

int keepFileSystem(int, QString &error)
{
    // keepsFileSystems is false here, so there is never a descriptor to keep. The call returns -1
    // with a reason.
    error = QStringLiteral("Not kept on this system");
    return -1;
}

bool syncKeptFileSystem(int, QString &)
{
    return true;
}

void releaseFileSystem(int) {}

} // namespace keyblot::platform::native
