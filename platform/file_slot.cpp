#include "file_slot.h"

#include "native_file.h"

namespace keyblot::platform {

FileSlot::~FileSlot()
{
    close();
}

bool FileSlot::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

bool FileSlot::open(const NativePath &path, Access access)
{
    close();
    m_error.clear();
    m_writeRefusal.clear();
    const bool forWriting = access == Access::ReadWrite;
    QString reason;
    const int handle = native::openRegularFile(path, forWriting, reason, &m_size);
    if (handle < 0)
        return fail(reason);
    m_handle = handle;
    m_writable = forWriting;
    m_pos = 0;
    return true;
}

bool FileSlot::openForUpdate(const NativePath &path)
{
    if (open(path, Access::ReadWrite))
        return true;
    const QString refusal = m_error;
    if (!open(path, Access::Read))
        return false;
    m_writeRefusal = refusal;
    return true;
}

qint64 FileSlot::size()
{
    if (!isOpen()) {
        fail(QStringLiteral("The file is not open"));
        return -1;
    }
    return m_size;
}

bool FileSlot::seek(qint64 bytePosition)
{
    if (!isOpen())
        return fail(QStringLiteral("The file is not open"));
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
    QString reason;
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
    if (!isWritable())
        return fail(m_writeRefusal.isEmpty() ? QStringLiteral("The file is not open for writing")
                                             : m_writeRefusal);
    QString reason;
    if (native::writeAt(m_handle, m_pos, bytes.constData(), bytes.size(), reason) < 0)
        return fail(reason);
    m_pos += bytes.size();
    return true;
}

bool FileSlot::flushWrites()
{
    if (!isWritable())
        return true;
    QString reason;
    return native::flushFile(m_handle, reason) || fail(reason);
}

bool FileSlot::close()
{
    if (m_handle < 0)
        return true;
    QString reason;
    const bool ok = native::closeFile(m_handle, reason);
    m_handle = -1;
    m_writable = false;
    return ok || fail(reason);
}

bool syncWrites(const NativePath &directory, QString &error)
{
    return native::syncFileSystem(directory, error);
}

} // namespace keyblot::platform
