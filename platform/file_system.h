// SPDX-License-Identifier: MIT
#pragma once

#include "native_path.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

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

// A name as the system holds it, and as the user is shown it.
class ListedName
{
public:
    ListedName() = default;
    ListedName(NativePath native, QString display)
        : m_native(std::move(native)), m_display(std::move(display))
    {}
    // A name shown exactly as it is and whose bytes are its text's own (an ASCII name, the
    // usual kind): the bytes are made from the text when asked for, not kept beside it, which
    // lists a directory of 100,000 files that much faster.
    static ListedName plain(QString text);

    const QString &display() const { return m_display; }
    NativePath native() const
    {
        return m_native.isEmpty() ? NativePath::fromText(m_display) : m_native;
    }

private:
    NativePath m_native; // empty for a plain name
    QString m_display;
};

struct Listing
{
    bool ok = false;
    QString error;
    QList<ListedName> names; // sorted by name
};

// Regular files only (links to them included): no name filter, no hidden files,
// no directories, FIFOs, sockets or devices. Whatever bytes the names hold.
Listing listFiles(const NativePath &directory);
Listing listSubdirectories(const NativePath &directory);

// Sorts names as the lists show them: case-insensitive, ties broken by code point (and, for
// names shown alike, by their bytes).
void sortNames(QList<ListedName> &names);

// Whether path leads to a directory, links followed.
bool isDirectory(const NativePath &path);
// Whether path leads to a regular file, links followed.
bool isFile(const NativePath &path);

// Joins a directory and a name with exactly one separator.
QString joinPath(const QString &directory, const QString &name);
// Cleans a path and spells it natively, without a trailing separator except at a root.
QString nativeDirectory(const QString &path);

// File bytes as the user sees them: one byte per character in the system's 8-bit code page.
QString bytesToText(const QByteArray &bytes);

// Writes bytes as the whole of the file at path, in its place only once they are on the disk (a
// file beside it, put on the disk, then renamed over it): a reader finds the old file or the
// new one, never part of it. False with the reason in error.
bool replaceFile(const NativePath &path, const QByteArray &bytes, QString &error);

} // namespace keyblot::platform

// Lists of 100,000 names grow by moving their memory, not name by name.
Q_DECLARE_TYPEINFO(keyblot::platform::ListedName, Q_RELOCATABLE_TYPE);
