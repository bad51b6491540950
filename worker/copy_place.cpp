#include "worker/copy_place.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "worker/report.h"
#include "worker/walk.h"

namespace {

constexpr int PLACE_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The files this job has written, which it never replaces (two sources of one name).
std::vector<std::pair<dev_t, ino_t>> written;

}  // namespace

CopyPlace copy_place_typed() {
    CopyPlace place;
    place.dir = AT_FDCWD;
    place.follows = true;
    return place;
}

CopyPlace copy_place_open(const std::string& path, bool follows) {
    CopyPlace place;
    place.path = path;
    place.follows = follows;
    place.dir = open_named_directory(path);
    return place;
}

CopyPlace copy_place_make(CopyPlace* in, const std::string& name, const std::string& path) {
    CopyPlace place;
    place.path = path;
    place.made = mkdirat(in->dir, name.c_str(), 0700) == 0;
    if (!place.made && errno != EEXIST) {
        report_failed(path, reason_text(errno));
        return place;
    }
    place.dir = openat(in->dir, name.c_str(), PLACE_FLAGS);
    if (place.dir < 0) {
        report_failed(path, errno == ENOTDIR || errno == ELOOP ? "exists and is no directory, not replaced" : reason_text(errno));
        return place;
    }
    if (place.made) in->made_subdirs.insert(name);
    // one this job moved here whole holds only what came with it
    struct stat st;
    place.jobs_own = in->jobs_own || (!place.made && fstat(place.dir, &st) == 0 && copy_written_by_job(st));
    return place;
}

CopyPlace copy_place_enter(const CopyPlace& in, const std::string& name, const std::string& path) {
    CopyPlace place;
    place.path = path;
    place.dir = in.dir < 0 ? -1 : openat(in.dir, name.c_str(), PLACE_FLAGS);
    if (place.dir < 0) return place;
    place.made = in.made_subdirs.count(name) > 0;
    // a directory that came with one moved here whole is the job's own as well
    place.jobs_own = in.jobs_own && !place.made;
    return place;
}

void copy_place_close(CopyPlace* place) {
    if (place->dir >= 0) close(place->dir);
    place->dir = -1;
}

void copy_written_clear() { written.clear(); }

void copy_note_written(const struct stat& st) { written.emplace_back(st.st_dev, st.st_ino); }

void copy_note_written_at(int at, const std::string& name) {
    struct stat st;
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) copy_note_written(st);
}

bool copy_written_by_job(const struct stat& st) {
    return std::find(written.begin(), written.end(), std::pair(st.st_dev, st.st_ino)) != written.end();
}
