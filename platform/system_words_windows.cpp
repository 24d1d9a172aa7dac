// SPDX-License-Identifier: MIT
#include "system_words.h"

namespace keyblot::platform {

const SystemWords &systemWords()
{
    // dir writes in the console's code page, which is not the one Notepad's "ANSI" means,
    // unless chcp 65001 made it UTF-8.
    static constexpr SystemWords words{
        "A list saved by Notepad will do, and so will dir /s /b D:\\DATA\\*.fcs > list.txt "
        "(after chcp 65001 where names are not ASCII).",
        "",
        "robocopy /sl or mklink /h",
        "stopped by Ctrl+C (130), or by Ctrl+Break or by closing the window (143)",
        "keyblot-cli.txt beside keyblot-cli.exe",
    };
    return words;
}

} // namespace keyblot::platform
