// SPDX-License-Identifier: MIT
#include "path_list.h"

#include "native_tree.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace keyblot::platform {

bool readPathList(const NativePath &source, char separator, QList<NativePath> &paths,
                  QString &error)
{
    // Not FileSlot: a list is often a pipe (--files-from <(find ...)), which a data file never is.
    const int handle =
        source.isEmpty() ? STDIN_FILENO : ::open(source.native().constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        error = native::errorText(errno);
        return false;
    }
    QByteArray all;
    char buffer[65536];
    for (;;) {
        // Reads to end of file in 64 KiB pieces, so a pipe whose writer is still running is read
        // to its end; a read interrupted by a signal is retried.
        const ssize_t got = ::read(handle, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = native::errorText(errno);
            // Standard input is never closed here, on failure or success: only a descriptor this
            // call opened is.
            if (handle != STDIN_FILENO)
                ::close(handle);
            return false;
        }
        if (got == 0)
            break;
        all.append(buffer, qsizetype(got));
    }
    if (handle != STDIN_FILENO)
        ::close(handle);
    // paths is appended to, not replaced; a failed read appends nothing.
    for (const QByteArray &entry : splitPathList(all, separator))
        paths.append(NativePath(entry));
    return true;
}

} // namespace keyblot::platform
