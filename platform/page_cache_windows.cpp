// SPDX-License-Identifier: MIT
#include "page_cache.h"

namespace keyblot::platform {

CacheDrop dropCachedPages(const NativePath &, QString &error)
{
    // Only a whole standby list can be purged there, and that needs an administrator.
    error = QStringLiteral("This system has no call to drop one file's cached pages");
    return CacheDrop::NotSupported;
}

} // namespace keyblot::platform
