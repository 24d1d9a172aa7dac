#pragma once

#include "native_path.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace keyblot::platform {

// The one open data file ("file number 1"). Positions are 1-based, byte 1 being
// the file's first byte. Every operation reports failure through its result and
// leaves the system's reason in errorString(); nothing here ends the program.
class FileSlot
{
public:
    enum class Access { Read, ReadWrite };

    FileSlot() = default;
    FileSlot(const FileSlot &) = delete;
    FileSlot &operator=(const FileSlot &) = delete;
    ~FileSlot();

    // Opens a regular file for binary access. Anything that is not a regular file
    // (a directory, a FIFO, a device) is refused without blocking.
    bool open(const NativePath &path, Access access);
    // ReadWrite where the file allows it, Read where only writing is refused.
    bool openForUpdate(const NativePath &path);
    bool isOpen() const { return m_handle >= 0; }
    bool isWritable() const { return m_handle >= 0 && m_writable; }

    // The open file's size in bytes as it was when opened (the open learns it anyway), or -1
    // with the reason in errorString().
    qint64 size();
    bool seek(qint64 bytePosition);
    // Reads up to size bytes into data; stops early only at the end of the file.
    qint64 read(char *data, qint64 size);
    bool write(const QByteArray &bytes);
    // Puts what was written on the disk where the system does that file by file; with
    // syncWrites after the last file, nothing written is left only in memory.
    bool flushWrites();
    // Closes; false when the system reports a failure (a write that never reached the disk).
    bool close();

    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);

    // An OS handle, not a QFile: a QFile costs two stat calls and extra seeks per file, too
    // much for a batch of thousands. Writes go straight to the system, with no buffer.
    int m_handle = -1;
    bool m_writable = false;
    qint64 m_pos = 0; // 0-based
    qint64 m_size = 0;
    QString m_error;
    // Why the open for writing was refused, when openForUpdate fell back to Read: a write then
    // fails with it.
    QString m_writeRefusal;
};

// After a batch's writes, each file flushed with FileSlot::flushWrites: puts them on the disk
// where the system does that for a whole file system (Linux: one syncfs of the one that holds
// directory). False with the system's reason.
bool syncWrites(const NativePath &directory, QString &error);

} // namespace keyblot::platform
