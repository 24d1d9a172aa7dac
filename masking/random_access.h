#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace keyblot::platform {
class FileSlot;
}

namespace keyblot::masking {

// Positioned reads and writes on one file's bytes, 0-based offsets. The text reader and the
// text-scope masking work through it, so the same code runs on a file and on bytes in memory
// (tests, fuzzing).
class RandomAccess
{
public:
    virtual ~RandomAccess() = default;
    // The size in bytes, or -1 with the reason in errorString().
    virtual qint64 size() = 0;
    // Up to size bytes at offset into out, in one transfer; fewer only at the end of the
    // file. False with the reason in errorString().
    virtual bool readAt(qint64 offset, qint64 size, QByteArray &out) = 0;
    // All of bytes at offset, in one transfer. False with the reason in errorString().
    virtual bool writeAt(qint64 offset, const QByteArray &bytes) = 0;
    virtual QString errorString() const = 0;
};

// The file open in a slot. The size is asked of the system once.
class SlotAccess : public RandomAccess
{
public:
    explicit SlotAccess(platform::FileSlot &file) : m_file(file) {}
    qint64 size() override;
    bool readAt(qint64 offset, qint64 size, QByteArray &out) override;
    bool writeAt(qint64 offset, const QByteArray &bytes) override;
    QString errorString() const override;

private:
    platform::FileSlot &m_file;
    qint64 m_size = -1;
};

// Bytes in memory, written in place; a write never changes their length.
class MemoryAccess : public RandomAccess
{
public:
    explicit MemoryAccess(QByteArray &bytes) : m_bytes(bytes) {}
    qint64 size() override { return m_bytes.size(); }
    bool readAt(qint64 offset, qint64 size, QByteArray &out) override;
    bool writeAt(qint64 offset, const QByteArray &bytes) override;
    QString errorString() const override { return m_error; }

private:
    QByteArray &m_bytes;
    QString m_error;
};

} // namespace keyblot::masking
