#include "worker/copy_listed.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "worker/copy_item.h"
#include "worker/paths.h"
#include "worker/threads.h"

namespace {

constexpr size_t LISTED_NAMES_MOST = 1u << 18;   // names known at most, then the job's own thread goes on alone

constexpr int LISTED_TAKEN = BATCH_KINDS;   // text the source's path: its name was taken meanwhile
static_assert(LISTED_TAKEN >= int(BATCH_KINDS), "the lane's kinds begin after those every job's writer knows");

// A source whose free name another process took after the names were read, on the job's
// own thread in its turn (after every item before it): as one thread copies it, into the
// directory as opened, so that the question is asked in item order, or /Y replaces.
void copy_taken(const ListedThreads& threads, const std::string& path, const TargetPlan& plan, int kind, const Job& job) {
    Found source{};
    source.at = AT_FDCWD;
    source.name = source.path = path;
    std::string to, to_dir, to_name;
    target_path(plan, source, &to);
    split_path(to, &to_dir, &to_name);
    if (fstatat(AT_FDCWD, path.c_str(), &source.st, 0) != 0) return report_failed(path, reason_text(errno));
    copy_one({ .at = AT_FDCWD, .name = path, .path = path, .in_tree = false },
             { .place = *threads.opened, .name = to_name, .path = to }, kind, job, &source.st);
}

// Starts the threads, each file to the read place as the threads have it.
void start_listed_threads(ListedThreads* threads, const TargetPlan& plan, int kind, const Job& job) {
    threads->batches = batches_start([kind, &job, &plan](const Found& item, void* with, PoolItem* out) {
        std::string to, to_dir, to_name;
        target_path(plan, item, &to);
        split_path(to, &to_dir, &to_name);
        if (copy_one({ .at = item.at, .name = item.name, .path = item.path, .in_tree = false },
                     { .place = copy_place_given(with), .name = to_name, .path = to }, kind, job, &item.st) == COPY_NAME_TAKEN)
            pool_put(out, { LISTED_TAKEN, 0, item.path, "" });
    }, [threads, kind, &job, &plan](PoolChunk& chunk) {
        if (chunk.kind == LISTED_TAKEN) copy_taken(*threads, chunk.text, plan, kind, job);
    }, COPY_BATCH);
    threads->place = threads->batches ? copy_place_for_threads(threads->batches, *threads->read, &threads->place) : nullptr;
    if (!threads->place) threads->read.reset();
}

}  // namespace

int listed_start(ListedThreads* threads, const CopyPlace& place, size_t sources) {
    if (sources < LISTED_FEWEST || place.dir < 0 || job_threads() == 1) return -1;
    CopyPlace read = copy_place_read_names(place, LISTED_NAMES_MOST, &threads->taken);
    if (read.dir < 0) return -1;
    threads->read = read;
    threads->opened = &place;
    return 0;
}

void listed_end(ListedThreads* threads) {
    threads->place = nullptr;
    batches_end(threads->batches);
    threads->batches = nullptr;
}

int copy_listed_on_threads(ListedThreads* threads, const Found& found, const TargetPlan& plan, int kind, const Job& job) {
    Found source = found;
    source.at = AT_FDCWD;
    source.name = source.path;
    std::string target, dir, name;
    bool free = threads->read && target_path(plan, source, &target) == 0;
    if (free) {
        split_path(target, &dir, &name);
        // a name the directory held none of, and no source has gone to yet
        if (threads->names_apart) {
            free = threads->taken.count(name) == 0;
        } else {
            free = threads->taken.insert(name).second;
            if (threads->taken.size() >= LISTED_NAMES_MOST) threads->read.reset();
        }
    }
    // looked at as the job's own thread looks at it, a link named followed by COPY; one that
    // can't be is reported there, and a link taken as itself copied or moved there as a link
    bool follow = source.named && kind != KIND_MOVE;
    bool seen = free && fstatat(AT_FDCWD, source.path.c_str(), &source.st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    bool file = seen && S_ISREG(source.st.st_mode);
    if (seen && S_ISDIR(source.st.st_mode)) listed_end(threads);
    if (file && threads->read && !threads->batches) start_listed_threads(threads, plan, kind, job);
    if (file && threads->read && batches_add(threads->batches, source, threads->place) == 0) return 0;
    batches_drain(threads->batches);
    return -1;
}
