#include "worker/remove_tree.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

#include "worker/batches.h"
#include "worker/pool.h"
#include "worker/report.h"
#include "worker/walk.h"

namespace {

constexpr int REMOVE_STAYED = BATCH_KINDS;   // RemoveStayed
static_assert(REMOVE_STAYED >= int(BATCH_KINDS), "the removal's kinds begin after those every job's writer knows");

// An entry a thread could not remove.
struct RemoveStayed {
    std::string path;     // as shown
    std::string reason;
};
PoolChunk remove_stayed_chunk(RemoveStayed stayed) {
    return { REMOVE_STAYED, 0, std::move(stayed.path), std::move(stayed.reason) };
}
RemoveStayed remove_stayed_of(PoolChunk& chunk) {
    return { std::move(chunk.text), std::move(chunk.detail) };
}

constexpr size_t REMOVE_BATCH = 64;          // names of one directory removed one after the other on a thread

int stayed = 0;   // entries of the tree being removed that stayed, as far as written

void stay(const std::string& path, int err) {
    report_problem(path, reason_text(err));
    stayed++;
}

// Removes an entry that is no directory; one gone since the directory was read is as good
// as removed. Returns 0 or an error number.
int remove_entry(const Found& item) {
    return unlinkat(item.at, item.name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

// The entries that are no directories go on threads, a batch of one directory's at a time,
// the threads in several directories at once; a directory goes once the walk has left it
// and what the threads did in it is written, while the walk goes on.
constexpr size_t REMOVE_AHEAD = 32;   // batches given out ahead, a thread

// Removes the directory name in parent, which the walk has left: a directory that holds
// what stayed needs no line of its own (problems: the walk's so far).
void remove_left_directory(int parent, const std::string& name, const std::string& path, int problems) {
    if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return;
    bool told = errno == ENOTEMPTY && stayed + problems > 0;
    if (told) stayed++;
    else stay(path, errno);
}

Batches* start_removing() {
    return batches_start([](const Found& item, void*, PoolItem* out) {
        if (int err = remove_entry(item)) pool_put(out, remove_stayed_chunk({ item.path, reason_text(err) }));
    }, [](PoolChunk& chunk) {
        RemoveStayed entry = remove_stayed_of(chunk);
        report_problem(entry.path, entry.reason);
        stayed++;
    }, REMOVE_BATCH, REMOVE_AHEAD);
}

}  // namespace

int remove_tree_at(int parent, const std::string& name, int fd, const std::string& shown_as) {
    // a mount point named is emptied, as named, and stays: it can't be removed
    bool mount_top = folder_is_mount_root(fd, parent);
    Walk walk;
    if (walk_start(&walk, fd, shown_as, WALK_RECURSIVE | WALK_NO_MOUNTS | WALK_REMOVING) != 0) return -1;
    walk.moved_reason = "moved while it was being removed, left as it is";
    stayed = 0;
    Batches* batches = start_removing();
    if (batches) pool_bound_groups(batches->pool, BATCH_REMOVERS_A_DIRECTORY);
    // the directory whose entries are at hand: the threads' batches of it are its group
    auto in_dir = std::make_shared<int>(0);
    for (int step; (step = walk_next(&walk)) != WALK_END;) {
        const Found& item = walk.item;
        bool is_dir = S_ISDIR(item.st.st_mode);
        if (step == WALK_ENTER) in_dir = std::make_shared<int>(0);
        // a directory goes once the walk has left it empty
        if (step == WALK_ENTER || (step == WALK_ENTRY && is_dir)) continue;
        if (!is_dir) {
            if (batches_add(batches, item, in_dir) == 0) continue;
            if (int err = remove_entry(item)) stay(item.path, err);
            continue;
        }
        std::shared_ptr<int> parent = batches ? batches_own_directory(batches, item.at) : nullptr;
        if (parent) {
            batches_after(batches, [parent, left = item, problems = walk.problems]() mutable {
                left.at = *parent;
                FolderPass own;
                if (folder_may_change(&own, left)) remove_left_directory(left.at, left.name, left.path, problems);
            });
        } else {
            batches_drain(batches);
            remove_left_directory(item.at, item.name, item.path, walk.problems);
        }
    }
    batches_end(batches);
    if (stayed + walk.problems > 0) return -1;
    if (mount_top) return 1;
    if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) return 0;
    report_problem(shown_as, reason_text(errno));
    return -1;
}
