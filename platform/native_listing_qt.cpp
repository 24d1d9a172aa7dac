#include "native_listing.h"

#include <QDir>
#include <QDirIterator>

namespace keyblot::platform::native {

// Windows and macOS: Qt knows their hidden flags (and macOS's UF_HIDDEN) best.
bool listEntries(const QString &directory, EntryKind kind, QStringList &names, QString &)
{
    const QDir::Filters filters = kind == EntryKind::File ? QDir::Files : QDir::Dirs | QDir::NoDotAndDotDot;
    QDirIterator it(directory, filters);
    while (it.hasNext()) {
        it.next();
        // QDir::Files lets links to devices, FIFOs and sockets through; isFile() follows the link.
        if (kind == EntryKind::File && !it.fileInfo().isFile())
            continue;
        names.append(it.fileName());
    }
    return true;
}

} // namespace keyblot::platform::native
