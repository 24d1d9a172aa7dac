// SPDX-License-Identifier: MIT
// A passthrough file system whose every open, read and write waits a fixed time first, as a
// network share's round trip does: where keyblot-cli's workers are meant to pay.
//
//   keyblot_slowfs SOURCE DELAY_US MOUNTPOINT [FUSE options, e.g. -f]
//
// Everything else (lookups, attributes, listings) is passed through at once. A share serves many
// requests at once (SMB credits run to hundreds), so this one does too: up to MaxInFlight
// calls, where libfuse's defaults would serve 10 (threads) and the kernel queue 12 (reads).

#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 12)
#include <fuse.h>
#include <fuse_lowlevel.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::string g_source;
long g_delayUs = 0;
constexpr unsigned MaxInFlight = 256;

void roundTrip()
{
    timespec t{g_delayUs / 1000000, (g_delayUs % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

std::string real(const char *path)
{
    return g_source + path;
}

void *init(fuse_conn_info *conn, fuse_config *config)
{
    conn->max_background = MaxInFlight;
    conn->congestion_threshold = MaxInFlight * 3 / 4;
    config->use_ino = 1;
    config->kernel_cache = 0; // every open reads through again, as a share's client does
    return nullptr;
}

int getattr(const char *path, struct stat *st, fuse_file_info *fi)
{
    const int r = fi ? fstat(int(fi->fh), st) : lstat(real(path).c_str(), st);
    return r == 0 ? 0 : -errno;
}

int readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *,
            fuse_readdir_flags)
{
    DIR *dir = opendir(real(path).c_str());
    if (!dir)
        return -errno;
    while (dirent *e = ::readdir(dir)) {
        struct stat st = {};
        st.st_ino = e->d_ino;
        st.st_mode = mode_t(DTTOIF(e->d_type));
        if (fill(buffer, e->d_name, &st, 0, fuse_fill_dir_flags(0)))
            break;
    }
    closedir(dir);
    return 0;
}

int open(const char *path, fuse_file_info *fi)
{
    roundTrip();
    const int fd = ::open(real(path).c_str(), fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int read(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *fi)
{
    roundTrip();
    const ssize_t n = pread(int(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int write(const char *, const char *buffer, size_t size, off_t offset, fuse_file_info *fi)
{
    roundTrip();
    const ssize_t n = pwrite(int(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int release(const char *, fuse_file_info *fi)
{
    close(int(fi->fh));
    return 0;
}

int fsync(const char *, int, fuse_file_info *fi)
{
    return ::fsync(int(fi->fh)) == 0 ? 0 : -errno;
}

int statfs(const char *, struct statvfs *st)
{
    return ::statvfs(g_source.c_str(), st) == 0 ? 0 : -errno;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: keyblot_slowfs SOURCE DELAY_US MOUNTPOINT [FUSE options]\n");
        return 2;
    }
    g_source = argv[1];
    g_delayUs = std::strtol(argv[2], nullptr, 10);
    fuse_operations ops = {};
    ops.init = init;
    ops.getattr = getattr;
    ops.readdir = readdir;
    ops.open = open;
    ops.read = read;
    ops.write = write;
    ops.release = release;
    ops.fsync = fsync;
    ops.statfs = statfs;
    // FUSE takes the program's name, the mount point and its own options.
    argv[2] = argv[0];
    fuse_args args = FUSE_ARGS_INIT(argc - 2, argv + 2);
    fuse_cmdline_opts opts = {};
    if (fuse_parse_cmdline(&args, &opts) != 0 || !opts.mountpoint) {
        std::fprintf(stderr, "keyblot_slowfs: no mount point\n");
        return 2;
    }
    // fuse_main() would hand libfuse 3.14 an unset thread count, which it ignores.
    int status = 1;
    if (fuse *fs = fuse_new(&args, &ops, sizeof ops, nullptr)) {
        if (fuse_mount(fs, opts.mountpoint) == 0) {
            if (fuse_set_signal_handlers(fuse_get_session(fs)) == 0) {
                fuse_loop_config *loop = fuse_loop_cfg_create();
                fuse_loop_cfg_set_max_threads(loop, MaxInFlight);
                fuse_loop_cfg_set_idle_threads(loop, MaxInFlight);
                status = fuse_loop_mt(fs, loop) == 0 ? 0 : 1;
                fuse_loop_cfg_destroy(loop);
                fuse_remove_signal_handlers(fuse_get_session(fs));
            }
            fuse_unmount(fs);
        }
        fuse_destroy(fs);
    }
    free(opts.mountpoint);
    fuse_opt_free_args(&args);
    return status;
}
