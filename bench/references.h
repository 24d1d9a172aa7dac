// SPDX-License-Identifier: MIT
#pragma once

#include "bench/timing.h"

#include <QString>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// The plain loops each figure is measured against: what any program doing the same job must
// at least do, with plain system calls.
namespace keyblot::bench {

// The plain search: the keyword, then the next two backslashes. Returns the value's 0-based
// start and sets len, or -1. Inline, as the figure's loop calls it.
inline int plainLocate(const char *w, int size, const char *kw, size_t kwLen, int &len)
{
    const char *end = w + size;
    const char *key = static_cast<const char *>(memmem(w, size_t(size), kw, kwLen));
    if (!key)
        return -1;
    const char *open = static_cast<const char *>(std::memchr(key + 1, '\\', size_t(end - key - 1)));
    if (!open)
        return -1;
    const char *close =
        static_cast<const char *>(std::memchr(open + 1, '\\', size_t(end - open - 1)));
    if (!close)
        return -1;
    len = int(close - open - 1);
    return int(open + 1 - w);
}

// The plainest batch: open, pread 2000 bytes, search, pwrite the value, close; then, as a batch
// must before it says DONE, one syncfs so that what was written is on the disk. With
// checkType, also the one fstat that refusing anything but a regular file costs: the smallest
// loop that is safe on any tree.
Span runReference(const QString &dir, const std::vector<std::string> &names,
                  bool checkType = false);
// A plain directory read and sort by name: what any listing must at least do.
size_t plainListing(const QString &dir, std::vector<std::string> &names);

} // namespace keyblot::bench
