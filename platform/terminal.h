// SPDX-License-Identifier: MIT
#pragma once

namespace keyblot::platform {

enum class StandardStream { Output, Error };

// Whether the stream goes to an interactive terminal, not to a file or a pipe.
bool isTerminal(StandardStream stream);
// The width in columns of the terminal the stream goes to, as it is now (a user may resize
// it): a progress line longer than that wraps and leaves its start behind. 0 when the stream
// is not a terminal or the terminal does not say.
int terminalColumns(StandardStream stream);
// Output is UTF-8 with lines that end in "\n", the same bytes on every system. Windows: the
// console shows UTF-8 while the program runs (its own code page otherwise), and the C library
// no longer writes "\r\n" for "\n" to standard output and error.
void setUpStandardStreams();

} // namespace keyblot::platform
