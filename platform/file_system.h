#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace keyblot::platform {

// The system drive's root in native spelling: "C:\" on Windows, "/" elsewhere.
QString systemRoot();
// The native path separator: '\' on Windows, '/' elsewhere.
QChar separator();

struct Drive
{
    QString root;  // native spelling, ends with the separator
    QString label; // what the drive list shows
};

// Windows: the drive letters. Elsewhere: the mounted real file systems, "/" first.
QList<Drive> listDrives();
// The drive (from listDrives) whose root is the longest prefix of path.
QString driveOf(const QString &path, const QList<Drive> &drives);

struct Listing
{
    bool ok = false;
    QString error;
    QStringList names; // sorted by name
};

// Regular files only (links to them included): no name filter, no hidden files,
// no directories, FIFOs, sockets or devices.
Listing listFiles(const QString &directory);
Listing listSubdirectories(const QString &directory);

// Sorts names as the lists show them: case-insensitive, ties broken by code point.
void sortNames(QStringList &names);

// Joins a directory and a name with exactly one separator.
QString joinPath(const QString &directory, const QString &name);
// Cleans a path and spells it natively, without a trailing separator except at a root.
QString nativeDirectory(const QString &path);
bool isRoot(const QString &path);

// File bytes as the user sees them: one byte per character in the system's 8-bit code page.
QString bytesToText(const QByteArray &bytes);

} // namespace keyblot::platform
