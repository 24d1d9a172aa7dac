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

namespace keyblot::test {

bool limitFileSize(qint64)
{
    return false;
}

void unlimitFileSize() {}

} // namespace keyblot::test
