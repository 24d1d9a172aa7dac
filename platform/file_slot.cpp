// SPDX-License-Identifier: MIT
#include "file_slot.h"

#include "native_file.h"
#include "native_tree.h"
#include "open_ahead.h"
#include "write_back.h"

#include <cstring>

namespace keyblot::platform {

// Closing goes through close(), so an untouched read open taken from the open-ahead is passed back
// to it to close later rather than closed here, and any close failure only lands in m_error.
FileSlot::~FileSlot()
{
    close();
}

// Returns false so callers can end with return fail(...); callers that report -1 call it only to
// set errorString().
bool FileSlot::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

qint64 FileSlot::size()
{
    if (!isOpen()) {
        fail(QStringLiteral("The file is not open"));
        return -1;
    }
    // The size recorded by the open, not asked of the system again, so bytes written since are not
    // counted.
    return m_size;
}

bool FileSlot::seek(qint64 bytePosition)
{
    if (!isOpen())
        return fail(QStringLiteral("The file is not open"));
    // Positions are 1-based: seek(1) sets m_pos to 0, the first byte, while 0 and negative
    // positions are refused and leave m_pos as it was.
    if (bytePosition < 1)
        return fail(QStringLiteral("Invalid position %1").arg(bytePosition));
    m_pos = bytePosition - 1;
    return true;
}

qint64 FileSlot::read(char *data, qint64 size)
{
    if (!isOpen()) {
        fail(QStringLiteral("The file is not open"));
        return -1;
    }
    // The first bytes read with the open made ahead serve a read only when the whole request lies
    // inside them: with a 512-byte head, 100 bytes at m_pos 450 would end at 550, so they come
    // from the file instead.
    if (size > 0 && m_pos + size <= m_head.size()) {
        std::memcpy(data, m_head.data() + m_pos, std::size_t(size));
        m_pos += size;
        return size;
    }
    QString reason;
    // Reads at an explicit offset, so m_pos alone holds the position; whatever count comes back,
    // short or not, moves it on.
    const qint64 n = native::readAt(m_handle, m_pos, data, size, reason);
    if (n < 0) {
        fail(reason);
        return -1;
    }
    m_pos += n;
    return n;
}

bool FileSlot::write(const QByteArray &bytes)
{
    // After openForUpdate fell back to reading, the stored reason for the refusal is reported
    // instead of the generic message.
    if (!isWritable())
        return fail(m_writeRefusal.isEmpty() ? QStringLiteral("The file is not open for writing")
                                             : m_writeRefusal);
    m_head = {}; // from now on the file's bytes are read from the file
    // Set before the write is tried, so even a failed write keeps close() from handing the handle
    // to the open-ahead.
    m_wrote = true;
    QString reason;
    if (native::writeAt(m_handle, m_pos, bytes.constData(), bytes.size(), reason) < 0)
        return fail(reason);
    m_pos += bytes.size();
    return true;
}

bool FileSlot::flushWrites()
{
    // A closed or read-only slot has nothing to flush and reports success.
    if (!isWritable())
        return true;
    QString reason;
    if (!native::flushFile(m_handle, reason))
        return fail(reason);
    if (!m_writeBack)
        return true;
    bool kept = false;
    // kept says whether the write-back holds a copy of the handle; m_handedOn then makes close()
    // unlock explicitly.
    const bool added = m_writeBack->add(m_handle, m_opened.identity, m_location, reason, kept);
    m_handedOn = kept;
    // m_handedOn is taken from kept even when add fails, in which case the result is false with
    // its reason.
    return added || fail(reason);
}

bool FileSlot::lock()
{
    if (!isOpen())
        return fail(QStringLiteral("The file is not open"));
    QString reason;
    switch (native::lockFile(m_handle, reason)) {
    // Only this case fails; NotKept succeeds without setting m_locked, so close() then has nothing
    // to unlock.
    case native::LockResult::Held:
        return fail(QStringLiteral("Another run holds it (it is being masked): not handled; "
                                   "run again once that run is done"));
    case native::LockResult::Locked:
        m_locked = true;
        m_head = {}; // read before the lock: what is read under it comes from the file
        return true;
    case native::LockResult::NotKept:
        return true;
    }
    return true;
}

bool FileSlot::close()
{
    // Closing an already closed slot succeeds and leaves m_error as it is.
    if (m_handle < 0)
        return true;
    m_head = {};
    // Only a read open from the open-ahead that was neither locked nor written is deferred; any
    // other open is closed here, so its lock and writes are settled before close returns.
    if (m_fromAhead && !m_locked && !m_wrote) {
        // Nothing written: closing cannot lose anything, and it may wait for the next run's
        // calls.
        m_fromAhead = false;
        m_ahead->closeLater(m_handle);
        m_handle = -1;
        m_writable = false;
        return true;
    }
    m_fromAhead = false;
    // Unlocks explicitly when a copy of the handle went to the write-back, or when
    // native::closeReleasesLock() says closing does not release the lock.
    if (m_locked && (m_handedOn || !native::closeReleasesLock()))
        native::unlockFile(m_handle);
    m_locked = false;
    m_handedOn = false;
    m_wrote = false;
    QString reason;
    const bool ok = native::closeFile(m_handle, reason);
    // The handle is dropped even when closeFile fails, so the slot counts as closed either way.
    m_handle = -1;
    m_writable = false;
    return ok || fail(reason);
}

bool FileSlot::openLocation(const FileLocation &location, Access access, bool afterWriteRefused,
                            bool *writeRefused)
{
    // Any earlier open is closed first; its close failure is lost, since m_error is cleared next.
    close();
    m_location = location.path();
    m_error.clear();
    m_writeRefusal.clear();
    m_refusal = OpenRefusal::None;
    m_opened = {};
    const bool forWriting = access == Access::ReadWrite;
    const native::OpenMode mode = forWriting          ? native::OpenMode::ReadWrite
                                  : afterWriteRefused ? native::OpenMode::ReadAfterWriteRefused
                                                      : native::OpenMode::Read;
    OpenedFile opened;
    native::OpenedAhead *ahead = nullptr;
    QByteArrayView head;
    // The read-only retry after a refused write skips the open-ahead and opens the file itself.
    if (m_ahead && mode != native::OpenMode::ReadAfterWriteRefused)
        ahead = m_ahead->take(location, forWriting, head);
    const native::OpenResult result = native::openFile(location, mode, opened, ahead);
    // Reported even when the open failed, which is how openForUpdate decides whether to fall back.
    if (writeRefused)
        *writeRefused = result.writeRefused;
    if (result.handle < 0) {
        m_refusal = result.refusal;
        return fail(result.error);
    }
    m_opened = opened; // also for a refusal below: the caller may say what was found
    QString refusal;
    // The expected identity is checked first; admit runs only when no identity is expected or it
    // matches.
    if (location.expected && *location.expected != opened.identity) {
        m_refusal = OpenRefusal::Replaced;
        refusal = QStringLiteral("Another file stands under this name now: not handled");
    } else if (location.admit) {
        refusal = location.admit(opened);
        if (!refusal.isEmpty())
            m_refusal = OpenRefusal::NotAdmitted;
    }
    if (m_refusal != OpenRefusal::None) {
        QString ignored; // only read so far: closing cannot lose anything
        native::closeFile(result.handle, ignored);
        return fail(refusal);
    }
    m_handle = result.handle;
    m_fromAhead = ahead != nullptr;
    m_head = head;
    m_writable = forWriting;
    m_pos = 0;
    m_size = opened.size;
    return true;
}

bool FileSlot::open(const FileLocation &location, Access access)
{
    return openLocation(location, access, false, nullptr);
}

bool FileSlot::openForUpdate(const FileLocation &location)
{
    bool writeRefused = false;
    // Read-write is tried first; a read-only open is tried only when that open failed because
    // writing was refused.
    if (openLocation(location, Access::ReadWrite, false, &writeRefused))
        return true;
    // Missing, a link, not a regular file: reading would fail alike, or must not happen.
    if (!writeRefused)
        return false;
    // Copied now, because the next openLocation clears m_error.
    const QString refusal = m_error;
    if (!openLocation(location, Access::Read, true, nullptr))
        return false;
    // Stored after the open succeeds, because openLocation clears m_writeRefusal.
    m_writeRefusal = refusal;
    return true;
}

} // namespace keyblot::platform
