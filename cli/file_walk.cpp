#include "file_walk.h"

#include "platform/file_system.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace keyblot::cli {

namespace {

class Walk
{
public:
    explicit Walk(FileList &out) : m_out(out) {}

    void addFile(const QString &path)
    {
        const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        m_out.files.append(path);
    }

    void addDirectory(const QString &directory)
    {
        const QString key = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
        if (m_seenDirectories.contains(key))
            return;
        m_seenDirectories.insert(key);
        if (!QFileInfo(directory).isReadable()) {
            m_out.listErrors.append(QStringLiteral("cannot list \"%1\": Permission denied")
                                        .arg(QDir::toNativeSeparators(directory)));
            return;
        }
        QStringList files;
        QStringList subdirectories;
        QDirIterator it(directory,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isSymbolicLink()) {
                if (!info.exists() || info.isFile())
                    files.append(info.fileName()); // a dangling link fails at its open, visibly
            } else if (info.isDir()) {
                subdirectories.append(info.fileName());
            } else if (info.isFile()) {
                files.append(info.fileName());
            }
        }
        platform::sortNames(files);
        platform::sortNames(subdirectories);
        for (const QString &name : std::as_const(files))
            addFile(platform::joinPath(directory, name));
        for (const QString &name : std::as_const(subdirectories))
            addDirectory(platform::joinPath(directory, name));
    }

private:
    FileList &m_out;
    QSet<QString> m_seen;
    QSet<QString> m_seenDirectories;
};

} // namespace

FileList collectFiles(const QStringList &paths, bool recursive)
{
    FileList out;
    for (const QString &path : paths) {
        if (QFileInfo(path).isDir() && !recursive) {
            out.usageErrors.append(
                QStringLiteral("\"%1\" is a directory: add -r to handle the files under it.")
                    .arg(QDir::toNativeSeparators(path)));
        }
    }
    if (!out.usageErrors.isEmpty())
        return out;

    Walk walk(out);
    for (const QString &path : paths) {
        // Anything else, a missing name included, goes to the open, which says what is wrong.
        if (QFileInfo(path).isDir())
            walk.addDirectory(path);
        else
            walk.addFile(path);
    }
    return out;
}

} // namespace keyblot::cli
