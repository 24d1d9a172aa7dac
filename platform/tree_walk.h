// SPDX-License-Identifier: MIT
#pragma once

#include "file_location.h"
#include "native_path.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace keyblot::platform {

// What an entry met by a walk is. Links are looked through once, to say where they lead, and
// never followed by the walk itself.
enum class WalkKind {
    Directory,           // a directory the walk has opened; its entries come next
    File,                // a regular file
    FileLink,            // a symbolic link to a regular file, which may lie outside the tree
    DirectoryLink,       // a symbolic link to a directory: not followed, so the walk stays inside
    BrokenLink,          // a symbolic link that leads nowhere the system can reach; reason says why
    Special,             // a FIFO, socket or device, or a link to one: not a data file
    UnreadableEntry,     // the system could not tell what the entry is; reason says why
    UnreadableDirectory, // a directory that could not be opened or read to its end; reason says why
};

struct WalkEntry
{
    WalkKind kind = WalkKind::File;
    // The root as given, then the names below it, as the system holds them. Never handed back
    // to the system: it may be longer than the system takes.
    NativePath path;
    // The system's own reason, for the unreadable kinds and BrokenLink; error is its code
    // (errno, or GetLastError on Windows), for a caller that must tell reasons apart.
    QString reason;
    int error = 0;
    // Directory: the directory's identity, so that a tree reached twice can be passed over
    // (see TreeWalk::skipDirectory).
    FileIdentity identity;

    // Where to open the entry: its name in the directory the walk found it in. links decides
    // whether a FileLink (or a file swapped for a link since) is opened or refused.
    FileLocation location(FileLocation::Links links) const
    {
        if (!m_directory)
            return FileLocation(m_directory, m_name, links);
        return FileLocation(m_directory, m_name, path, links); // path is m_name joined already
    }

private:
    friend class TreeWalk;
    std::shared_ptr<const WalkDirectory> m_directory; // where it was found
    NativePath m_name;
};

// A walk through the tree under one directory that cannot be led outside it: each directory is
// opened through its parent's open descriptor and never through a link, so renaming or swapping
// a directory for a link while the walk runs changes nothing about where it goes (the root is
// opened as named, following a link there: the user named it). Each directory's files (every
// entry but its subdirectories, hidden ones included) come sorted as sortNames sorts, then
// each subdirectory in the same order, depth first.
//
// Entries are handed out one at a time as the walk goes: memory holds the names of the
// directory being handed out and the subdirectories still to visit above it, never the tree.
// Entry kinds come from the directory read itself; only links, and file systems that give no
// kind, cost a stat. Paths are never handed to the system, so depth is bounded only by the
// descriptors the process may hold (one per directory level).
//
// Linux and macOS: descriptor-relative (openat). Windows: by path, links and junctions
// refused, without the guarantee against a swap during the walk.
class TreeWalk
{
public:
    explicit TreeWalk(NativePath root);
    ~TreeWalk();
    TreeWalk(const TreeWalk &) = delete;
    TreeWalk &operator=(const TreeWalk &) = delete;

    // The next entry, false once the walk is over. Reading a directory happens in here: for
    // one of 100,000 files, that is the one long call (see setListingProgress).
    bool next(WalkEntry &entry);
    // Right after next gave a Directory: its entries are not read, its subtree not visited.
    void skipDirectory();

    // Entries read from directories so far: for "listing: 41,200 entries".
    qint64 entriesRead() const { return m_entriesRead; }
    // Called from inside next every 1024 entries read, with entriesRead(); cheap to call, so
    // the caller decides how often to draw.
    void setListingProgress(std::function<void(qint64 entriesRead)> progress);

private:
    struct Frame;
    bool enter(WalkEntry &entry, Frame *parent, const NativePath &name);
    bool list(Frame &frame, WalkEntry &entry);

    NativePath m_root;
    bool m_started = false;
    std::vector<std::unique_ptr<Frame>> m_stack;
    qint64 m_entriesRead = 0;
    std::function<void(qint64)> m_progress;
};

// The identity of the directory at path (links followed), as a walk of it would learn it; not
// known (isKnown false) when it cannot be opened.
FileIdentity directoryIdentity(const NativePath &path);

} // namespace keyblot::platform
