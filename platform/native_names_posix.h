// SPDX-License-Identifier: MIT
#pragma once

#include "file_system.h"

#include <QByteArray>
#include <QString>

#include <utility>

namespace keyblot::platform::native {

// A name as a directory read gives it. A name of printable ASCII is shown as it is: its bytes
// need not be kept beside its text.
inline ListedName listedName(const char *bytes)
{
    const qsizetype size = qsizetype(qstrlen(bytes));
    const auto *units = reinterpret_cast<const unsigned char *>(bytes);
    unsigned char unprintable = 0; // a loop the compiler vectorizes
    for (qsizetype i = 0; i < size; ++i)
        unprintable |= static_cast<unsigned char>(units[i] - 0x20u >= 0x5fu);
    if (unprintable == 0)
        return ListedName::plain(QString::fromLatin1(bytes, size));
    NativePath name{QByteArray(bytes, size)};
    QString shown = name.display();
    return ListedName(std::move(name), std::move(shown));
}

} // namespace keyblot::platform::native
