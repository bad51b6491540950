#include "worker/copy_place.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <linux/fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "worker/batches.h"
#include "worker/report.h"
#include "worker/walk.h"

namespace {

constexpr int PLACE_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The job's own: the files it has written, which it never replaces (two sources of one
// name), the directories it made and its target.
FileSet written;
// threads that copy note what they wrote while the job's own thread looks
std::mutex written_lock;
// every file the job writes is kept in written, not only those outside its own places
bool written_walked = true;
// no file the job writes is kept in written where no walk could meet it
bool written_apart = false;

// Whether the directory open as dir tells names apart byte for byte, as the file systems
// of this list do (but for a folder of one that folds letter case), so that a name its
// list does not hold is free: on a file system that folds case (FAT, NTFS, SMB) "a.txt"
// is taken by "A.TXT".
bool names_exact(int dir) {
    if (names_exact_refused) return false;
    constexpr unsigned long EXACT[] = { 0xEF53 /* ext2, ext3, ext4 */, 0x58465342 /* xfs */,
                                        0x9123683E /* btrfs */, 0x01021994 /* tmpfs */ };
    constexpr unsigned FOLDS_CASE = 0x40000000;   // the inode flag of a folder whose names fold case
    struct statfs fs;
    if (fstatfs(dir, &fs) != 0 || std::find(std::begin(EXACT), std::end(EXACT), (unsigned long)fs.f_type) == std::end(EXACT))
        return false;
    unsigned flags = 0;
    return ioctl(dir, FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FOLDS_CASE);
}

// The place a batch of files copied on a thread goes to.
struct ThreadsPlace {
    std::shared_ptr<int> dir;
    CopyPlace place;
};

}  // namespace

CopyPlace copy_place_typed() {
    CopyPlace place;
    place.dir = AT_FDCWD;
    return place;
}

CopyPlace copy_place_open(const std::string& path) {
    CopyPlace place;
    place.path = path;
    place.dir = open_named_directory(path);
    return place;
}

CopyPlace copy_place_make(CopyPlace* in, const std::string& name, const std::string& path, mode_t mode) {
    CopyPlace place;
    place.path = path;
    place.made = mkdirat(in->dir, name.c_str(), mode) == 0;
    if (!place.made && errno != EEXIST) {
        report_failed(path, reason_text(errno));
        return place;
    }
    place.dir = openat(in->dir, name.c_str(), PLACE_FLAGS);
    if (place.dir < 0) {
        report_failed(path, errno == ENOTDIR || errno == ELOOP ? "exists and is no directory, not replaced" : reason_text(errno));
        return place;
    }
    struct stat st;
    bool seen = fstat(place.dir, &st) == 0;
    if (place.made) in->made_subdirs.insert(name);
    if (place.made && seen) copy_note_written(st);
    // one this job moved or made here holds only what came with it
    place.jobs_own = in->jobs_own || (!place.made && seen && copy_written_by_job(st));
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

bool names_exact_refused = false;
void (*copy_names_read_hook)(const CopyPlace& place) = nullptr;

CopyPlace copy_place_read_names(const CopyPlace& in, size_t most, std::unordered_set<std::string>* names) {
    CopyPlace unread;
    unread.path = in.path;
    if (in.dir < 0 || !names_exact(in.dir)) return unread;
    int fd = openat(in.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        if (fd >= 0) close(fd);
        return unread;
    }
    bool whole = true;
    errno = 0;
    for (struct dirent* entry; whole && (entry = readdir(dir));) {
        names->insert(entry->d_name);
        whole = names->size() < most;
    }
    whole = whole && errno == 0;
    closedir(dir);
    if (!whole) {
        names->clear();
        return unread;
    }
    CopyPlace read = in;
    read.names = PLACE_NAMES_READ;
    if (copy_names_read_hook) copy_names_read_hook(read);
    return read;
}

void copy_place_close(CopyPlace* place) {
    if (place->dir >= 0) close(place->dir);
    place->dir = -1;
}

void copy_written_clear(bool walked, bool names_apart) {
    std::lock_guard<std::mutex> hold(written_lock);
    file_set_clear(&written);
    written_walked = walked;
    written_apart = names_apart;
}

void copy_note_written(const struct stat& st) {
    std::lock_guard<std::mutex> hold(written_lock);
    file_set_insert(&written, file_id(st));
}

void copy_note_written_at(int at, const std::string& name) {
    struct stat st;
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) copy_note_written(st);
}

void copy_note_file_written(const CopyPlace& place, const struct stat& st) {
    if (written_walked || !(written_apart || place.made || place.jobs_own)) copy_note_written(st);
}

void copy_note_file_written_at(const CopyPlace& place, const std::string& name) {
    if (written_walked || !(written_apart || place.made || place.jobs_own)) copy_note_written_at(place.dir, name);
}

size_t copy_written_count() {
    std::lock_guard<std::mutex> hold(written_lock);
    return written.count + written.of_inode_0.size();
}

bool copy_written_by_job(const struct stat& st) {
    std::lock_guard<std::mutex> hold(written_lock);
    return file_set_has(written, st);
}

const std::shared_ptr<void>& copy_place_for_threads(Batches* batches, const CopyPlace& place, std::shared_ptr<void>* kept) {
    if (*kept && static_cast<const CopyPlace*>(kept->get())->path == place.path) return *kept;
    std::shared_ptr<int> dir = batches_own_directory(batches, place.dir);
    if (!dir) return *kept = nullptr;
    auto own = std::make_shared<ThreadsPlace>(ThreadsPlace{ dir, place });
    own->place.dir = *dir;
    return *kept = std::shared_ptr<void>(own, &own->place);
}

void place_chain_push(PlaceChain* chain, const CopyPlace& place) {
    if (!chain->places.empty()) chain->places.back().dir = -1;
    chain->places.push_back(place);
    CopyPlace& deepest = chain->places.back();
    struct stat st;
    if (deepest.dir >= 0 && fstat(deepest.dir, &st) != 0) {
        report_failed(deepest.path, reason_text(errno));
        copy_place_close(&deepest);
    }
    if (deepest.dir >= 0) chain_push(&chain->chain, deepest.dir, st);
}

CopyPlace& place_chain_deepest(PlaceChain* chain) { return chain->places.back(); }

int place_chain_pop(PlaceChain* chain) {
    // the places that could be had come first, each with its directory in the chain
    bool had = chain->places.size() == chain->chain.links.size();
    chain->places.pop_back();
    int result = had ? chain_pop(&chain->chain) : 0;
    size_t open = chain->chain.links.size();
    if (result != 0) report_failed(chain->places[open].path, "moved while it was copied, the rest is left as it is");
    // the place now at hand takes its directory back
    if (open > 0 && open == chain->places.size()) chain->places.back().dir = chain_fd(chain->chain);
    return result;
}

void place_chain_clear(PlaceChain* chain) {
    chain_clear(&chain->chain);
    chain->places.clear();
}
