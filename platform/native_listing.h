// SPDX-License-Identifier: MIT
#pragma once

#include "file_system.h"
#include "native_path.h"

#include <QList>
#include <QString>

namespace keyblot::platform::native {

enum class EntryKind { File, Directory };

// The names of directory's entries of one kind, native and shown, in no particular order:
// regular files or directories, links to them included, never hidden entries, "." or "..",
// nor anything else (FIFOs, sockets, devices, dangling links). False with the system's reason
// in error.
bool listEntries(const NativePath &directory, EntryKind kind, QList<ListedName> &names,
                 QString &error);

} // namespace keyblot::platform::native
