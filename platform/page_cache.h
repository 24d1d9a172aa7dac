// SPDX-License-Identifier: MIT
#pragma once

#include "native_path.h"

#include <QString>

namespace keyblot::platform {

enum class CacheDrop {
    Dropped,
    NotSupported, // the system has no call for one file; error says so
    Failed,       // error has the system's reason
};

// For the benchmarks' cold-cache figures: writes path's pages to the disk, then asks the
// system to forget them, so that the next read of the file comes from the device as after a
// restart, without dropping every other process's cache (Linux: fsync, then
// posix_fadvise(POSIX_FADV_DONTNEED)). A no-op that says so elsewhere.
CacheDrop dropCachedPages(const NativePath &path, QString &error);

} // namespace keyblot::platform
