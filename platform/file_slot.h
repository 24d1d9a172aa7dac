// SPDX-License-Identifier: MIT
#pragma once

#include "file_location.h"
#include "native_path.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace keyblot::platform {

class OpenAhead;
class WriteBack;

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

    // Opens a regular file for binary access, where location says: by its path (a NativePath
    // converts to it), or by its name within a directory a walk holds open, with links followed
    // or refused (see FileLocation), and location's expected and admit applied before anything
    // is read. Anything that is not a regular file (a directory, a FIFO, a device) is refused
    // without blocking. refusal() tells a link, a file that is not regular, a replaced or
    // refused file from other failures; opened() describes the file opened. Both stay after
    // close, until the next open.
    bool open(const FileLocation &location, Access access);
    // ReadWrite; Read only where writing is refused (permissions, a read-only file system, a
    // program running from the file), then a write fails with that refusal. The read-only open
    // cannot reach another file than the one that refused: it goes through the same directory
    // descriptor with the same rule for links, so it finds only what stands under that one name
    // in that one directory; on Linux the file it opens must refuse writing too (checked on the
    // open file itself, whatever its name stands for by then), or it is refused as Replaced.
    bool openForUpdate(const FileLocation &location);
    OpenRefusal refusal() const { return m_refusal; }
    const OpenedFile &opened() const { return m_opened; }
    // flushWrites also records the file there, whose finish then puts every written file on
    // the disk. Null: none. Not owned.
    void setWriteBack(WriteBack *writeBack) { m_writeBack = writeBack; }
    // Opens for reading take the open made ahead for their location there, if any, with its
    // first bytes, and their closes are put off to its next run. Null: none. Not owned; it must
    // outlive this slot.
    void setOpenAhead(OpenAhead *ahead) { m_ahead = ahead; }

    bool isOpen() const { return m_handle >= 0; }
    bool isWritable() const { return m_handle >= 0 && m_writable; }

    // The open file's size in bytes as it was when opened (the open learns it anyway), or -1
    // with the reason in errorString().
    qint64 size();
    bool seek(qint64 bytePosition);
    // Reads up to size bytes into data; stops early only at the end of the file.
    qint64 read(char *data, qint64 size);
    bool write(const QByteArray &bytes);
    // Takes the open file's advisory lock, which keeps another masking run (in this process or
    // another) off it until close. Never waits. False, with the reason in errorString(), only
    // when another open of the file holds it; where the file system keeps no locks, the file
    // is handled unlocked, as before such locks existed.
    bool lock();
    // Puts what was written on the disk where the system does that file by file; with a
    // WriteBack's finish after the last file, nothing written is left only in memory.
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
    bool m_locked = false;
    bool m_wrote = false;     // something was written through this open
    bool m_handedOn = false;  // a copy of the handle may outlive this slot
    bool m_fromAhead = false; // opened by m_ahead, which closes it
    QByteArrayView m_head;    // the file's first bytes, read with the open made ahead
    qint64 m_pos = 0;         // 0-based
    qint64 m_size = 0;
    QString m_error;
    // Why the open for writing was refused, when openForUpdate fell back to Read: a write then
    // fails with it.
    QString m_writeRefusal;

    bool openLocation(const FileLocation &location, Access access, bool afterWriteRefused,
                      bool *writeRefused);
    NativePath m_location; // the path of the last open, for the write-back
    OpenRefusal m_refusal = OpenRefusal::None;
    OpenedFile m_opened;
    WriteBack *m_writeBack = nullptr;
    OpenAhead *m_ahead = nullptr;
};

} // namespace keyblot::platform
