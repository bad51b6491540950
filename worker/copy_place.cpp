#include "worker/copy_place.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "worker/report.h"
#include "worker/walk.h"

namespace {

constexpr int PLACE_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The files this job has written, which it never replaces (two sources of one name): their
// identities in a table looked up by a hash, at most three quarters full, so a look costs
// the same however many there are and the table is no larger than a list of them grows.
using FileId = std::pair<dev_t, ino_t>;   // inode 0: an empty slot
std::vector<FileId> written(16);
size_t written_count = 0;

size_t slot_of(const FileId& id, size_t slots) {
    uint64_t mixed = (uint64_t(id.first) * 0x9E3779B97F4A7C15u) ^ (uint64_t(id.second) * 0xC2B2AE3D27D4EB4Fu);
    return size_t(mixed ^ (mixed >> 29)) & (slots - 1);
}

// The slot that holds id, or the empty one where it would go.
size_t find_slot(const std::vector<FileId>& table, const FileId& id) {
    size_t slot = slot_of(id, table.size());
    while (table[slot].second != 0 && table[slot] != id) slot = (slot + 1) & (table.size() - 1);
    return slot;
}

void note_id(const FileId& id) {
    if (id.second == 0) return;
    if ((written_count + 1) * 4 > written.size() * 3) {
        std::vector<FileId> larger(written.size() * 2);
        for (const FileId& old : written)
            if (old.second != 0) larger[find_slot(larger, old)] = old;
        written.swap(larger);
    }
    size_t slot = find_slot(written, id);
    if (written[slot].second == 0) written_count++;
    written[slot] = id;
}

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

void copy_written_clear() {
    written.assign(16, FileId());
    written_count = 0;
}

void copy_note_written(const struct stat& st) { note_id({ st.st_dev, st.st_ino }); }

void copy_note_written_at(int at, const std::string& name) {
    struct stat st;
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) copy_note_written(st);
}

bool copy_written_by_job(const struct stat& st) {
    FileId id{ st.st_dev, st.st_ino };
    return id.second != 0 && written[find_slot(written, id)] == id;
}
