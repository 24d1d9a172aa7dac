// SPDX-License-Identifier: MIT
#include "native_listing.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace keyblot::platform::native {

// Windows and macOS: Qt knows their hidden flags (and macOS's UF_HIDDEN) best. Their names
// are always text (UTF-16 on Windows, UTF-8 on macOS), so Qt's strings lose nothing.

namespace {

bool readable(const QString &directory, QString &error)
{
    const QDir dir(directory);
    if (!dir.exists()) {
        error = QStringLiteral("No such directory");
        return false;
    }
    if (!dir.isReadable()) {
        error = QStringLiteral("Permission denied");
        return false;
    }
    return true;
}

} // namespace

bool listEntries(const NativePath &directory, EntryKind kind, QList<ListedName> &names,
                 QString &error)
{
    if (!readable(directory.text(), error))
        return false;
    const QDir::Filters filters =
        kind == EntryKind::File ? QDir::Files : QDir::Dirs | QDir::NoDotAndDotDot;
    QDirIterator it(directory.text(), filters);
    while (it.hasNext()) {
        it.next();
        // QDir::Files lets links to devices, FIFOs and sockets through; isFile() follows the link.
        if (kind == EntryKind::File && !it.fileInfo().isFile())
            continue;
        const NativePath name = NativePath::fromText(it.fileName());
        names.append(ListedName(name, name.display()));
    }
    return true;
}

} // namespace keyblot::platform::native

namespace keyblot::platform {

bool isDirectory(const NativePath &path)
{
    return QFileInfo(path.text()).isDir();
}

bool isFile(const NativePath &path)
{
    return QFileInfo(path.text()).isFile();
}

} // namespace keyblot::platform
