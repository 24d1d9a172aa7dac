#pragma once

namespace keyblot::platform {

enum class StandardStream { Output, Error };

// Whether the stream goes to an interactive terminal, not to a file or a pipe.
bool isTerminal(StandardStream stream);

} // namespace keyblot::platform
