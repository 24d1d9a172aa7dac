// SPDX-License-Identifier: MIT
#pragma once

namespace keyblot::platform {

// A run asked to stop (Ctrl-C, or a termination request) finishes the file in hand, reports
// it and its summary, then ends: a report cut inside a line, or a file left half-handled, is
// worse than a short wait. So the first SIGINT or SIGTERM only sets a flag that the run polls
// between files. A second one, of either kind, ends the program at once with the system's
// default action: whoever asks twice is not waiting for the file in hand (a hung network
// share), and a signal that did nothing would look lost. SIGPIPE is ignored, so that writing
// to a closed output (the reader quit) is a write error the run reports, not a silent death in
// the middle of a batch; so is SIGXFSZ, for a write past the file size limit. Windows: the
// console's Ctrl-C (as SIGINT) and Ctrl-Break, close, logoff and shutdown (as SIGTERM), with the
// same rule.
//
// Installs the handlers and clears the flag; call once at start.
void catchInterruptions();
// The signal that asked the run to stop (2 for SIGINT, 15 for SIGTERM), or 0. Safe to poll
// from any thread.
int interruption();
// The exit status of a run that stopped so: 128 plus the signal (130, 143).
int interruptedExitStatus();

} // namespace keyblot::platform
