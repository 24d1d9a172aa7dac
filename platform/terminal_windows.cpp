#include "terminal.h"

#include <cstdio>
#include <io.h>

namespace keyblot::platform {

bool isTerminal(StandardStream stream)
{
    return ::_isatty(::_fileno(stream == StandardStream::Output ? stdout : stderr)) != 0;
}

} // namespace keyblot::platform
