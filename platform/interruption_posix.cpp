// SPDX-License-Identifier: MIT
#include "interruption.h"

#include <atomic>
#include <csignal>

namespace keyblot::platform {

namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void onStopSignal(int signal)
{
    int none = 0;
    requested.compare_exchange_strong(none, signal);
    // The next one gets the default action. sigaction is safe to call here.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

void catchInterruptions()
{
    requested = 0;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    // Both held back while the handler runs, so a second one arriving then meets the default
    // action once it returns instead of being merged into the first.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // Reads and writes under way go on: a file is finished, not cut.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // A write past the file size limit (ulimit -f, a quota so enforced) then fails with EFBIG,
    // which the run reports, instead of ending it with no word.
    ::sigaction(SIGXFSZ, &ignore, nullptr);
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
