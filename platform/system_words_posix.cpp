// SPDX-License-Identifier: MIT
#include "system_words.h"

namespace keyblot::platform {

const SystemWords &systemWords()
{
    // Built only from string literals at compile time; being static, the returned reference stays
    // valid for the whole run.
    static constexpr SystemWords words{
        "find /data -name '*.fcs' > list makes one.", " (find -print0)", "cp -r or cp -al",
        "stopped by Ctrl-C (SIGINT) or SIGTERM",      "man keyblot-cli",
    };
    return words;
}

} // namespace keyblot::platform
