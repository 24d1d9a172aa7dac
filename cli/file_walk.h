#pragma once

#include <QString>
#include <QStringList>

namespace keyblot::cli {

struct FileList
{
    QStringList files;       // in the order they are handled
    QStringList usageErrors; // one line each: a directory given without recursion
    QStringList listErrors;  // one line each: a directory that could not be listed
};

// The files named by paths, in the order given; under a directory (with recursive), its files
// sorted by name, then each subdirectory in the same order. Links to directories met inside a
// directory are not followed; links to files are, and a dangling link is kept so that it is
// reported. FIFOs, sockets and devices under a directory are passed over. A file reached twice
// is handled once.
FileList collectFiles(const QStringList &paths, bool recursive);

} // namespace keyblot::cli
