#include "special_files.h"

namespace keyblot::test {

bool permissionsIgnored()
{
    return false;
}

bool makeFifo(const QString &)
{
    return false;
}

QStringList unprivilegedPrefix()
{
    return {};
}

} // namespace keyblot::test
