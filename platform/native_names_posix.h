// SPDX-License-Identifier: MIT
#pragma once

#include "file_system.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

namespace keyblot::platform::native {

// A name as a directory read gives it. A name of printable ASCII is shown as it is: its bytes
// need not be kept beside its text.
inline ListedName listedName(const char *bytes)
{
    const qsizetype size = qsizetype(qstrlen(bytes));
    if (std::all_of(bytes, bytes + size, [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
        }))
        return ListedName::plain(QString::fromLatin1(bytes, size));
    NativePath name{QByteArray(bytes, size)};
    QString shown = name.display();
    return ListedName(std::move(name), std::move(shown));
}

} // namespace keyblot::platform::native
