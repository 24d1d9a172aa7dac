// SPDX-License-Identifier: MIT
#include "native_listing.h"
#include "native_names_posix.h"

#include <QtGlobal>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace keyblot::platform::native {

namespace {

// Reads the entries one by one, names as the system holds them; false with the reason when
// the directory cannot be opened or read to its end.
template <typename Visit>
bool forEachEntry(const NativePath &directory, QString &error, Visit visit)
{
    if (directory.native().contains('\0')) {
        error = qt_error_string(ENOENT);
        return false;
    }
    DIR *dir = ::opendir(directory.native().constData());
    if (!dir) {
        error = qt_error_string(errno);
        return false;
    }
    const int fd = ::dirfd(dir);
    for (;;) {
        errno = 0; // readdir tells its end from a failure only through errno
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        visit(fd, *entry);
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        error = qt_error_string(readError);
        return false;
    }
    return true;
}

} // namespace

// readdir's entry types spare a stat call per entry: a directory of 100,000 files lists in a
// fraction of the time QDirIterator takes. Only links and file systems that give no type
// cost a stat.
bool listEntries(const NativePath &directory, EntryKind kind, QList<ListedName> &names,
                 QString &error)
{
    const unsigned char wanted = kind == EntryKind::File ? DT_REG : DT_DIR;
    return forEachEntry(directory, error, [&](int fd, const dirent &entry) {
        if (entry.d_name[0] == '.') // hidden, "." and ".."
            return;
        unsigned char type = entry.d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, entry.d_name, &st, 0) != 0)
                return; // a dangling link
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == wanted)
            names.append(listedName(entry.d_name));
    });
}

} // namespace keyblot::platform::native

namespace keyblot::platform {

bool isDirectory(const NativePath &path)
{
    struct stat st;
    return !path.native().contains('\0') && ::stat(path.native().constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool isFile(const NativePath &path)
{
    struct stat st;
    return !path.native().contains('\0') && ::stat(path.native().constData(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

} // namespace keyblot::platform
