// SPDX-License-Identifier: MIT
#include "unprivileged.h"

// The permissions the suites set through QFile::setPermissions are POSIX mode bits: Windows
// keeps only the read-only attribute of them (the platform suite's own row tests that). The
// rows that need them are skipped here.
namespace keyblot::test {

bool permissionsIgnored()
{
    return true;
}

QStringList unprivilegedPrefix()
{
    return {};
}

} // namespace keyblot::test
