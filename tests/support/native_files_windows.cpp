// SPDX-License-Identifier: MIT
#include "native_files.h"

// Windows names are UTF-16 text: there is no name that is not text to make.
namespace keyblot::test {

bool writeNativeFile(const QByteArray &, const QByteArray &)
{
    return false;
}

bool makeNativeDirectory(const QByteArray &)
{
    return false;
}

QByteArray readNativeFile(const QByteArray &)
{
    return {};
}

NativeTreeRemover::~NativeTreeRemover() = default;

} // namespace keyblot::test
