// SPDX-License-Identifier: MIT
#pragma once

#include "native_path.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace keyblot::platform {

// Reads a list of paths: the whole of source (empty: standard input; a pipe or a FIFO will do)
// split by splitPathList. Each path keeps its bytes on Linux and macOS (a name need not be
// text). On Windows a list that is valid UTF-8 is read as UTF-8, any other in the ANSI code
// page (what Notepad saves as "ANSI"); where that page is UTF-8 too, or the bytes are not of
// it, the list is refused, saying to save it as UTF-8, and so is a UTF-16 list. No byte ever
// becomes U+FFFD. False with the reason.
bool readPathList(const NativePath &source, char separator, QList<NativePath> &paths,
                  QString &error);

// The entries of a list, as bytes. Separated by NUL (find -print0, xargs -0): every entry as it
// is, empty ones dropped. By lines: a line feed ends a line, and so does the carriage return
// before it (Windows editors end lines with both), a UTF-8 byte order mark at the start is
// dropped, and empty lines are passed over; a name that really ends in a carriage return goes
// in a NUL list.
QList<QByteArray> splitPathList(const QByteArray &list, char separator);

} // namespace keyblot::platform
