#include "worker/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <unistd.h>
#include <vector>

#include "worker/cleanup.h"
#include "worker/match.h"
#include "worker/progress.h"
#include "worker/report.h"

void (*copy_written_hook)(int fd) = nullptr;

bool is_read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool older_than(const struct stat& a, const struct stat& b) {
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

int rename_no_replace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    // a file system without the flag: a hard link refuses an existing name too
    if (link(from, to) == 0) {
        if (unlink(from) == 0) return 0;
        int err = errno;
        unlink(to);
        errno = err;
        return -1;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return -1;
    // a directory, or no hard links on this file system: look first, then rename
    struct stat st;
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
}

namespace {

int empty_directory(int fd, const std::string& where, dev_t device);

int remove_entry(int parent, const char* name, const std::string& where, dev_t device) {
    struct stat st;
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        report_problem(where, reason_text(errno));
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (unlinkat(parent, name, 0) == 0) return 0;
        report_problem(where, reason_text(errno));
        return -1;
    }
    if (st.st_dev != device) {
        report_problem(where, "on another file system, kept");
        return -1;
    }
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || empty_directory(fd, where, device) != 0) {
        if (fd < 0) report_problem(where, reason_text(errno));
        return -1;
    }
    if (unlinkat(parent, name, AT_REMOVEDIR) == 0) return 0;
    report_problem(where, reason_text(errno));
    return -1;
}

// Removes all that the directory open as fd holds, and closes fd.
int empty_directory(int fd, const std::string& where, dev_t device) {
    DIR* dir = fdopendir(fd);
    if (!dir) {
        report_problem(where, reason_text(errno));
        close(fd);
        return -1;
    }
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    int result = 0;
    for (const std::string& name : names)
        if (remove_entry(dirfd(dir), name.c_str(), join_path(where, name), device) != 0) result = -1;
    closedir(dir);
    return result;
}

}  // namespace

int remove_tree(const std::string& path, const std::string& shown_as) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (unlink(path.c_str()) == 0) return 0;
        report_problem(shown_as, reason_text(errno));
        return -1;
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        report_problem(shown_as, reason_text(errno));
        return -1;
    }
    if (empty_directory(fd, shown_as, st.st_dev) != 0) return -1;
    if (rmdir(path.c_str()) == 0) return 0;
    report_problem(shown_as, reason_text(errno));
    return -1;
}

namespace {

constexpr size_t COPY_CHUNK = 1u << 30;         // bytes per in-kernel call
constexpr size_t PROGRESS_CHUNK = 64u << 20;    // the same while a progress line moves between calls
constexpr size_t BUFFER_SIZE = 1u << 20;    // for reading and writing, and for comparing

enum CopyMethod { METHOD_RANGE, METHOD_SENDFILE, METHOD_READ };

int fail(CopyFailure* failure, int err, bool at_target) {
    *failure = { err, at_target };
    return -1;
}

// Errors that only the written side gives.
bool target_error(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EROFS || err == ETXTBSY;
}

ssize_t write_all(int fd, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return -1;
        done += size_t(put);
    }
    return ssize_t(done);
}

ssize_t read_full(int fd, char* bytes, size_t size, off_t at) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, bytes + done, size - done, at + off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += size_t(got);
    }
    return ssize_t(done);
}

// One step of the copy: the bytes moved, 0 at the source's end, -1 with errno and *at_target.
ssize_t copy_step(int method, int in, int out, std::vector<char>& buffer, bool* at_target) {
    ssize_t moved;
    size_t chunk = progress_shown() ? PROGRESS_CHUNK : COPY_CHUNK;
    if (method == METHOD_RANGE) {
        moved = copy_file_range(in, nullptr, out, nullptr, chunk, 0);
    } else if (method == METHOD_SENDFILE) {
        moved = sendfile(out, in, nullptr, chunk);
    } else {
        if (buffer.empty()) buffer.resize(BUFFER_SIZE);
        moved = read(in, buffer.data(), buffer.size());
        if (moved < 0) {
            *at_target = false;
            return -1;
        }
        *at_target = true;
        return moved > 0 ? write_all(out, buffer.data(), size_t(moved)) : 0;
    }
    *at_target = moved < 0 && target_error(errno);
    return moved;
}

bool try_next_method(int method, int err) {
    if (method == METHOD_RANGE)
        return err == EXDEV || err == ENOSYS || err == EINVAL || err == EOPNOTSUPP || err == EBADF || err == EPERM;
    return method == METHOD_SENDFILE && (err == EINVAL || err == ENOSYS);
}

// Moves the bytes in the kernel where it can, else through a buffer.
int copy_data(int in, int out, off_t size, CopyFailure* failure) {
    // a file system that shares blocks between files needs to copy none
    if (size > 0 && ioctl(out, FICLONE, in) == 0) return 0;
    // a file that says it is empty (as those of /proc do) may still hold bytes: read it
    int method = size > 0 ? METHOD_RANGE : METHOD_READ;
    std::vector<char> buffer;
    long long done = 0;
    for (;;) {
        bool at_target = false;
        ssize_t moved = copy_step(method, in, out, buffer, &at_target);
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0 && done == 0 && try_next_method(method, errno)) {
            method++;
            continue;
        }
        if (moved < 0) return fail(failure, errno, at_target);
        if (moved == 0 && done == 0 && method != METHOD_READ && size > 0) {
            method = METHOD_READ;
            continue;
        }
        if (moved == 0) return 0;
        done += moved;
        progress_update(done);
    }
}

// Compares the two open files byte for byte: 0 alike, -1 with *failure.
int compare_files(int source, int copy, CopyFailure* failure) {
    std::vector<char> a(BUFFER_SIZE), b(BUFFER_SIZE);
    for (off_t at = 0;; at += off_t(a.size())) {
        ssize_t got_a = read_full(source, a.data(), a.size(), at);
        if (got_a < 0) return fail(failure, errno, false);
        ssize_t got_b = read_full(copy, b.data(), b.size(), at);
        if (got_b < 0) return fail(failure, errno, true);
        if (got_a != got_b || memcmp(a.data(), b.data(), size_t(got_a)) != 0) return fail(failure, COPY_MISMATCH, true);
        if (got_a < ssize_t(a.size())) return 0;
        progress_update(at + got_a);
    }
}

// The copy's bytes, checked with COPY_VERIFY, then the source's permissions and times.
int fill_copy(int in, int out, const struct stat& st, const std::string& source, int flags, CopyFailure* failure) {
    progress_start("copying", source, st.st_size);
    int result = copy_data(in, out, st.st_size, failure);
    progress_end();
    if (result != 0) return -1;
    if (copy_written_hook) copy_written_hook(out);
    if (flags & COPY_VERIFY) {
        // read back from the disk, not from what the cache kept of the writes
        if (fsync(out) != 0) return fail(failure, errno, true);
        posix_fadvise(out, 0, 0, POSIX_FADV_DONTNEED);
        progress_start("verifying", source, st.st_size);
        result = compare_files(in, out, failure);
        progress_end();
        if (result != 0) return -1;
    }
    struct timespec times[2] = { st.st_atim, st.st_mtim };
    if (fchmod(out, st.st_mode & 01777) != 0 || futimens(out, times) != 0) return fail(failure, errno, true);
    return 0;
}

// The temporary file beside target; its name is in temp.
int open_temp_beside(const std::string& target, std::string* temp) {
    std::string dir, last;
    split_path(target, &dir, &last);
    *temp = join_path(dir, ".qv-XXXXXX");
    int fd = mkostemp(temp->data(), O_CLOEXEC);
    if (fd >= 0) cleanup_watch(temp->c_str());
    return fd;
}

}  // namespace

int copy_file_safely(const std::string& source, const std::string& target, int flags, CopyFailure* failure) {
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(failure, errno, false);
    struct stat st;
    int err = fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (err) {
        close(in);
        return fail(failure, err, false);
    }
    posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::string temp;
    int out = open_temp_beside(target, &temp);
    if (out < 0) {
        close(in);
        return fail(failure, errno, true);
    }
    int result = fill_copy(in, out, st, source, flags, failure);
    if (close(out) != 0 && result == 0) result = fail(failure, errno, true);
    close(in);
    if (result == 0) {
        int renamed = flags & COPY_REPLACE ? rename(temp.c_str(), target.c_str())
                                           : rename_no_replace(temp.c_str(), target.c_str());
        if (renamed != 0) result = fail(failure, errno, true);
    }
    if (result != 0) unlink(temp.c_str());
    cleanup_watch(nullptr);
    return result;
}

std::string copy_failure_text(const CopyFailure& failure) {
    if (failure.err == COPY_MISMATCH) return "the copy read back differs from the source, not copied";
    return reason_text(failure.err);
}
