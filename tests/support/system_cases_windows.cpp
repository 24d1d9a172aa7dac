// SPDX-License-Identifier: MIT
#include "system_cases.h"

#include "fixtures.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <windows.h>
#include <winioctl.h>

namespace keyblot::test {

namespace {

// Past every rule of names and lengths: the file of exactly this name.
std::wstring verbatim(const QString &path)
{
    return L"\\\\?\\" + QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString();
}

// Share mode 0 and CREATE_ALWAYS: the file is replaced whole. False when open, a short write or
// the close fails.
bool writeVerbatim(const QString &path, const QByteArray &bytes)
{
    const HANDLE h = ::CreateFileW(verbatim(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(h, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
                    written == DWORD(bytes.size());
    return ::CloseHandle(h) && ok;
}

QByteArray readVerbatim(const QString &path)
{
    // FILE_SHARE_WRITE is needed: the held case keeps a handle with write access, and an open that
    // refused to share writing would fail with a sharing violation.
    const HANDLE h =
        ::CreateFileW(verbatim(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    // A single ReadFile of at most 4096 bytes; the array is cut to the count read, and is empty
    // when the read fails.
    QByteArray bytes(4096, '\0');
    DWORD read = 0;
    if (!::ReadFile(h, bytes.data(), DWORD(bytes.size()), &read, nullptr))
        read = 0;
    ::CloseHandle(h);
    bytes.resize(qsizetype(read));
    return bytes;
}

// The handle is closed only when the last copy of the returned pointer goes, so a case stays held
// as long as the test keeps its SystemCase.
std::shared_ptr<void> holdHandle(HANDLE h)
{
    return std::shared_ptr<void>(h, [](HANDLE held) { ::CloseHandle(held); });
}

// Whether this process can write the file's first byte (the same byte again) through a handle
// of its own: where it can, the system ignores what the case set up to refuse that.
bool writable(const std::wstring &path)
{
    // A handle of this process's own, sharing read and write, so the open itself does not clash
    // with a handle the case holds.
    const HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    char first = 0;
    DWORD done = 0;
    // A zeroed OVERLAPPED gives offset 0 on a synchronous handle: the read takes byte 0.
    OVERLAPPED start = {};
    bool wrote = ::ReadFile(h, &first, 1, &done, &start) && done == 1;
    // Reset so the write goes back to offset 0 and writes the byte just read; the content stays as
    // it was.
    start = {};
    wrote = wrote && ::WriteFile(h, &first, 1, &done, &start) && done == 1;
    ::CloseHandle(h);
    return wrote;
}

// What FSCTL_SET_REPARSE_POINT takes to make a junction; MinGW's headers leave its layout to
// the driver kit's.
struct MountPointBuffer
{
    // Layout of the mount-point reparse data: an 8-byte header (tag, data length, reserved) and
    // then four WORD offsets and lengths before the names.
    DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    // Byte count from substituteOffset through the last name's null; with four WORDs before names,
    // that is 8 plus the names' bytes.
    WORD dataLength = 0; // from substituteOffset on
    WORD reserved = 0;
    // Stays 0: the substitute name begins names.
    WORD substituteOffset = 0; // in bytes, within names
    WORD substituteLength = 0;
    WORD printOffset = 0;
    WORD printLength = 0;
    // Zero-filled, so each name copied in already ends in a null.
    WCHAR names[2 * MAX_PATH + 8] = {}; // each name ends in a null
};

// As mklink /j makes it: no privilege needed.
bool makeJunction(const std::wstring &link, const std::wstring &target)
{
    const std::wstring substitute = L"\\??\\" + target;
    MountPointBuffer buffer;
    const size_t chars = substitute.size() + 1 + target.size() + 1;
    // Too long for the fixed buffer: the error set here is what makeLink puts in its message.
    if (chars > std::size(buffer.names)) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::copy(substitute.begin(), substitute.end(), buffer.names);
    // The print name starts right after the substitute name's null.
    std::copy(target.begin(), target.end(), buffer.names + substitute.size() + 1);
    // Lengths and offsets are in bytes and leave out the nulls: for the 8-char substitute,
    // substituteLength 16, printOffset 18, printLength 8.
    buffer.substituteLength = WORD(substitute.size() * sizeof(WCHAR));
    buffer.printOffset = WORD((substitute.size() + 1) * sizeof(WCHAR));
    buffer.printLength = WORD(target.size() * sizeof(WCHAR));
    const size_t header = offsetof(MountPointBuffer, substituteOffset);
    // header is 8 and names starts at byte 16, so for 14 chars dataLength is 8 + 28 = 36 and
    // DeviceIoControl is given 44 bytes.
    buffer.dataLength = WORD(offsetof(MountPointBuffer, names) - header + chars * sizeof(WCHAR));
    // A junction is an empty directory that gets the reparse point, so the directory must exist
    // first.
    if (!::CreateDirectoryW(link.c_str(), nullptr))
        return false;
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory at all;
    // FILE_FLAG_OPEN_REPARSE_POINT makes the handle the directory itself.
    const HANDLE h =
        ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD returned = 0;
    const bool made =
        h != INVALID_HANDLE_VALUE &&
        ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &buffer, DWORD(header + buffer.dataLength),
                          nullptr, 0, &returned, nullptr);
    // Saved before CloseHandle and RemoveDirectoryW can overwrite it, then set again so makeLink
    // reports the first failure's cause.
    const DWORD error = ::GetLastError();
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle(h);
    // On failure the empty directory is removed, so no plain directory is left where the link
    // should be.
    if (!made)
        ::RemoveDirectoryW(link.c_str());
    ::SetLastError(error);
    return made;
}

} // namespace

// The file is A.FCS in directory unless the kind changes its path; the three handle and attribute
// kinds keep A.FCS, and any unknown kind gives nothing.
std::optional<SystemCase> makeSystemCase(const QString &kind, const QString &directory,
                                         const QByteArray &bytes)
{
    const QString inUse = QStringLiteral("in use by another program: not masked");
    SystemCase made;
    made.path = directory + QStringLiteral("/A.FCS");
    if (kind == QLatin1String("long path")) {
        QString deep = directory;
        // Each level is made on its own through verbatim: six levels of 51 characters add 306 to
        // directory, past the MAX_PATH that plain calls are held to.
        for (int i = 0; i < 6; ++i) {
            deep += QLatin1Char('/') + QString(50, QLatin1Char('d'));
            if (!::CreateDirectoryW(verbatim(deep).c_str(), nullptr))
                return std::nullopt;
        }
        made.path = deep + QStringLiteral("/A.FCS");
    } else if (kind.startsWith(QLatin1String("reserved name "))) {
        // The name is the kind's text after its second space: "reserved name AUX.fcs" gives
        // AUX.fcs.
        made.path = directory + QLatin1Char('/') + kind.section(' ', 2);
    } else if (kind == QLatin1String("name ending in a dot")) {
        made.path = directory + QStringLiteral("/A.FCS.");
    } else if (kind == QLatin1String("name ending in a space")) {
        made.path = directory + QStringLiteral("/A.FCS ");
    } else if (kind != QLatin1String("held open without write sharing") &&
               kind != QLatin1String("range locked by another program") &&
               kind != QLatin1String("read-only attribute")) {
        return std::nullopt;
    }
    // Written before any hold: the opens below use OPEN_EXISTING and need the file there.
    if (!writeVerbatim(made.path, bytes))
        return std::nullopt;
    const std::wstring path = verbatim(made.path);
    // Captures the path by value, so read stays valid wherever the SystemCase is copied.
    made.read = [at = made.path] { return readVerbatim(at); };

    if (kind == QLatin1String("held open without write sharing")) {
        // As acquisition software writes a file: readers welcome, no other writer.
        const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return std::nullopt;
        made.hold = holdHandle(h);
        made.refusal = inUse;
    } else if (kind == QLatin1String("range locked by another program")) {
        const HANDLE h =
            ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        // Offset 0 and MAXDWORD for both halves of the length lock the largest range there is,
        // covering the file whatever its size; FAIL_IMMEDIATELY makes a taken range fail at once
        // instead of waiting.
        OVERLAPPED whole = {};
        if (h == INVALID_HANDLE_VALUE ||
            !::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                          MAXDWORD, &whole))
            return std::nullopt;
        made.hold = holdHandle(h);
        made.refusal = inUse;
        // Where the lock binds, writable's second handle cannot write and the row runs; where it
        // can, the row is skipped.
        if (writable(path))
            made.skip = QStringLiteral("byte-range locks do not stop writes here (Wine)");
    } else if (kind == QLatin1String("read-only attribute")) {
        if (!::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY))
            return std::nullopt;
        // Lifted again, or the temporary directory could not be removed.
        made.hold = std::shared_ptr<void>(
            nullptr, [path](void *) { ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); });
        // The text the refusal must carry, in place of inUse for this kind.
        made.refusal = QStringLiteral("denied");
        // A process that can still write through its own handle is not held by the attribute, so
        // the row could not show a refusal.
        if (writable(path))
            made.skip = QStringLiteral("the read-only attribute does not bind this process (Wine "
                                       "as root)");
    } else if (made.path != directory + QStringLiteral("/A.FCS")) {
        // QTemporaryDir removes by plain names, which these are not.
        made.hold = std::shared_ptr<void>(nullptr, [path](void *) { ::DeleteFileW(path.c_str()); });
    }
    return made;
}

QString makeLink(const QString &kind, const QString &link, const QString &target)
{
    // Absolute paths with backslashes: a junction's substitute name must be a full path.
    const auto native = [](const QString &path) {
        return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    };
    const std::wstring at = native(link);
    // Any other kind makes a symbolic link.
    const bool junction = kind == QLatin1String("junction to a directory");
    const bool made = junction
                          ? makeJunction(at, native(target))
                          : ::CreateSymbolicLinkW(at.c_str(), native(target).c_str(),
                                                  SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (!made)
        return QStringLiteral("cannot make a %1 here: %2")
            .arg(junction ? QStringLiteral("junction") : QStringLiteral("symbolic link"),
                 qt_error_string(int(::GetLastError())));
    // A link that reads back without the reparse-point attribute is shown as its target, so the
    // row cannot test a link.
    const DWORD attributes = ::GetFileAttributesW(at.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return QStringLiteral("the system shows the link as what it leads to, not as a "
                              "reparse point (Wine)");
    return {};
}

} // namespace keyblot::test
