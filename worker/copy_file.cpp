#include "worker/copy_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

#include "worker/cleanup.h"
#include "worker/copy_bytes.h"
#include "worker/files.h"
#include "worker/paths.h"
#include "worker/progress.h"
#include "worker/report.h"

void (*copy_written_hook)(int fd) = nullptr;

namespace {

// The copy's bytes, checked with COPY_VERIFY, then the source's permissions (where the copy
// was not made with them) and times; *made: the copy's own stat.
int fill_copy(int in, int out, const struct stat& st, const std::string& source, int flags, CopyFailure* failure,
              struct stat* made) {
    progress_start("copying", source, st.st_size);
    int result = copy_bytes(in, out, st, failure);
    progress_end();
    if (result != 0) return -1;
    if (copy_written_hook) copy_written_hook(out);
    if (flags & COPY_VERIFY) {
        // read back from the disk, not from what the cache kept of the writes
        if (fsync(out) != 0) return copy_fail(failure, errno, true);
        posix_fadvise(out, 0, 0, POSIX_FADV_DONTNEED);
        progress_start("verifying", source, st.st_size);
        result = copy_compare(in, out, st, failure);
        progress_end();
        if (result != 0) return -1;
    }
    struct timespec times[2] = { st.st_atim, st.st_mtim };
    if (fstat(out, made) != 0) return copy_fail(failure, errno, true);
    // set-user-ID and set-group-ID only where the copy's owner (group) is the source's, as
    // cp -p keeps them: never a set-ID file of someone else's
    mode_t mode = st.st_mode & 07777;
    if (made->st_uid != st.st_uid) mode &= mode_t(~S_ISUID);
    if (made->st_gid != st.st_gid) mode &= mode_t(~S_ISGID);
    if ((made->st_mode & 07777) != mode && fchmod(out, mode) != 0) return copy_fail(failure, errno, true);
    if (futimens(out, times) != 0) return copy_fail(failure, errno, true);
    return 0;
}

// The directory a copy is written into, open, and the copy's name there; once written, its stat.
struct Landing {
    int dir;
    std::string name;
    struct stat made;
};

constexpr char TEMP_PREFIX[] = ".qv-";
constexpr size_t TEMP_LETTERS = 6;
constexpr char TEMP_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A temporary name, ".qv-" and random letters, in temp. Returns 0, or -1 with errno.
int make_temp_name(std::string* temp) {
    unsigned char random[TEMP_LETTERS];
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return -1;
    *temp = TEMP_PREFIX;
    for (unsigned char r : random) temp->push_back(TEMP_ALPHABET[r % (sizeof TEMP_ALPHABET - 1)]);
    return 0;
}

// Makes a file under a new temporary name in the directory, watched so that a stop removes
// it, with make (which creates or links it: 0, or -1 with errno, EEXIST for a name taken);
// its name goes to temp. Returns make's result.
template <typename Make> int make_watched(int dir, std::string* temp, const Make& make) {
    for (int tries = 0; tries < 100; tries++) {
        if (make_temp_name(temp) != 0) return -1;
        // a stop that comes while the file is made waits until it is watched
        cleanup_hold();
        int made = make(temp->c_str());
        int err = errno;
        if (made >= 0) cleanup_watch(dir, temp->c_str());
        cleanup_release();
        errno = err;
        if (made >= 0 || errno != EEXIST) return made;
    }
    return -1;
}

// A new temporary file in the directory, watched so that a stop removes it; its name goes to temp.
int open_temp_name(int dir, std::string* temp) {
    return make_watched(dir, temp, [dir](const char* name) {
        return openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    });
}

// Writes the copy to a temporary name beside the target and renames it into place.
int copy_by_temp_name(int in, const struct stat& st, Landing& landing, const std::string& source,
                      int flags, CopyFailure* failure) {
    std::string temp;
    int out = open_temp_name(landing.dir, &temp);
    if (out < 0) return copy_fail(failure, errno, true);
    int result = fill_copy(in, out, st, source, flags, failure, &landing.made);
    if (close(out) != 0 && result == 0) result = copy_fail(failure, errno, true);
    if (result == 0) {
        int renamed = flags & COPY_REPLACE ? renameat(landing.dir, temp.c_str(), landing.dir, landing.name.c_str())
                                           : rename_no_replace_at(landing.dir, temp.c_str(), landing.dir, landing.name.c_str());
        if (renamed != 0) result = copy_fail(failure, errno, true);
    }
    if (result != 0) unlinkat(landing.dir, temp.c_str(), 0);
    cleanup_watch(-1, nullptr);
    return result;
}

// Gives the unnamed file open as fd the name in dir. Returns 0, or -1 with errno.
int link_unnamed(int fd, int dir, const char* name) { return link_open_file(fd, dir, name); }

// The complete unnamed copy open as fd put in its place, which it closes: linked to its
// name, or where it replaces a file, linked to a watched temporary name (for that instant
// a complete copy is all a SIGKILL can leave) and renamed over the old one. Returns 0, or
// -1 with errno.
int land_unnamed(int fd, const Landing& landing, int flags) {
    std::string temp;
    bool replacing = flags & COPY_REPLACE;
    // a rename over a file writes the new one out first on some file systems (ext4's
    // auto_da_alloc): begun here, that time is not spent while the copy has the temporary name
    if (replacing) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    int linked = replacing ? make_watched(landing.dir, &temp, [&](const char* name) { return link_unnamed(fd, landing.dir, name); })
                           : link_unnamed(fd, landing.dir, landing.name.c_str());
    int err = errno;
    const char* given = replacing ? temp.c_str() : landing.name.c_str();
    if (close(fd) != 0 && linked == 0) {
        err = errno;
        unlinkat(landing.dir, given, 0);
        linked = -1;
    }
    if (linked == 0 && replacing && renameat(landing.dir, given, landing.dir, landing.name.c_str()) != 0) {
        err = errno;
        unlinkat(landing.dir, given, 0);
        linked = -1;
    }
    if (replacing) cleanup_watch(-1, nullptr);
    errno = err;
    return linked;
}

bool no_unnamed_files(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// Writes the copy to an unnamed file in the target's directory and puts it in place once
// complete, so that not even SIGKILL leaves part of it; a file system without unnamed
// files gets a temporary name instead.
int copy_unnamed(int in, const struct stat& st, Landing& landing, const std::string& source, int flags,
                 CopyFailure* failure) {
    // made with the source's permissions, which spares changing them after, as no one can
    // open it before it has a name
    int out = openat(landing.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0 && no_unnamed_files(errno)) return copy_by_temp_name(in, st, landing, source, flags, failure);
    if (out < 0) return copy_fail(failure, errno, true);
    int result = fill_copy(in, out, st, source, flags, failure, &landing.made);
    if (result != 0) {
        close(out);
        return result;
    }
    if (land_unnamed(out, landing, flags) == 0) return 0;
    int err = errno;
    // no way to name it here (no /proc): write it again under a temporary name
    if (err == ENOENT && lseek(in, 0, SEEK_SET) == 0) return copy_by_temp_name(in, st, landing, source, flags, failure);
    return copy_fail(failure, err, true);
}

}  // namespace

int copy_file_at(int source_at, const std::string& source, const struct stat* seen, const CopyPlace& place,
                 const std::string& name, int flags, CopyFailure* failure, struct stat* made) {
    struct stat st;
    int in = open_regular(source_at, source.c_str(), source_at == AT_FDCWD, &st, seen);
    if (in < 0) return copy_fail(failure, errno, false);
    // its links are known from the look that opening it takes anyway
    if ((flags & COPY_ONE_LINK) && st.st_nlink > 1) {
        close(in);
        return COPY_LINKS_LEFT;
    }
    // only a long copy gains from reading ahead further
    if (st.st_size >= PROGRESS_LEAST) posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::string dir;
    Landing landing;
    split_path(name, &dir, &landing.name);
    // a name in an open directory lands there; a path, in its directory opened once here
    bool own_dir = !dir.empty() || place.dir == AT_FDCWD;
    landing.dir = own_dir ? openat(place.dir, dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : place.dir;
    if (landing.dir < 0) {
        close(in);
        return copy_fail(failure, errno, true);
    }
    int result = copy_unnamed(in, st, landing, source, flags, failure);
    if (own_dir) close(landing.dir);
    close(in);
    if (result == 0 && made) *made = landing.made;
    return result;
}

int copy_file_safely(const std::string& source, const std::string& target, int flags, CopyFailure* failure) {
    return copy_file_at(AT_FDCWD, source, nullptr, copy_place_typed(), target, flags, failure);
}

std::string copy_failure_text(const CopyFailure& failure) {
    if (failure.err == COPY_MISMATCH) return "the copy read back differs from the source, not copied";
    return reason_text(failure.err);
}
