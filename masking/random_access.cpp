#include "random_access.h"

#include "platform/file_slot.h"

#include <cstring>

namespace keyblot::masking {

qint64 SlotAccess::size()
{
    if (m_size < 0)
        m_size = m_file.size();
    return m_size;
}

bool SlotAccess::readAt(qint64 offset, qint64 size, QByteArray &out)
{
    out.resize(size);
    if (!m_file.seek(offset + 1))
        return false;
    const qint64 n = m_file.read(out.data(), size);
    if (n < 0)
        return false;
    out.truncate(n);
    return true;
}

bool SlotAccess::writeAt(qint64 offset, const QByteArray &bytes)
{
    return m_file.seek(offset + 1) && m_file.write(bytes);
}

QString SlotAccess::errorString() const
{
    return m_file.errorString();
}

bool MemoryAccess::readAt(qint64 offset, qint64 size, QByteArray &out)
{
    if (offset < 0 || size < 0) {
        m_error = QStringLiteral("Invalid position");
        return false;
    }
    const qint64 n = qBound<qint64>(0, m_bytes.size() - offset, size);
    out = n > 0 ? m_bytes.mid(offset, n) : QByteArray();
    return true;
}

bool MemoryAccess::writeAt(qint64 offset, const QByteArray &bytes)
{
    if (offset < 0 || offset + bytes.size() > m_bytes.size()) {
        m_error = QStringLiteral("Write outside the bytes");
        return false;
    }
    std::memcpy(m_bytes.data() + offset, bytes.constData(), std::size_t(bytes.size()));
    return true;
}

} // namespace keyblot::masking
