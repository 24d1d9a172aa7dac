// SPDX-License-Identifier: MIT
#include "special_files.h"

namespace keyblot::test {

// Neither a FIFO nor a size limit is available here, so callers get false and skip.
bool makeFifo(const QString &)
{
    return false;
}

bool limitFileSize(qint64)
{
    return false;
}

void unlimitFileSize() {}

} // namespace keyblot::test
