#include "worker/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

bool is_read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool older_than(const struct stat& a, const struct stat& b) {
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

int rename_no_replace_at(int from_at, const char* from, int to_at, const char* to) {
    if (renameat2(from_at, from, to_at, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    // a file system without the flag: a hard link refuses an existing name too
    if (linkat(from_at, from, to_at, to, 0) == 0) {
        if (unlinkat(from_at, from, 0) == 0) return 0;
        int err = errno;
        unlinkat(to_at, to, 0);
        errno = err;
        return -1;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return -1;
    // a directory, or no hard links on this file system: look first, then rename
    struct stat st;
    if (fstatat(to_at, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(from_at, from, to_at, to);
}

// The error that keeps a file of this type from being read as a regular one.
static int not_regular(const struct stat& st) {
    return S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
}

int open_regular(int at, const char* name, bool follow, struct stat* st, const struct stat* seen) {
    // a special file is refused by its type, without being opened; one seen regular a
    // moment ago is opened without a second look
    bool regular = seen && S_ISREG(seen->st_mode);
    if (!regular && fstatat(at, name, st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 && not_regular(*st)) {
        errno = not_regular(*st);
        return -1;
    }
    // one swapped in since it was looked at is opened without waiting, and refused as well
    int fd = openat(at, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    // O_NONBLOCK stays: it changes nothing for a regular file
    int err = fstat(fd, st) != 0 ? errno : not_regular(*st);
    if (!err) return fd;
    close(fd);
    errno = err;
    return -1;
}

int open_followed(int at, const char* name, struct stat* st) {
    int fd = openat(at, name, O_PATH | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, st) == 0) return fd;
    int err = errno;
    close(fd);
    errno = err;
    return -1;
}

std::string descriptor_name(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int link_open_file(int fd, int dir, const char* name) {
    if (linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    return linkat(AT_FDCWD, descriptor_name(fd).c_str(), dir, name, AT_SYMLINK_FOLLOW);
}

#if defined(__linux__) && !defined(SYS_fchmodat2)
#define SYS_fchmodat2 452   // the same on every architecture, since Linux 6.6
#endif

bool fchmodat2_refused = false;

int change_mode_at(int at, const char* name, mode_t mode, int flags) {
#if defined(__linux__)
    // the kernel said it has no fchmodat2: set and read by the threads of ATTR, any one of
    // which may be the first to hear it
    static std::atomic<bool> missing{ false };
    if (flags == AT_SYMLINK_NOFOLLOW && !missing.load(std::memory_order_relaxed)) {
        long done = fchmodat2_refused ? (errno = ENOSYS, -1) : syscall(SYS_fchmodat2, at, name, mode, flags);
        if (done == 0 || errno != ENOSYS) return done == 0 ? 0 : -1;
        missing.store(true, std::memory_order_relaxed);
    }
#endif
    return fchmodat(at, name, mode, flags);
}

int rename_no_replace(const char* from, const char* to) { return rename_no_replace_at(AT_FDCWD, from, AT_FDCWD, to); }
