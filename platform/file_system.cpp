// SPDX-License-Identifier: MIT
#include "file_system.h"

#include "name_order.h"
#include "native_listing.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <utility>
#include <vector>

namespace keyblot::platform {

// A fixed spelling per platform; on Windows the drive is always C and is not looked up.
QString systemRoot()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    return QStringLiteral("/");
#endif
}

QChar separator()
{
    return QDir::separator();
}

QList<Drive> listDrives()
{
    QList<Drive> drives;
#ifdef Q_OS_WIN
    for (const QFileInfo &info : QDir::drives()) {
        const QString root = QDir::toNativeSeparators(info.absoluteFilePath());
        // The label is the root's first two characters in lower case, so root "C:\" shows as "c:".
        drives.append({root, root.left(2).toLower()});
    }
#else
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        // Kernel and memory file systems are not places where data files live.
        static const QList<QByteArray> pseudo = {
            "proc",     "sysfs",      "devtmpfs", "devpts",   "tmpfs",       "cgroup",
            "cgroup2",  "pstore",     "bpf",      "tracefs",  "debugfs",     "securityfs",
            "mqueue",   "hugetlbfs",  "fusectl",  "configfs", "binfmt_misc", "autofs",
            "efivarfs", "rpc_pipefs", "nsfs"};
        const QString mount = volume.rootPath();
        // Mounts under /proc, /sys, /dev and /run are skipped whatever their type.
        if (pseudo.contains(volume.fileSystemType()) || mount.startsWith(QLatin1String("/proc")) ||
            mount.startsWith(QLatin1String("/sys")) || mount.startsWith(QLatin1String("/dev")) ||
            mount.startsWith(QLatin1String("/run")))
            continue;
        const QString root = nativeDirectory(volume.rootPath());
        // A root mounted more than once is listed once, at its first occurrence.
        if (std::any_of(drives.cbegin(), drives.cend(),
                        [&](const Drive &d) { return d.root == root; }))
            continue;
        drives.append({root, root});
    }
    // "/" sorts before every other root, and the rest sort by string order, so "/home", "/",
    // "/boot" become "/", "/boot", "/home".
    std::sort(drives.begin(), drives.end(), [](const Drive &a, const Drive &b) {
        if (a.root == QLatin1String("/") || b.root == QLatin1String("/"))
            return a.root == QLatin1String("/") && b.root != QLatin1String("/");
        return a.root < b.root;
    });
    // Outside Windows the list therefore always starts with "/", even when no mounted volume
    // yields it.
    if (drives.isEmpty() || drives.first().root != QLatin1String("/"))
        drives.prepend({QStringLiteral("/"), QStringLiteral("/")});
#endif
    return drives;
}

QString driveOf(const QString &path, const QList<Drive> &drives)
{
    const QString native = nativeDirectory(path);
    QString best;
    for (const Drive &d : drives) {
        // A root matches when it equals the path or is followed by a separator,
        // case-insensitively, and the longest match wins: "/home/a" with roots "/" and "/home"
        // gives "/home", "/homework" is not under "/home", and a path under no root gives an empty
        // string.
        const bool under =
            native.compare(d.root, Qt::CaseInsensitive) == 0 ||
            native.startsWith(d.root.endsWith(separator()) ? d.root : d.root + separator(),
                              Qt::CaseInsensitive);
        if (under && d.root.size() > best.size())
            best = d.root;
    }
    return best;
}

namespace {

Listing list(const NativePath &directory, native::EntryKind kind)
{
    Listing result;
    // On failure the names are cleared, so a partial list is never returned; ok stays false and
    // error holds the reason.
    if (!native::listEntries(directory, kind, result.names, result.error)) {
        result.names.clear();
        return result;
    }
    sortNames(result.names);
    result.ok = true;
    return result;
}

} // namespace

ListedName ListedName::plain(QString text)
{
    // Asserts that the text displays as itself, because native() rebuilds a plain name's bytes
    // from its display text.
    Q_ASSERT(displayText(text) == text);
    ListedName name;
    name.m_display = std::move(text);
    return name;
}

void sortNames(QList<ListedName> &names)
{
    sortByName(names, [](const ListedName &name) -> const ListedName & { return name; });
}

Listing listFiles(const NativePath &directory)
{
    return list(directory, native::EntryKind::File);
}

Listing listSubdirectories(const NativePath &directory)
{
    return list(directory, native::EntryKind::Directory);
}

QString joinPath(const QString &directory, const QString &name)
{
    // A trailing separator of either kind is not doubled: "C:/" and "x" give "C:/x", while "/a"
    // and "b" get one separator between them.
    if (directory.endsWith(separator()) || directory.endsWith(QLatin1Char('/')))
        return directory + name;
    return directory + separator() + name;
}

QString nativeDirectory(const QString &path)
{
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // A bare drive such as "C:" gets a slash so that it is spelled as that drive's root, "C:\" on
    // Windows.
    if (clean.size() == 2 && clean.at(1) == QLatin1Char(':'))
        clean += QLatin1Char('/');
    return QDir::toNativeSeparators(clean);
}

QString bytesToText(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // Windows decodes with the local 8-bit code page; elsewhere Latin-1 maps each byte to exactly
    // one character.
    return QString::fromLocal8Bit(bytes);
#else
    return QString::fromLatin1(bytes);
#endif
}

bool replaceFile(const NativePath &path, const QByteArray &bytes, QString &error)
{
    // QSaveFile writes to a temporary file and commit() renames it over the target; an open
    // failure, a short write or a failed commit all return its error, and the old file stays.
    QSaveFile file(path.text());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace keyblot::platform
