// SPDX-License-Identifier: MIT
#include "open_ahead.h"

#include "native_file.h"
#include "native_tree.h"

#include <cerrno>
#include <cstring>
#include <optional>

#if defined(KEYBLOT_HAVE_URING)
#include <liburing.h>
#endif

namespace keyblot::platform {

struct OpenAhead::Slot
{
    // Where it was opened, kept (its directory too) until the next run: the caller's may go
    // once its file is handled, and its directory with it.
    std::optional<FileLocation> location;
    QByteArray name; // the open's, alive until it is made
    int at = -1;
    int flags = 0;
    native::OpenedAhead opened;
    qint64 head = -1; // bytes read into this slot's part of the buffer; -1: none
    bool taken = false;
    bool opensWait = false; // in a directory where opens and reads wait (a share)
};

#if defined(KEYBLOT_HAVE_URING)

namespace {

bool sameLocation(const FileLocation &a, const FileLocation &b)
{
    if (a.directory() || b.directory())
        return a.directory() == b.directory() && a.links() == b.links() && a.name() == b.name();
    return a.path() == b.path();
}

constexpr unsigned RingEntries = 64;
constexpr quint64 CloseMark = ~quint64(0);

} // namespace

struct OpenAhead::Ring
{
    io_uring ring{};
    bool made = true;
    std::unique_ptr<char[]> buffer;
    std::size_t bufferSlots = 0;

    ~Ring()
    {
        if (made)
            io_uring_queue_exit(&ring);
    }

    io_uring_sqe *entry()
    {
        io_uring_sqe *sqe = io_uring_get_sqe(&ring);
        if (!sqe && submit()) // full: what is queued goes first
            sqe = io_uring_get_sqe(&ring);
        return sqe;
    }
    // Hands what is queued to the kernel, without waiting.
    bool submit()
    {
        int r;
        do {
            r = io_uring_submit(&ring);
        } while (r == -EINTR);
        return r >= 0;
    }
    // Waits for count completions, each given to done(user data, result).
    template <typename Done> bool complete(unsigned count, Done &&done)
    {
        if (count == 0)
            return true;
        int r;
        do {
            r = io_uring_submit_and_wait(&ring, count);
        } while (r == -EINTR);
        if (r < 0)
            return false;
        for (unsigned i = 0; i < count; ++i) {
            io_uring_cqe *cqe = nullptr;
            do {
                r = io_uring_wait_cqe(&ring, &cqe);
            } while (r == -EINTR);
            if (r < 0)
                return false;
            done(quint64(io_uring_cqe_get_data64(cqe)), cqe->res);
            io_uring_cqe_seen(&ring, cqe);
        }
        return true;
    }
};

OpenAhead::OpenAhead() = default;

// The ring, made at the first run; false where the system will not have one.
bool OpenAhead::ready()
{
    if (m_ring || m_refused)
        return m_ring != nullptr;
    auto ring = std::make_unique<Ring>();
    if (io_uring_queue_init(RingEntries, &ring->ring, 0) != 0) {
        // Not allowed here (a sandbox, a setting) or too old a kernel: files open alone.
        ring->made = false;
        m_refused = true;
        return false;
    }
    io_uring_probe *probe = io_uring_get_probe_ring(&ring->ring);
    const bool able = probe && io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
                      io_uring_opcode_supported(probe, IORING_OP_READ) &&
                      io_uring_opcode_supported(probe, IORING_OP_CLOSE);
    if (probe)
        io_uring_free_probe(probe);
    if (able)
        m_ring = std::move(ring);
    m_refused = !able;
    return able;
}

void OpenAhead::prepare(const std::vector<const FileLocation *> &locations, qint64 headBytes,
                        bool forWriting)
{
    for (const Slot &slot : m_slots) {
        if (slot.opened.handle >= 0) // not taken: closed with the coming opens
            m_toClose.push_back(slot.opened.handle);
    }
    m_slots.clear();
    if (locations.empty() || !ready()) {
        closeNow();
        return;
    }
    Ring &ring = *m_ring;
    headBytes = qBound<qint64>(0, headBytes, HeadBytes);
    m_slots.resize(locations.size());
    for (std::size_t i = 0; i < locations.size(); ++i) {
        Slot &slot = m_slots[i];
        slot = Slot{};
        slot.opened.forWriting = forWriting;
        if (native::openCallOf(*locations[i],
                               forWriting ? native::OpenMode::ReadWrite : native::OpenMode::Read,
                               slot.at, slot.name, slot.flags))
            slot.location = *locations[i]; // else the open refuses it before any call
    }
    // The closes the last run left, then the opens, in one go: closed first, their
    // descriptors count against no limit when the opens are made.
    unsigned queued = 0;
    bool ok = true;
    for (int handle : m_toClose) {
        io_uring_sqe *sqe = ring.entry();
        if (!sqe) {
            QString ignored; // only read: closing cannot lose anything
            native::closeFile(handle, ignored);
            continue;
        }
        io_uring_prep_close(sqe, handle);
        io_uring_sqe_set_data64(sqe, CloseMark);
        ++queued;
    }
    // Once a name is known the kernel makes its open at once, in this thread, and on a share
    // that is a round trip per file, one after the other: there each goes to a kernel worker.
    for (std::size_t i = 0; i < m_slots.size() && ok; ++i) {
        Slot &slot = m_slots[i];
        if (!slot.location)
            continue;
        io_uring_sqe *sqe = ring.entry();
        if (!sqe) {
            ok = false;
            break;
        }
        io_uring_prep_openat(sqe, slot.at, slot.name.constData(), slot.flags, 0);
        io_uring_sqe_set_data64(sqe, i);
        const std::shared_ptr<const WalkDirectory> &directory = slot.location->directory();
        if (directory && directory != m_askedDirectory) {
            m_askedDirectory = directory;
            m_opensWait = native::opensWait(slot.at);
        }
        slot.opensWait = directory && m_opensWait;
        if (slot.opensWait)
            sqe->flags |= IOSQE_ASYNC;
        ++queued;
    }
    m_toClose.clear();
    ok = ring.complete(queued, [this](quint64 data, int result) {
        if (data != CloseMark && result >= 0)
            m_slots[data].opened.handle = result;
    }) && ok;
    if (!ok) {
        // The kernel refused the calls part way: whatever opened is closed, and this run's files
        // and the next ones open alone.
        m_ring.reset();
        m_refused = true;
        closeNow();
        return;
    }
    // The check each open makes, then the first bytes of each regular file.
    if (ring.bufferSlots < m_slots.size()) {
        ring.buffer.reset(new char[m_slots.size() * std::size_t(ShareHeadBytes)]);
        ring.bufferSlots = m_slots.size();
    }
    queued = 0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        if (slot.opened.handle < 0)
            continue;
        native::checkOpened(slot.opened);
        if (slot.opened.checkError != 0 || !slot.opened.regular || slot.opened.file.size <= 0 ||
            headBytes == 0)
            continue;
        io_uring_sqe *sqe = ring.entry();
        if (!sqe)
            break; // read as usual when its turn comes
        io_uring_prep_read(sqe, slot.opened.handle, ring.buffer.get() + i * ShareHeadBytes,
                           unsigned(slot.opensWait ? ShareHeadBytes : headBytes), 0);
        io_uring_sqe_set_data64(sqe, i);
        ++queued;
    }
    if (!ring.complete(queued, [this](quint64 data, int result) {
            if (result >= 0)
                m_slots[data].head = result;
        })) {
        // As above; a read still in flight may yet land in the buffer, which is left to it.
        (void)ring.buffer.release();
        m_ring.reset();
        m_refused = true;
        closeNow();
    }
}

native::OpenedAhead *OpenAhead::take(const FileLocation &location, bool forWriting,
                                     QByteArrayView &head)
{
    head = {};
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        if (slot.taken || !slot.location || slot.opened.handle < 0 ||
            slot.opened.forWriting != forWriting || !sameLocation(*slot.location, location))
            continue;
        slot.taken = true;
        if (slot.head >= 0 && m_ring)
            head = QByteArrayView(m_ring->buffer.get() + i * ShareHeadBytes, slot.head);
        return &slot.opened;
    }
    return nullptr;
}

#else

struct OpenAhead::Ring
{
};

OpenAhead::OpenAhead() = default;

bool OpenAhead::ready()
{
    return false;
}

void OpenAhead::prepare(const std::vector<const FileLocation *> &, qint64, bool)
{
    closeNow();
}

native::OpenedAhead *OpenAhead::take(const FileLocation &, bool, QByteArrayView &head)
{
    head = {};
    return nullptr;
}

#endif

OpenAhead::~OpenAhead()
{
    closeNow();
}

void OpenAhead::closeLater(int handle)
{
    if (m_ring) {
        m_toClose.push_back(handle);
    } else {
        QString ignored;
        native::closeFile(handle, ignored);
    }
}

// What is left of the last run, closed at once: handles not taken, and closes put off.
void OpenAhead::closeNow()
{
    QString ignored; // only read: closing cannot lose anything
    for (Slot &slot : m_slots) {
        if (slot.opened.handle >= 0)
            native::closeFile(slot.opened.handle, ignored);
    }
    m_slots.clear();
    for (int handle : m_toClose)
        native::closeFile(handle, ignored);
    m_toClose.clear();
}

} // namespace keyblot::platform
