// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace keyblot::platform {

bool isTerminal(StandardStream stream)
{
    return ::_isatty(::_fileno(stream == StandardStream::Output ? stdout : stderr)) != 0;
}

int terminalColumns(StandardStream stream)
{
    const HANDLE console =
        ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(console, &info))
        return 0; // not a console: redirected
    return info.srWindow.Right - info.srWindow.Left + 1;
}

namespace {

UINT consoleCodePage = 0;

void restoreConsole()
{
    ::SetConsoleOutputCP(consoleCodePage);
}

} // namespace

void setUpStandardStreams()
{
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // The console's code page outlives the program: give the user's back at the end.
    consoleCodePage = ::GetConsoleOutputCP();
    if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(restoreConsole);
}

} // namespace keyblot::platform
