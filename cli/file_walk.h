#pragma once

#include "platform/native_path.h"

#include <QList>
#include <QStringList>

namespace keyblot::cli {

struct FileList
{
    QList<platform::NativePath> files; // in the order they are handled
    QStringList usageErrors;           // one line each: a directory given without recursion
    QStringList
        listErrors; // one line each: a directory, or an entry of one, that could not be read
};

// The files named by paths, in the order given; under a directory (with recursive), its files
// sorted by name, then each subdirectory in the same order. Names are kept as the system holds
// them, whatever bytes they are made of. Links to directories met inside a directory are not
// followed; links to files are, and a link that leads nowhere is kept so that it is reported.
// FIFOs, sockets and devices under a directory are passed over; an entry whose kind the system
// cannot tell is a list error. A file reached twice is handled once.
FileList collectFiles(const QList<platform::NativePath> &paths, bool recursive);

} // namespace keyblot::cli
