// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Files and directories named by bytes that need not be text (a Latin-1 name on Linux): what
// QFile cannot make, since it takes names as text. One file per system, chosen in CMake.
namespace keyblot::test {

// path: as the system takes it. Each is false (empty) where names must be text.
bool writeNativeFile(const QByteArray &path, const QByteArray &bytes);
bool makeNativeDirectory(const QByteArray &path);
QByteArray readNativeFile(const QByteArray &path);

// Removes the tree at path, whatever names it holds, when it goes out of scope: QTemporaryDir
// cannot remove a name that is not text. Declare it after the QTemporaryDir.
class NativeTreeRemover
{
public:
    explicit NativeTreeRemover(const QByteArray &path) : m_path(path) {}
    NativeTreeRemover(const NativeTreeRemover &) = delete;
    NativeTreeRemover &operator=(const NativeTreeRemover &) = delete;
    ~NativeTreeRemover();

private:
    QByteArray m_path;
};

} // namespace keyblot::test
