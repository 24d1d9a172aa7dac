// SPDX-License-Identifier: MIT
#include "special_files.h"

#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace keyblot::test {

// The FIFO is made with mode 0644, which the process umask may narrow. mkfifo fails when the path
// already exists, so a file there must be removed first.
bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

namespace {
// These hold the limit and the SIGXFSZ handler that were in force before limitFileSize, and
// unlimitFileSize puts them back. While limited is set, a second limitFileSize returns false
// instead of overwriting the saved pair.
struct rlimit savedLimit;
void (*savedHandler)(int) = SIG_DFL;
bool limited = false;
} // namespace

bool limitFileSize(qint64 bytes)
{
    if (limited || ::getrlimit(RLIMIT_FSIZE, &savedLimit) != 0)
        return false;
    struct rlimit lower = savedLimit;
    lower.rlim_cur = rlim_t(bytes);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    // If setrlimit then fails, the old handler is put back.
    savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &lower) != 0) {
        std::signal(SIGXFSZ, savedHandler);
        return false;
    }
    limited = true;
    return true;
}

void unlimitFileSize()
{
    if (!limited)
        return;
    ::setrlimit(RLIMIT_FSIZE, &savedLimit);
    std::signal(SIGXFSZ, savedHandler);
    limited = false;
}

} // namespace keyblot::test
