#pragma once

#include <QString>
#include <QtGlobal>

namespace keyblot::platform::native {

// Opens path as a regular file and returns an OS handle for the calls below, or -1 with the
// system's reason in error. Must never block, whatever the path names. size, when given,
// receives the file's size, which the check for a regular file learns anyway.
int openRegularFile(const QString &path, bool forWriting, QString &error, qint64 *size = nullptr);

// Positioned transfers at a 0-based offset, each in as few system calls as the OS allows: a
// batch touches thousands of files, and each one costs no more than a plain open, read,
// write and close would. Both return the bytes done (read: fewer only at the end of the
// file), or -1 with the system's reason in error.
qint64 readAt(int handle, qint64 offset, char *data, qint64 size, QString &error);
qint64 writeAt(int handle, qint64 offset, const char *data, qint64 size, QString &error);
// False with the reason when the system reports a failure, e.g. a write that never reached
// the disk; the handle is released either way.
bool closeFile(int handle, QString &error);

} // namespace keyblot::platform::native
