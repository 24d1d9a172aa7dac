// SPDX-License-Identifier: MIT
#pragma once

#include "platform/native_path.h"

#include <QByteArrayView>
#include <QString>

namespace keyblot::cli {

// Bytes as every report prints them, on standard output and standard error alike: UTF-8 text
// as it is, but "\" as "\\", tab, line feed and carriage return as "\t", "\n" and "\r", and
// every other byte of a character platform::isHiddenCharacter names (a C0 or C1 control, DEL,
// one that reorders text or breaks lines) and every byte that is not UTF-8, as "\xHH".
// Nothing printed can move the cursor, hide what follows or start a line, and every name
// round-trips.
QString printable(QByteArrayView bytes);
// A path as reports print it: printable, with the system's separators.
QString printedPath(const platform::NativePath &path);
// The same as UTF-8, the path's own bytes where nothing in them needs escaping (most paths):
// shared, not copied.
QByteArray printedPathBytes(const platform::NativePath &path);
// Text made by the program or the system (a reason), printed the same way.
QString printedText(const QString &text);

// Reports are UTF-8, and most of what goes in is ASCII: when text is ASCII throughout (a loop
// the compiler vectorizes), copyAscii puts its units into to as bytes, one each.
inline bool isAscii(QStringView text)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.data());
    char16_t any = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        any |= units[i];
    return any < 0x80;
}
inline void copyAscii(QStringView text, char *to)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        to[i] = char(units[i]);
}

} // namespace keyblot::cli
