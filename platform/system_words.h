// SPDX-License-Identifier: MIT
#pragma once

namespace keyblot::platform {

// keyblot-cli's --help in the words of the system it runs on, where they differ: the commands a
// user of that system knows, and where the complete reference is found there.
struct SystemWords
{
    const char *listOfPaths; // how a user makes a list for --files-from, as a sentence
    const char *nulList;     // what writes a NUL-separated list, in brackets
    const char *linkedCopy;  // what makes a copy that holds links and hard links
    const char *stopped;     // how a run is stopped, with the exit statuses
    const char *reference;   // where the complete reference is
};

const SystemWords &systemWords();

} // namespace keyblot::platform
