// SPDX-License-Identifier: MIT
#include "native_files.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyblot::test {

// Writes, reads and removes files through the POSIX calls, taking each path as raw bytes with no
// text conversion, so a test can make names that are not text. A write creates or truncates with
// mode 0644 and gives false when open, a short write or close fails. A read goes in 64 KiB chunks
// until end of file or an error, and is empty when open fails. NativeTreeRemover's destructor
// removes the tree at its path, depth first.
bool writeNativeFile(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false; // macOS refuses names that are not UTF-8
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

bool makeNativeDirectory(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0755) == 0;
}

QByteArray readNativeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return {};
    QByteArray bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

namespace {

void removeTree(const QByteArray &path)
{
    struct stat st;
    // lstat rather than stat: a symbolic link to a directory is unlinked as a link, so removal
    // never descends into or deletes what it leads to.
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    if (DIR *dir = ::opendir(path.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                removeTree(path + '/' + entry->d_name);
        }
        ::closedir(dir);
    }
    ::rmdir(path.constData());
}

} // namespace

NativeTreeRemover::~NativeTreeRemover()
{
    removeTree(m_path);
}

} // namespace keyblot::test
