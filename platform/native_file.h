#pragma once

#include <QString>

namespace keyblot::platform::native {

// Opens path as a regular file and returns an OS handle suitable for QFile::open(int, ...),
// or -1 with the system's reason in error. Must never block, whatever the path names.
int openRegularFile(const QString &path, bool forWriting, QString &error);

} // namespace keyblot::platform::native
