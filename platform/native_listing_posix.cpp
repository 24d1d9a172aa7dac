#include "native_listing.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace keyblot::platform::native {

// readdir's entry types spare a stat call per entry: a directory of 100,000 files lists in a
// fraction of the time QDirIterator takes. Only links and file systems that give no type
// cost a stat.
bool listEntries(const QString &directory, EntryKind kind, QStringList &names, QString &error)
{
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir) {
        error = qt_error_string(errno);
        return false;
    }
    const int fd = ::dirfd(dir);
    const unsigned char wanted = kind == EntryKind::File ? DT_REG : DT_DIR;
    for (;;) {
        errno = 0; // readdir tells its end from a failure only through errno
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        if (entry->d_name[0] == '.') // hidden, "." and ".."
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, entry->d_name, &st, 0) != 0)
                continue; // a dangling link
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == wanted)
            names.append(QFile::decodeName(entry->d_name));
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        error = qt_error_string(readError);
        return false;
    }
    return true;
}

} // namespace keyblot::platform::native
