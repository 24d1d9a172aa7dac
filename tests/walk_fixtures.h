// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

// What the walk and run-control suites make beyond files and directories: links, FIFOs, trees
// deeper than a path may be, a terminal. Those suites are built on Linux.
namespace keyblot::test {

bool makeSymbolicLink(const QByteArray &target, const QByteArray &path);
bool makeHardLink(const QByteArray &existing, const QByteArray &path);
bool makeFifo(const QByteArray &path);
bool setMode(const QByteArray &path, int mode);
// Below root, directories named name, one inside the other, until their path is longer than
// length; in the deepest, a file named file holding bytes. Made one level at a time, relative
// to the level above, since the system takes no path that long. Returns the file's path.
QByteArray makeDeepFile(const QByteArray &root, const QByteArray &name, int length,
                        const QByteArray &file, const QByteArray &bytes);
// Removes the tree at path, however deep and whatever its names and modes.
void removeTree(const QByteArray &path);
// The longest path the system takes.
int pathLimit();
// The pages of path's data held in memory, or -1 where the system does not say.
qint64 cachedPages(const QByteArray &path);

// While it lives, standard error is a pseudo-terminal of the given width, or with 0 columns
// not a terminal at all (the null device).
class TerminalOnStandardError
{
public:
    explicit TerminalOnStandardError(int columns);
    TerminalOnStandardError(const TerminalOnStandardError &) = delete;
    TerminalOnStandardError &operator=(const TerminalOnStandardError &) = delete;
    ~TerminalOnStandardError();
    bool isReady() const { return m_savedError >= 0; }

private:
    int m_terminal = -1;
    int m_savedError = -1;
};

} // namespace keyblot::test
