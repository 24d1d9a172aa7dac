// SPDX-License-Identifier: MIT
#include "random_access.h"

#include "platform/file_slot.h"

#include <cstring>

namespace keyblot::masking {

qint64 SlotAccess::size()
{
    return m_file.size();
}

// Sizes out to the full request first so read has room, then trims it to what came back: asking
// 2000 bytes of a 500-byte file leaves out at 500. On failure out keeps the requested length.
bool RandomAccess::readAt(qint64 offset, qint64 size, QByteArray &out)
{
    out.resize(size);
    const qint64 n = read(offset, out.data(), size);
    if (n < 0)
        return false;
    out.truncate(n);
    return true;
}

qint64 SlotAccess::read(qint64 offset, char *data, qint64 size)
{
    // The 0-based offset is handed to the slot's seek as offset + 1, so offset 0 asks the slot for
    // its position 1.
    if (!m_file.seek(offset + 1))
        return -1;
    return m_file.read(data, size);
}

bool SlotAccess::writeAt(qint64 offset, const QByteArray &bytes)
{
    return m_file.seek(offset + 1) && m_file.write(bytes);
}

bool SlotAccess::lock()
{
    return m_file.lock();
}

QString SlotAccess::errorString() const
{
    return m_file.errorString();
}

qint64 MemoryAccess::read(qint64 offset, char *data, qint64 size)
{
    if (offset < 0 || size < 0) {
        m_error = QStringLiteral("Invalid position");
        return -1;
    }
    // Clamps to the bytes left: with 10 bytes, offset 8 and size 5 gives 2; an offset at or past
    // the end gives 0, an end-of-data read rather than an error.
    const qint64 n = qBound<qint64>(0, m_bytes.size() - offset, size);
    if (n > 0)
        std::memcpy(data, m_bytes.constData() + offset, std::size_t(n));
    return n;
}

bool MemoryAccess::writeAt(qint64 offset, const QByteArray &bytes)
{
    // Rejects any write that would run past the end.
    if (offset < 0 || offset + bytes.size() > m_bytes.size()) {
        m_error = QStringLiteral("Write outside the bytes");
        return false;
    }
    std::memcpy(m_bytes.data() + offset, bytes.constData(), std::size_t(bytes.size()));
    return true;
}

} // namespace keyblot::masking
