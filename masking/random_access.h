// SPDX-License-Identifier: MIT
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
    // Up to size bytes at offset into data, in one transfer; fewer only at the end of the
    // file. The bytes read, or -1 with the reason in errorString().
    virtual qint64 read(qint64 offset, char *data, qint64 size) = 0;
    // The same into out, resized to what was read. False with the reason in errorString().
    bool readAt(qint64 offset, qint64 size, QByteArray &out);
    // All of bytes at offset, in one transfer. False with the reason in errorString().
    virtual bool writeAt(qint64 offset, const QByteArray &bytes) = 0;
    // Holds the file against other runs until it is closed; false with the reason in
    // errorString() when another run holds it. Bytes in memory are no one else's.
    virtual bool lock() { return true; }
    virtual QString errorString() const = 0;
};

// The file open in a slot; its size is the one it had when opened.
class SlotAccess : public RandomAccess
{
public:
    explicit SlotAccess(platform::FileSlot &file) : m_file(file) {}
    qint64 size() override;
    qint64 read(qint64 offset, char *data, qint64 size) override;
    bool writeAt(qint64 offset, const QByteArray &bytes) override;
    bool lock() override;
    QString errorString() const override;

private:
    platform::FileSlot &m_file;
};

// Bytes in memory, written in place; a write never changes their length.
class MemoryAccess : public RandomAccess
{
public:
    explicit MemoryAccess(QByteArray &bytes) : m_bytes(bytes) {}
    qint64 size() override { return m_bytes.size(); }
    qint64 read(qint64 offset, char *data, qint64 size) override;
    bool writeAt(qint64 offset, const QByteArray &bytes) override;
    QString errorString() const override { return m_error; }

private:
    QByteArray &m_bytes;
    QString m_error;
};

} // namespace keyblot::masking
