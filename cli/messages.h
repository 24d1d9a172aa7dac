// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace keyblot::cli {

// Every "keyblot-cli: ..." line on standard error, written whole and at once. text is printed
// already (see printable): nothing in it can move the cursor or start a line.
void writeError(const QString &text);

// A command line that was refused: its message, then the way to the help, as GNU programs end
// one.
void writeUsageError(const QString &message);

} // namespace keyblot::cli
