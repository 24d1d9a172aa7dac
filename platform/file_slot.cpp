#include "file_slot.h"

#include "native_file.h"

namespace keyblot::platform {

FileSlot::~FileSlot()
{
    if (m_file.isOpen())
        m_file.close();
}

bool FileSlot::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

bool FileSlot::open(const QString &path, Access access)
{
    if (m_file.isOpen())
        m_file.close();
    m_path = path;
    m_error.clear();
    m_writeRefusal.clear();
    const bool forWriting = access == Access::ReadWrite;
    QString reason;
    const int fd = native::openRegularFile(path, forWriting, reason);
    if (fd < 0)
        return fail(reason);
    // Unbuffered: each scan reads one block of the header window and nothing more.
    const QIODevice::OpenMode mode =
        (forWriting ? QIODevice::ReadWrite : QIODevice::ReadOnly) | QIODevice::Unbuffered;
    if (!m_file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return fail(m_file.errorString());
    return true;
}

bool FileSlot::openForUpdate(const QString &path)
{
    if (open(path, Access::ReadWrite))
        return true;
    const QString refusal = m_error;
    if (!open(path, Access::Read))
        return false;
    m_writeRefusal = refusal;
    return true;
}

bool FileSlot::seek(qint64 bytePosition)
{
    if (bytePosition < 1)
        return fail(QStringLiteral("Invalid position %1").arg(bytePosition));
    if (!m_file.seek(bytePosition - 1))
        return fail(m_file.errorString());
    return true;
}

qint64 FileSlot::read(char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = m_file.read(data + done, size - done);
        if (n < 0) {
            fail(m_file.errorString());
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool FileSlot::write(const QByteArray &bytes)
{
    if (!m_file.isWritable())
        return fail(m_writeRefusal.isEmpty() ? QStringLiteral("The file is not open for writing")
                                             : m_writeRefusal);
    const qint64 n = m_file.write(bytes);
    if (n != bytes.size())
        return fail(n < 0 ? m_file.errorString() : QStringLiteral("Short write"));
    return true;
}

bool FileSlot::close()
{
    if (!m_file.isOpen())
        return true;
    bool ok = true;
    if (m_file.isWritable() && !m_file.flush()) {
        fail(m_file.errorString());
        ok = false;
    }
    m_file.close();
    if (ok && m_file.error() != QFileDevice::NoError) {
        fail(m_file.errorString());
        ok = false;
    }
    return ok;
}

} // namespace keyblot::platform
