// SPDX-License-Identifier: MIT
#pragma once

#include "file_location.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace keyblot::platform {

namespace native {
struct OpenedAhead;
}

// Opens, checks and first reads of a run of files, made for the whole run before its first file
// is handled, and their closes put off to the next run: where the system takes many such calls
// at once (io_uring on Linux), a run costs two calls to the kernel instead of four per file,
// which on a virtual machine costs more than reading a small file's text. Nothing is written or
// locked here: a file opened for writing is locked and written by its FileSlot, which closes it
// at once. Where the system has no such calls, or refuses them, it does nothing and each file
// is opened as before. One per thread.
class OpenAhead
{
public:
    OpenAhead();
    OpenAhead(const OpenAhead &) = delete;
    OpenAhead &operator=(const OpenAhead &) = delete;
    ~OpenAhead(); // closes what was not taken or is still to be closed

    // Opens each of locations for reading, or for reading and writing, as FileSlot would,
    // checks each like its open, and reads the first headBytes (at most HeadBytes; where opens
    // wait, ShareHeadBytes unless headBytes is 0) of each regular file. What the previous run
    // left is closed.
    void prepare(const std::vector<const FileLocation *> &locations, qint64 headBytes,
                 bool forWriting = false);
    // The open made for location (the same directory, name and rule for links, or the same
    // path) in the current run, for writing or not as asked, handed over once, with its first bytes
    // (head; empty when none were read): null when none was made or it failed, so that the caller
    // opens as usual and meets the system's reason itself.
    native::OpenedAhead *take(const FileLocation &location, bool forWriting, QByteArrayView &head);
    // Closes handle, taken from here, with the next run's calls.
    void closeLater(int handle);

    static constexpr qint64 HeadBytes = 4096;
    // Read instead of HeadBytes where opens wait (a share): there a TEXT that runs past 4 KiB
    // would cost a round trip of its own, one after the other, while more bytes in the same
    // read cost next to nothing.
    static constexpr qint64 ShareHeadBytes = 16 * 1024;

private:
    struct Ring;
    struct Slot;
    bool ready();
    void closeNow();
    std::unique_ptr<Ring> m_ring; // null: nothing is made ahead
    bool m_refused = false;       // the system would not make a ring
    std::vector<Slot> m_slots;
    std::vector<int> m_toClose;
    // The last directory asked whether its opens wait (a share), and the answer.
    std::shared_ptr<const WalkDirectory> m_askedDirectory;
    bool m_opensWait = false;
};

} // namespace keyblot::platform
