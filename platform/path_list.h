// SPDX-License-Identifier: MIT
#pragma once

#include "native_path.h"

#include <QList>
#include <QString>

namespace keyblot::platform {

// Reads a list of paths, as find -print0, tar -T and xargs -0 users make them: the whole of
// source (empty: standard input; a pipe or a FIFO will do) split at separator, empty entries
// dropped. Each path keeps its bytes on Linux and macOS (a name need not be text); on Windows
// the list is read as UTF-8. False with the system's reason.
bool readPathList(const NativePath &source, char separator, QList<NativePath> &paths,
                  QString &error);

} // namespace keyblot::platform
