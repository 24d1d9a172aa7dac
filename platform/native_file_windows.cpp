#include "native_file.h"

#include <QDir>
#include <QtGlobal>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace keyblot::platform::native {

int openRegularFile(const QString &path, bool forWriting, QString &error)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD access = GENERIC_READ | (forWriting ? GENERIC_WRITE : 0);
    HANDLE h = ::CreateFileW(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = qt_error_string(int(::GetLastError()));
        return -1;
    }
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        error = QStringLiteral("It is not a regular file");
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), forWriting ? _O_RDWR : _O_RDONLY);
    if (fd < 0) {
        ::CloseHandle(h);
        error = QStringLiteral("Cannot obtain a file descriptor");
        return -1;
    }
    return fd;
}

} // namespace keyblot::platform::native
