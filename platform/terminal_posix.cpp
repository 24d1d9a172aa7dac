// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace keyblot::platform {

bool isTerminal(StandardStream stream)
{
    // isatty gives 1 only for a terminal; a file, a pipe or a closed stream gives 0.
    return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

int terminalColumns(StandardStream stream)
{
    struct winsize size = {};
    const int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    // Fails where fd is not a terminal; a terminal that reports no size leaves ws_col at 0, the
    // same answer.
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

void setUpStandardStreams() {}

} // namespace keyblot::platform
