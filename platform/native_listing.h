#pragma once

#include <QString>
#include <QStringList>

namespace keyblot::platform::native {

enum class EntryKind { File, Directory };

// The names of directory's entries of one kind, in no particular order: regular files or
// directories, links to them included, never hidden entries, "." or "..", nor anything else
// (FIFOs, sockets, devices, dangling links). False with the system's reason in error.
bool listEntries(const QString &directory, EntryKind kind, QStringList &names, QString &error);

} // namespace keyblot::platform::native
