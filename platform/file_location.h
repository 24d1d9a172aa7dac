// SPDX-License-Identifier: MIT
#pragma once

#include "native_path.h"

#include <QHashFunctions>
#include <QList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace keyblot::platform {

// Which file a name stands for: the device and the file's number on it (POSIX st_dev and
// st_ino; on Windows the volume's serial number and the file index). Two names with the same
// identity are one file: a hard link, a link followed, or a tree named twice.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    bool isKnown() const { return device != 0 || inode != 0; }
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
    friend size_t qHash(const FileIdentity &id, size_t seed = 0)
    {
        return qHashMulti(seed, id.device, id.inode);
    }
};

// Why an open was refused, where it was not a plain failure of the system (whose reason is in
// the error text either way): for a caller that must tell a link from a missing file.
enum class OpenRefusal {
    None,
    Link,           // a symbolic link, opened with Links::Refuse
    NotRegularFile, // a directory, FIFO, socket or device
    Replaced,       // another file than the one expected, or than the one that refused writing
    NotAdmitted,    // refused by FileLocation::admit
};

// What an open learns of the file with the check it makes anyway (fstat): no extra call.
struct OpenedFile
{
    FileIdentity identity;
    qint64 linkCount = 0; // names the file has; more than 1 is a hard link
    qint64 size = 0;
};

// A directory held open while a walk goes on, so that each name met in it is found in that
// very directory, whatever is renamed or swapped above it meanwhile: a path would be looked up
// again from the top at each open, through whatever stands there by then. Shared by the walk
// and the entries met in it; the last one to let go closes it. Each costs a descriptor, so hold
// entries only while they are in flight.
class WalkDirectory
{
public:
    // Takes over handle (-1 where directories are reached by path, as on Windows). below: the
    // names of the directories from the walk's root down to this one, the root's left out.
    WalkDirectory(int handle, NativePath path, FileIdentity identity, QList<NativePath> below = {})
        : m_handle(handle), m_path(std::move(path)), m_identity(identity), m_below(std::move(below))
    {}
    WalkDirectory(const WalkDirectory &) = delete;
    WalkDirectory &operator=(const WalkDirectory &) = delete;
    ~WalkDirectory();

    int handle() const { return m_handle; }
    // As the walk reached it: the root as given, then the names below it.
    const NativePath &path() const { return m_path; }
    const FileIdentity &identity() const { return m_identity; }
    const QList<NativePath> &namesBelowRoot() const { return m_below; }

private:
    int m_handle;
    NativePath m_path;
    FileIdentity m_identity;
    QList<NativePath> m_below;
};

// What FileSlot opens: a path as the user gave it (links followed: the user named it), or one
// name within a directory a walk holds open, where a link is followed only when asked. A
// NativePath converts to it, so code that opens paths needs no change to open walked files.
class FileLocation
{
public:
    enum class Links {
        Follow, // a link is opened as the file it leads to
        Refuse, // a link is refused with OpenRefusal::Link, and nothing is read through it
    };

    FileLocation(NativePath path) : m_path(std::move(path)) {}
    // name: one name, no separator, within directory; its path for reports is directory's
    // path joined with name.
    FileLocation(std::shared_ptr<const WalkDirectory> directory, NativePath name, Links links);
    // The same, with that path joined already (a walk has it).
    FileLocation(std::shared_ptr<const WalkDirectory> directory, NativePath name, NativePath path,
                 Links links)
        : m_path(std::move(path)), m_directory(std::move(directory)), m_name(std::move(name)),
          m_links(links)
    {}

    // For reports: the path as given, or as the walk reached the file.
    const NativePath &path() const { return m_path; }
    // Null when the file is opened by its path.
    const std::shared_ptr<const WalkDirectory> &directory() const { return m_directory; }
    const NativePath &name() const { return m_name; }
    // The last name of path: for a file met in a walk, its name there, shared rather than cut
    // out of the path again.
    NativePath fileName() const { return m_directory ? m_name : m_path.fileName(); }
    // For a file met in a walk, the names of the directories between the walk's root and the
    // file; none for a file named by its path.
    QList<NativePath> directoriesBelowRoot() const
    {
        return m_directory ? m_directory->namesBelowRoot() : QList<NativePath>();
    }
    Links links() const { return m_links; }

    // When set, an open that finds another file under the name is refused with
    // OpenRefusal::Replaced: for a caller that has already met the file (in an earlier open)
    // and must not handle something put in its place.
    std::optional<FileIdentity> expected;
    // When set, called by the open with what it learnt of the file before anything is read or
    // written: a reason refuses the file (OpenRefusal::NotAdmitted, with that reason), empty
    // admits it. The caller's rules (no file with several names, no file twice) so apply inside
    // a pass that opens, reads and writes in one go. Called from the opening thread.
    std::function<QString(const OpenedFile &)> admit;

private:
    NativePath m_path;
    std::shared_ptr<const WalkDirectory> m_directory;
    NativePath m_name;
    Links m_links = Links::Follow;
};

} // namespace keyblot::platform
