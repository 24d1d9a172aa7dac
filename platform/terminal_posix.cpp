#include "terminal.h"

#include <unistd.h>

namespace keyblot::platform {

bool isTerminal(StandardStream stream)
{
    return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

} // namespace keyblot::platform
