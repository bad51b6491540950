#include "worker/copy_listed.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "worker/copy_item.h"
#include "worker/paths.h"
#include "worker/threads.h"

namespace {

constexpr size_t LISTED_FEWEST = 64;        // sources for which threads are worth starting
constexpr size_t LISTED_NAMES_MOST = 1u << 18;   // names known at most, then the job's own thread goes on alone

// Whether the directory open as dir tells names apart byte for byte, as the file systems
// of this list do (but for a folder of one that folds letter case), so that a name its
// list does not hold is free: on a file system that folds case (FAT, NTFS, SMB) "a.txt"
// is taken by "A.TXT".
bool names_exact(int dir) {
    constexpr unsigned long EXACT[] = { 0xEF53 /* ext2, ext3, ext4 */, 0x58465342 /* xfs */,
                                        0x9123683E /* btrfs */, 0x01021994 /* tmpfs */ };
    constexpr unsigned FOLDS_CASE = 0x40000000;   // the inode flag of a folder whose names fold case
    struct statfs fs;
    if (fstatfs(dir, &fs) != 0 || std::find(std::begin(EXACT), std::end(EXACT), (unsigned long)fs.f_type) == std::end(EXACT))
        return false;
    unsigned flags = 0;
    return ioctl(dir, FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FOLDS_CASE);
}

}  // namespace

bool listed_start(ListedThreads* threads, const CopyPlace& place, size_t sources) {
    if (sources < LISTED_FEWEST || place.dir < 0 || job_threads() == 1 || !names_exact(place.dir)) return false;
    int fd = openat(place.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        if (fd >= 0) close(fd);
        return false;
    }
    bool whole = true;
    errno = 0;
    for (struct dirent* entry; whole && (entry = readdir(dir));) {
        threads->taken.insert(entry->d_name);
        whole = threads->taken.size() < LISTED_NAMES_MOST;
    }
    whole = whole && errno == 0;
    closedir(dir);
    threads->on = whole;
    if (!whole) threads->taken.clear();
    return whole;
}

void listed_end(ListedThreads* threads) {
    threads->place = nullptr;
    batches_end(threads->batches);
    threads->batches = nullptr;
}

int copy_listed_on_threads(ListedThreads* threads, const Found& found, const TargetPlan& plan, const CopyPlace& place,
                           int kind, const Job& job) {
    Found source = found;
    source.at = AT_FDCWD;
    source.name = source.path;
    std::string target, dir, name;
    bool free = threads->on && target_path(plan, source, &target) == 0;
    if (free) {
        split_path(target, &dir, &name);
        // a name no source has gone to yet, and the directory held none of
        free = threads->taken.insert(name).second;
        if (threads->taken.size() >= LISTED_NAMES_MOST) threads->on = false;
    }
    // looked at as the job's own thread looks at it, a link followed; one that can't be is
    // reported there
    bool seen = free && fstatat(AT_FDCWD, source.path.c_str(), &source.st, 0) == 0;
    bool file = seen && S_ISREG(source.st.st_mode);
    if (seen && S_ISDIR(source.st.st_mode)) listed_end(threads);
    if (file && !threads->batches) {
        threads->batches = batches_start([kind, &job, &plan](const Found& item, void* with, PoolItem*) {
            const CopyPlace& into = copy_place_given(with);
            std::string to, to_dir, to_name;
            target_path(plan, item, &to);
            split_path(to, &to_dir, &to_name);
            copy_one({ item.at, item.name, item.path, false }, { into, to_name, to, true }, kind, job, &item.st);
        }, nullptr, COPY_BATCH);
        threads->place = threads->batches ? copy_place_for_threads(threads->batches, place, &threads->place) : nullptr;
        threads->on = threads->place != nullptr;
    }
    if (file && threads->on && batches_add(threads->batches, source, threads->place) == 0) return 0;
    batches_drain(threads->batches);
    return -1;
}
