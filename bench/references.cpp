// SPDX-License-Identifier: MIT
#include "references.h"

#include "bench/workloads.h"
#include "masking/header_scan.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyblot::bench {

// Times one plain masking pass over the named files in dir: each file's header window is read, the
// keyword's value is located and overwritten in place with 'X' bytes, and the span stops only
// after a sync.
Span runReference(const QString &dir, const std::vector<std::string> &names, bool checkType)
{
    const std::string base = QFile::encodeName(dir).toStdString() + '/';
    char path[4096];
    // The directory prefix is copied once; each name then overwrites the tail after it.
    std::memcpy(path, base.data(), base.size());
    char window[masking::HeaderSize];
    char xs[masking::HeaderSize];
    std::memset(xs, 'X', sizeof xs);
    const Span t0 = stamp();
    bool wrote = false;
    for (const std::string &name : names) {
        // The copy includes the name's terminating null, so path stays a C string.
        std::memcpy(path + base.size(), name.c_str(), name.size() + 1);
        const int fd = ::open(path, O_RDWR);
        if (fd < 0)
            die(QStringLiteral("reference: cannot open %1").arg(QString::fromLocal8Bit(path)));
        struct stat st;
        if (checkType && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
            die(QStringLiteral("reference: not a regular file"));
        const ssize_t n = ::pread(fd, window, sizeof window, 0);
        if (n < 0)
            die(QStringLiteral("reference: cannot read"));
        // A short file is padded with spaces; with a 2000-byte window, a 300-byte file gets 1700.
        if (n < ssize_t(sizeof window))
            std::memset(window + n, ' ', sizeof window - size_t(n));
        int len = 0;
        const int at = plainLocate(window, int(sizeof window), KeywordBytes.constData(),
                                   size_t(KeywordBytes.size()), len);
        // Only a found value of nonzero length is masked, and a short write ends the run.
        if (at >= 0 && len > 0) {
            if (::pwrite(fd, xs, size_t(len), at) != len)
                die(QStringLiteral("reference: cannot write"));
            wrote = true;
        }
        ::close(fd);
    }
    // One syncfs per run, only if something was written, so flushing counts in the time.
    if (wrote) {
        const int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::syncfs(fd) != 0)
            die(QStringLiteral("reference: cannot sync %1").arg(dir));
        ::close(fd);
    }
    return since(t0);
}

// Replaces names with dir's regular entries not starting with a dot, and returns how many there
// are.
size_t plainListing(const QString &dir, std::vector<std::string> &names)
{
    names.clear();
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        die(QStringLiteral("cannot read %1").arg(dir));
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] != '.' && e->d_type == DT_REG)
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    // Sorting makes the order independent of readdir's order.
    std::sort(names.begin(), names.end());
    return names.size();
}

} // namespace keyblot::bench
