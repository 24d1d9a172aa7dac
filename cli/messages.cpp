// SPDX-License-Identifier: MIT
#include "messages.h"

#include <cstdio>

namespace keyblot::cli {

void writeError(const QString &text)
{
    std::fprintf(stderr, "keyblot-cli: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

void writeUsageError(const QString &message)
{
    writeError(message);
    std::fputs("Try 'keyblot-cli --help'.\n", stderr);
    std::fflush(stderr);
}

} // namespace keyblot::cli
