// SPDX-License-Identifier: MIT
#include "interruption.h"

#include <atomic>

#include <windows.h>

namespace keyblot::platform {

namespace {

constexpr int Sigint = 2;
constexpr int Sigterm = 15;

std::atomic<int> requested{0};

// Runs on a thread of its own, which the system starts for each console event.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    const int signal = event == CTRL_C_EVENT ? Sigint : Sigterm;
    int none = 0;
    // FALSE for a second event: the next handler, the system's own, ends the process.
    return requested.compare_exchange_strong(none, signal) ? TRUE : FALSE;
}

} // namespace

void catchInterruptions()
{
    requested = 0;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int interruption()
{
    return requested.load(std::memory_order_relaxed);
}

int interruptedExitStatus()
{
    return 128 + interruption();
}

} // namespace keyblot::platform
