#include "worker/copy_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <unistd.h>
#include <vector>

#include "worker/progress.h"

namespace {

constexpr size_t COPY_CHUNK = 1u << 30;         // bytes per in-kernel call
constexpr size_t PROGRESS_CHUNK = 64u << 20;    // the same while a progress line moves between calls
constexpr size_t BUFFER_SIZE = 1u << 20;    // for reading and writing, and for comparing

enum CopyMethod { METHOD_RANGE, METHOD_SENDFILE, METHOD_READ };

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

// The file systems (by the source's device) where sharing blocks failed once: no file of
// theirs is offered to it again. Each thread that copies learns it for itself.
thread_local std::vector<dev_t> no_clone_devices;

// A file system that shares blocks between files needs to copy none. Returns whether it did.
bool clone_data(int in, int out, dev_t device) {
    if (std::find(no_clone_devices.begin(), no_clone_devices.end(), device) != no_clone_devices.end()) return false;
    if (ioctl(out, FICLONE, in) == 0) return true;
    no_clone_devices.push_back(device);
    return false;
}

// The next run of data in the first size bytes of fd from at on: 0 with *start and *end,
// 1 when only a hole is left, -1 with errno.
int next_data_run(int fd, off_t at, off_t size, off_t* start, off_t* end) {
    *start = lseek(fd, at, SEEK_DATA);
    if (*start < 0 && errno == ENXIO) return 1;
    if (*start < 0) return -1;
    if (*start >= size) return 1;
    *end = lseek(fd, *start, SEEK_HOLE);
    if (*end < 0) return -1;
    *end = std::min(*end, size);
    return 0;
}

// Whether the first size bytes of fd have a hole: a file system that can't tell has none.
// The file's offset, which the seek moved, is back at its start.
bool has_holes(int fd, off_t size) {
    off_t hole = size > 0 ? lseek(fd, 0, SEEK_HOLE) : -1;
    lseek(fd, 0, SEEK_SET);
    return hole >= 0 && hole < size;
}

// The bytes from .. to of in written at the same place of out: in the kernel where it can,
// else through buffer. Returns 0, or -1 with *failure.
int copy_run(int in, int out, off_t from, off_t to, std::vector<char>& buffer, bool* in_kernel, CopyFailure* failure) {
    off_t in_at = from, out_at = from;
    while (in_at < to) {
        size_t want = size_t(std::min<off_t>(to - in_at, off_t(COPY_CHUNK)));
        ssize_t moved;
        if (*in_kernel) {
            moved = copy_file_range(in, &in_at, out, &out_at, want, 0);
            if (moved < 0 && (errno == EINTR || try_next_method(METHOD_RANGE, errno))) {
                *in_kernel = errno == EINTR;
                continue;
            }
            if (moved < 0) return copy_fail(failure, errno, target_error(errno));
        } else {
            if (buffer.empty()) buffer.resize(BUFFER_SIZE);
            moved = read_full(in, buffer.data(), std::min(want, buffer.size()), in_at);
            if (moved < 0) return copy_fail(failure, errno, false);
            for (ssize_t put = 0, done = 0; done < moved; done += put) {
                put = pwrite(out, buffer.data() + done, size_t(moved - done), out_at + done);
                if (put < 0 && errno == EINTR) put = 0;
                else if (put < 0) return copy_fail(failure, errno, true);
            }
            in_at += moved;
            out_at += moved;
        }
        // the file shrank since it was looked at: the rest is the hole ftruncate leaves
        if (moved == 0) return 0;
        progress_update(in_at);
    }
    return 0;
}

// A file with holes: each run of data written at its place, the holes left as holes, and
// the size given at the end, so that a hole there stays too (copy_file_range over the whole
// file writes the zeros on some file systems).
int copy_sparse(int in, int out, off_t size, CopyFailure* failure) {
    std::vector<char> buffer;
    bool in_kernel = true;
    off_t start, end;
    for (off_t at = 0; at < size; at = end) {
        int run = next_data_run(in, at, size, &start, &end);
        if (run < 0) return copy_fail(failure, errno, false);
        if (run > 0) break;
        if (copy_run(in, out, start, end, buffer, &in_kernel, failure) != 0) return -1;
    }
    if (ftruncate(out, size) != 0) return copy_fail(failure, errno, true);
    return 0;
}

// Moves the bytes in the kernel where it can, else through a buffer; a file's holes stay.
int copy_data(int in, int out, const struct stat& st, CopyFailure* failure) {
    off_t size = st.st_size;
    if (size > 0 && clone_data(in, out, st.st_dev)) return 0;
    if (has_holes(in, size)) return copy_sparse(in, out, size, failure);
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
        if (moved < 0) return copy_fail(failure, errno, at_target);
        if (moved == 0 && done == 0 && method != METHOD_READ && size > 0) {
            method = METHOD_READ;
            continue;
        }
        if (moved == 0) return 0;
        done += moved;
        progress_update(done);
        // all the file held when the copy began: no call more to learn that it ends
        if (size > 0 && done >= size && method != METHOD_READ) return 0;
    }
}

// Compares the two open files byte for byte: 0 alike, -1 with *failure.
int compare_files(int source, int copy, CopyFailure* failure) {
    std::vector<char> a(BUFFER_SIZE), b(BUFFER_SIZE);
    for (off_t at = 0;; at += off_t(a.size())) {
        ssize_t got_a = read_full(source, a.data(), a.size(), at);
        if (got_a < 0) return copy_fail(failure, errno, false);
        ssize_t got_b = read_full(copy, b.data(), b.size(), at);
        if (got_b < 0) return copy_fail(failure, errno, true);
        if (got_a != got_b || memcmp(a.data(), b.data(), size_t(got_a)) != 0) return copy_fail(failure, COPY_MISMATCH, true);
        if (got_a < ssize_t(a.size())) return 0;
        progress_update(at + got_a);
    }
}

// Compares the bytes from .. to of the two files: 0 alike, -1 with *failure.
int compare_range(int source, int copy, off_t from, off_t to, std::vector<char>& a, std::vector<char>& b,
                  CopyFailure* failure) {
    for (off_t at = from; at < to;) {
        size_t want = size_t(std::min<off_t>(to - at, off_t(a.size())));
        ssize_t got_a = read_full(source, a.data(), want, at);
        if (got_a < 0) return copy_fail(failure, errno, false);
        ssize_t got_b = read_full(copy, b.data(), want, at);
        if (got_b < 0) return copy_fail(failure, errno, true);
        if (got_a != ssize_t(want) || got_b != got_a || memcmp(a.data(), b.data(), want) != 0)
            return copy_fail(failure, COPY_MISMATCH, true);
        at += got_a;
        progress_update(at);
    }
    return 0;
}

// Whether the copy reads as zeros from .. to, where the source has a hole: a hole of its own
// is taken at its word, data there is read. 0 alike, -1 with *failure.
int compare_hole(int copy, off_t from, off_t to, std::vector<char>& b, CopyFailure* failure) {
    off_t start, end;
    for (off_t at = from; at < to; at = end) {
        int run = next_data_run(copy, at, to, &start, &end);
        if (run < 0) return copy_fail(failure, errno, true);
        if (run > 0) return 0;
        for (off_t place = start; place < end;) {
            size_t want = size_t(std::min<off_t>(end - place, off_t(b.size())));
            ssize_t got = read_full(copy, b.data(), want, place);
            if (got < 0) return copy_fail(failure, errno, true);
            if (got != ssize_t(want) || std::any_of(b.begin(), b.begin() + got, [](char c) { return c != 0; }))
                return copy_fail(failure, COPY_MISMATCH, true);
            place += got;
        }
    }
    return 0;
}

// The same for a source with holes, read back as it was copied: its runs of data compared
// byte for byte, the copy's bytes in its holes only where the copy has data there.
int compare_sparse(int source, int copy, off_t size, CopyFailure* failure) {
    std::vector<char> a(BUFFER_SIZE), b(BUFFER_SIZE);
    struct stat st;
    if (fstat(copy, &st) != 0) return copy_fail(failure, errno, true);
    if (st.st_size != size) return copy_fail(failure, COPY_MISMATCH, true);
    off_t start, end;
    for (off_t at = 0; at < size; at = end) {
        int run = next_data_run(source, at, size, &start, &end);
        if (run < 0) return copy_fail(failure, errno, false);
        if (run > 0) start = end = size;
        if (compare_hole(copy, at, start, b, failure) != 0 || compare_range(source, copy, start, end, a, b, failure) != 0)
            return -1;
    }
    return 0;
}

}  // namespace

int copy_fail(CopyFailure* failure, int err, bool at_target) {
    *failure = { err, at_target };
    return -1;
}

int copy_bytes(int in, int out, const struct stat& st, CopyFailure* failure) { return copy_data(in, out, st, failure); }

int copy_compare(int in, int out, const struct stat& st, CopyFailure* failure) {
    return has_holes(in, st.st_size) ? compare_sparse(in, out, st.st_size, failure) : compare_files(in, out, failure);
}
