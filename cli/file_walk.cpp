#include "file_walk.h"

#include "platform/file_system.h"

#include <QDir>
#include <QSet>

namespace keyblot::cli {

using platform::NativePath;

namespace {

QString shown(const NativePath &path)
{
    return QDir::toNativeSeparators(path.display());
}

class Walk
{
public:
    explicit Walk(FileList &out) : m_out(out) {}

    // path as given, for the report; key, the same file's normalized path, to see it once.
    void addFile(const NativePath &path, const NativePath &key)
    {
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        m_out.files.append(path);
    }

    void addDirectory(const NativePath &directory, const NativePath &key)
    {
        if (m_seenDirectories.contains(key))
            return;
        m_seenDirectories.insert(key);
        QList<platform::DirectoryEntry> entries;
        QString error;
        if (!platform::readDirectory(directory, entries, error)) {
            m_out.listErrors.append(
                QStringLiteral("cannot list \"%1\": %2").arg(shown(directory), error));
            return;
        }
        QList<const platform::DirectoryEntry *> subdirectories;
        for (const platform::DirectoryEntry &entry : std::as_const(entries)) {
            const NativePath name = entry.name.native();
            const NativePath path = directory.join(name);
            switch (entry.type) {
            case platform::EntryType::File:
                addFile(path, key.join(name));
                break;
            case platform::EntryType::Directory:
                if (!entry.link)
                    subdirectories.append(&entry);
                break;
            case platform::EntryType::Other:
                break; // not a data file; opening it could block
            case platform::EntryType::Unknown:
                m_out.listErrors.append(
                    QStringLiteral("cannot read \"%1\": %2").arg(shown(path), entry.reason));
                break;
            }
        }
        for (const platform::DirectoryEntry *entry : std::as_const(subdirectories))
            addDirectory(directory.join(entry->name.native()), key.join(entry->name.native()));
    }

private:
    FileList &m_out;
    QSet<NativePath> m_seen;
    QSet<NativePath> m_seenDirectories;
};

} // namespace

FileList collectFiles(const QList<NativePath> &paths, bool recursive)
{
    FileList out;
    for (const NativePath &path : paths) {
        if (platform::isDirectory(path) && !recursive) {
            out.usageErrors.append(
                QStringLiteral("\"%1\" is a directory: add -r to handle the files under it.")
                    .arg(shown(path)));
        }
    }
    if (!out.usageErrors.isEmpty())
        return out;

    Walk walk(out);
    for (const NativePath &path : paths) {
        // Anything else, a missing name included, goes to the open, which says what is wrong.
        if (platform::isDirectory(path))
            walk.addDirectory(path, path.normalized());
        else
            walk.addFile(path, path.normalized());
    }
    return out;
}

} // namespace keyblot::cli
