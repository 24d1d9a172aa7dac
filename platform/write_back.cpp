// SPDX-License-Identifier: MIT
#include "write_back.h"

#include "native_file.h"
#include "native_tree.h"

#include <algorithm>

namespace keyblot::platform {

// Counts the files flushed through it and, where native::keepsFileSystems() says so, keeps one
// handle per file system, told apart by device number, for finish to sync. add is the path
// FileSlot feeds: the first file on a device has its handle copied by keepFileSystem, and later
// files there only raise that entry's count. addDirectory adds a file system by opening a
// directory. finish syncs each kept handle, releases it and clears all counts, so the object
// starts over. One mutex guards the list and the count, so slots in several threads can share it,
// and the destructor releases whatever finish left.
WriteBack::~WriteBack()
{
    for (const FileSystem &fs : m_fileSystems)
        native::releaseFileSystem(fs.handle);
}

bool WriteBack::add(int handle, FileIdentity identity, const NativePath &path, QString &error,
                    bool &keptCopy)
{
    keptCopy = false;
    // Without kept file systems only the count matters, and finish has nothing to sync.
    if (!native::keepsFileSystems()) {
        const std::lock_guard lock(m_lock);
        ++m_files;
        return true;
    }
    const std::lock_guard lock(m_lock);
    ++m_files;
    const auto here =
        std::find_if(m_fileSystems.begin(), m_fileSystems.end(),
                     [&](const FileSystem &fs) { return fs.device == identity.device; });
    if (here != m_fileSystems.end()) {
        ++here->files;
        return true;
    }
    // First file seen on this device: its handle is copied, and on failure the count taken above
    // is undone so fileCount holds only recorded files.
    const int kept = native::keepFileSystem(handle, error);
    if (kept < 0) {
        --m_files;
        return false;
    }
    m_fileSystems.push_back({identity.device, kept, path, 1});
    keptCopy = true;
    return true;
}

bool WriteBack::addDirectory(const NativePath &directory, QString &error)
{
    if (!native::keepsFileSystems())
        return true;
    int handle = -1;
    FileIdentity identity;
    int code = 0;
    if (!native::openDirectory(directory, handle, identity, code)) {
        error = native::errorText(code);
        return false;
    }
    const std::lock_guard lock(m_lock);
    const bool kept =
        std::any_of(m_fileSystems.begin(), m_fileSystems.end(),
                    [&](const FileSystem &fs) { return fs.device == identity.device; });
    // A directory on a file system already kept adds nothing and its handle is closed; a new one
    // is kept with 0 files, so a failure there reports the directory and 0.
    if (kept)
        native::closeDirectory(handle);
    else
        m_fileSystems.push_back({identity.device, handle, directory, 0});
    return true;
}

bool WriteBack::finishInDirectory(const NativePath &directory, QString &error)
{
    // Nothing written: the directory is not even opened, so an empty batch cannot fail on it.
    if (fileCount() == 0)
        return true;
    if (!addDirectory(directory, error))
        return false;
    const QList<WriteBackFailure> unconfirmed = finish();
    if (unconfirmed.isEmpty())
        return true;
    error = unconfirmed.first().reason;
    return false;
}

QList<WriteBackFailure> WriteBack::finish()
{
    const std::lock_guard lock(m_lock);
    QList<WriteBackFailure> failures;
    for (const FileSystem &fs : m_fileSystems) {
        QString reason;
        if (!native::syncKeptFileSystem(fs.handle, reason))
            failures.append({fs.firstFile, fs.files, reason});
        // Released whether or not the sync succeeded.
        native::releaseFileSystem(fs.handle);
    }
    m_fileSystems.clear();
    m_files = 0;
    return failures;
}

qsizetype WriteBack::fileCount() const
{
    const std::lock_guard lock(m_lock);
    return m_files;
}

qsizetype WriteBack::fileSystemCount() const
{
    const std::lock_guard lock(m_lock);
    return qsizetype(m_fileSystems.size());
}

} // namespace keyblot::platform
