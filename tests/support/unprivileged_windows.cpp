// SPDX-License-Identifier: MIT
#include "unprivileged.h"

namespace keyblot::test {

bool permissionsIgnored()
{
    return false;
}

QStringList unprivilegedPrefix()
{
    return {};
}

} // namespace keyblot::test
