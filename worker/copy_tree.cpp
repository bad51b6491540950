#include "worker/copy_tree.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <linux/magic.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

#include "worker/copy_place.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/paths.h"
#include "worker/remove_tree.h"
#include "worker/report.h"
#include "worker/walk.h"

namespace {

// Gives the copied directory at hand (the deepest of places, copied from the last of
// sources) its source's permissions and times, and leaves it. With threads they come
// once the threads have written all it holds, and the walk goes on meanwhile: a tree's
// walk never comes back to a directory it has left.
void finish_target_dir(PlaceChain* places, std::vector<struct stat>* sources, Batches* batches = nullptr) {
    const CopyPlace& place = place_chain_deepest(places);
    std::shared_ptr<int> dir = batches && place.dir >= 0 ? batches_own_directory(batches, place.dir) : nullptr;
    if (dir) {
        batches_after(batches, [dir, path = place.path, source = sources->back()] { keep_attributes_at(*dir, path, source); });
    } else {
        batches_drain(batches);
        keep_attributes_at(place.dir, place.path, sources->back());
    }
    sources->pop_back();
    place_chain_pop(places);
}

// Batches given out ahead, a thread: enough for the threads to be in several directories
// at once, each directory's lock taken by one of them, not waited for by all.
constexpr size_t COPY_AHEAD = 64;
// Threads copying into one directory at once, at most, where its file system is on a disk:
// past four, threads writing in one directory of ext4 spun on its lock more than they
// wrote; in memory (tmpfs) each thread more still gained.
constexpr int COPY_THREADS_A_DIRECTORY = 4;

// Whether threads writing in one directory of the file system that holds dir wait long on
// its lock, as on a disk's, which searches and journals the directory under it.
bool directory_lock_held_long(int dir) {
    struct statfs fs;
    int got = dir == AT_FDCWD ? statfs(".", &fs) : fstatfs(dir, &fs);
    return got != 0 || (fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC);
}

// The files of a tree with more than one link whose first name is copied: the copy, open as
// O_PATH, for the names to come to be linked to, and how many of them are still to come.
struct LinkedCopy {
    int copy;
    nlink_t left;
};
struct LinkedCopies {
    std::map<std::pair<dev_t, ino_t>, LinkedCopy> copies;
    size_t most;   // copies held open at most, an eighth of the open-file limit and no more than
                   // 256, so the walk and the threads keep theirs: past them a file's further
                   // names are copied as files of their own
    LinkedCopies() {
        struct rlimit limit;
        most = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? size_t(std::min<rlim_t>(256, limit.rlim_cur / 8)) : 16;
    }
    ~LinkedCopies() {
        for (auto& [file, linked] : copies) close(linked.copy);
    }
};

// Copies an entry of a tree to its name in place, as copy_one does; links_kept: one of several
// links is left for the job's own thread (COPY_LINKED).
int copy_tree_entry(const Found& item, const CopyPlace& place, int kind, const Job& job, const struct stat* seen,
                    bool links_kept = false) {
    return copy_one({ .at = item.at, .name = item.name, .path = item.path, .in_tree = true, .links_kept = links_kept },
                    { .place = place, .name = item.name, .path = join_path(place.path, item.name) }, kind, job, seen);
}

// A file of a tree with more than one link, in a place the job made: its first name is copied
// here, each other name a link to that copy, so the copy keeps them one file as cp -a does.
// On the job's own thread, by the rule above copy_one, once all before it is written.
// Returns 0 when done so (reported), -1 for a file of one link, which goes on as any file.
int copy_linked(const Found& item, const CopyPlace& place, int kind, const Job& job, LinkedCopies* links) {
    struct stat st;
    if (fstatat(item.at, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) return -1;
    auto first = links->copies.find({ st.st_dev, st.st_ino });
    if (first == links->copies.end()) {
        copy_tree_entry(item, place, kind, job, &st);
        int copy = links->copies.size() < links->most ? openat(place.dir, item.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (copy >= 0) links->copies[{ st.st_dev, st.st_ino }] = { copy, st.st_nlink - 1 };
        return 0;
    }
    std::string path = join_path(place.path, item.name);
    if (link_open_file(first->second.copy, place.dir, item.name.c_str()) != 0) {
        report_failed(path, reason_text(errno));
    } else {
        copy_note_file_written_at(place, item.name);
        // one file with the copy read back with /V
        if (kind != KIND_MOVED_TREE) copy_report_done(kind, job_has(job, SWITCH_VERIFY), item.path, path);
    }
    if (--first->second.left == 0) {
        close(first->second.copy);
        links->copies.erase(first);
    }
    return 0;
}

// A file of several links in a place the job made, on the job's own thread in its turn:
// its other names linked to its copy; one whose other links went meanwhile is copied as
// one of its own.
void copy_given_back(const Found& item, const CopyPlace& place, int kind, const Job& job, LinkedCopies* links) {
    if (copy_linked(item, place, kind, job, links) == 0) return;
    copy_tree_entry(item, place, kind, job, &item.st);
}

// Copies a file of a tree here, by the rule above copy_one: in a place the job made, one of
// several links is found so as it is opened (links_kept). The entry's type is enough where
// nothing is there to replace, elsewhere the source is looked at before its target.
void copy_tree_file_here(const Found& item, const CopyPlace& place, int kind, const Job& job, LinkedCopies* links) {
    if (copy_tree_entry(item, place, kind, job, place.made ? &item.st : nullptr, place.made) == COPY_LINKED)
        copy_given_back(item, place, kind, job, links);
}

// A file of a tree for the threads where its place is new, by the rule above copy_one
// (worker/copy_item.h): a directory the job has just made asks no question, the walk gives
// each of its names once, and the walk never reads the target's side (a tree is never
// copied into itself); a file of several links its thread gives back, to be done here in
// its turn (tree_threads). Else the file is copied here, once what the threads did before
// it is written; so is a special file, made anew.
void copy_tree_file(Batches* batches, const Found& item, const CopyPlace& place, std::shared_ptr<void>* shared,
                    int kind, const Job& job, LinkedCopies* links) {
    if (batches && place.made && !copy_made_anew(item.st)) {
        const std::shared_ptr<void>& with = copy_place_for_threads(batches, place, shared);
        if (with && batches_add(batches, item, with) == 0) return;
    }
    batches_drain(batches);
    copy_tree_file_here(item, place, kind, job, links);
}

// A file of several links that a thread gave back: its name and its place as the threads
// have them, held by the item until its chunks are written.
constexpr int TREE_LINKED = BATCH_KINDS;
static_assert(TREE_LINKED >= int(BATCH_KINDS), "the tree's kinds begin after those every job's writer knows");
struct LinkedGiven {
    const Found* name;
    const CopyPlace* place;
};
PoolChunk linked_given_chunk(LinkedGiven given) {
    return { TREE_LINKED, reinterpret_cast<intptr_t>(given.name), "", "", reinterpret_cast<intptr_t>(given.place) };
}
LinkedGiven linked_given_of(const PoolChunk& chunk) {
    return { reinterpret_cast<const Found*>(intptr_t(chunk.value)), reinterpret_cast<const CopyPlace*>(intptr_t(chunk.from)) };
}

// The threads of a tree's copy; links: where the names of a file of several links are kept
// one file, which the threads give back to the job's own thread, or nullptr (each name is
// copied as a file of its own).
Batches* tree_threads(int kind, const Job& job, int into, LinkedCopies* links) {
    Batches* batches = batches_start([kind, &job, links](const Found& item, void* with, PoolItem* out) {
        const CopyPlace& place = copy_place_given(with);
        if (copy_tree_entry(item, place, kind, job, &item.st, links != nullptr) == COPY_LINKED)
            pool_put(out, linked_given_chunk({ &item, &place }));
    }, [kind, &job, links](PoolChunk& chunk) {
        LinkedGiven given = linked_given_of(chunk);
        if (chunk.kind == TREE_LINKED) copy_given_back(*given.name, *given.place, kind, job, links);
    }, COPY_BATCH, COPY_AHEAD);
    // a batch's group is the directory it writes in
    if (batches && directory_lock_held_long(into)) pool_bound_groups(batches->pool, COPY_THREADS_A_DIRECTORY);
    return batches;
}

// Copies the directory open as fd (the walk takes it) to target, with all it holds; a tree
// that MOVE copies is copied quietly (KIND_MOVED_TREE). The target's side goes down level
// by level with the walk, a directory a level, each made or entered inside the one above
// it, few of them open. Returns the number of failures.
int copy_tree(const Source& source, int fd, const struct stat& st, const Target& target, int kind, const Job& job) {
    int failures = report_failures();
    CopyPlace in = target.place;
    PlaceChain places;
    place_chain_push(&places, copy_place_make(&in, target.name, target.path, 0700));
    std::vector<struct stat> sources{ st };   // the source directory of each level
    int item_kind = kind == KIND_MOVE ? KIND_MOVED_TREE : kind;
    Walk walk;
    bool had = place_chain_deepest(&places).dir >= 0;
    if (!had) close(fd);
    if (!had || walk_start(&walk, fd, source.path, WALK_RECURSIVE | WALK_COUNTED) != 0) {
        finish_target_dir(&places, &sources);
        return report_failures() - failures + (had ? 1 : 0);
    }
    LinkedCopies links;
    Batches* batches = tree_threads(item_kind, job, in.dir, &links);
    std::shared_ptr<void> shared_place;   // the place at hand as the threads have it
    for (int step; (step = walk_next(&walk)) != WALK_END;) {
        const Found& item = walk.item;
        CopyPlace& place = place_chain_deepest(&places);
        std::string path = join_path(place.path, item.name);
        if (step == WALK_ENTER) {
            CopyPlace sub = copy_place_enter(place, item.name, path);
            place_chain_push(&places, sub);
            sources.push_back(item.st);
        } else if (step == WALK_LEAVE) {
            // a directory gets its permissions and times once all of it is written
            finish_target_dir(&places, &sources, batches);
        } else if (place.dir >= 0 && S_ISDIR(item.st.st_mode)) {
            CopyPlace sub = copy_place_make(&place, item.name, path, 0700);
            copy_place_close(&sub);
        } else if (place.dir >= 0) {
            copy_tree_file(batches, item, place, &shared_place, item_kind, job, &links);
        }
    }
    shared_place = nullptr;
    batches_end(batches);
    // a walk cut short leaves levels below the top
    while (!sources.empty()) finish_target_dir(&places, &sources);
    return report_failures() - failures;
}

}  // namespace

void copy_directory(const Source& source, const Target& target, const std::string& target_dir, int kind, const Job& job) {
    const char* what = kind == KIND_MOVE ? "moved" : "copied";
    if (is_inside(target_dir, source.path))
        return report_failed(source.path, std::string("a directory is never ") + what + " into itself");
    if (kind == KIND_MOVE) {
        if (rename_no_replace_at(AT_FDCWD, source.name.c_str(), target.place.dir, target.name.c_str()) == 0) {
            // a second tree of the same name merges into it, but never replaces what it holds
            copy_note_written_at(target.place.dir, target.name);
            return copy_report_done(KIND_MOVE, false, source.path, target.path);
        }
        int err = errno;
        if (err != EXDEV && err != EEXIST) return report_failed(copy_refused_name(source.path, target, err), reason_text(err));
    }
    int fd = open_named_directory(source.name);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        return report_failed(source.path, reason_text(errno));
    }
    int failed = copy_tree(source, fd, st, target, kind, job);
    if (kind != KIND_MOVE) return;
    // the failures inside are counted: this line only tells what became of the tree
    if (failed > 0) return report_problem(source.path, "not moved: its copy is not complete, so it stays");
    // only the tree that was copied goes: one put in its place meanwhile stays
    int tree = open(source.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat now;
    if (tree >= 0 && (fstat(tree, &now) != 0 || !same_file(now, st))) {
        close(tree);
        return report_failed(source.path, "changed while it was copied, not removed");
    }
    if (tree < 0 || remove_tree_at(AT_FDCWD, source.name, tree, source.path) != 0)
        return report_failed(source.path, "copied to " + escape_name(target.path) + " but not completely removed");
    // every file of the tree was read back with /V; its links say what they say
    copy_report_done(KIND_MOVE, job_has(job, SWITCH_VERIFY), source.path, target.path);
}

Batches* copy_tree_threads(int kind, const Job& job, int into) { return tree_threads(kind, job, into, nullptr); }

void keep_attributes_at(int dir, const std::string& path, const struct stat& source) {
    struct timespec times[2] = { source.st_atim, source.st_mtim };
    if (dir >= 0 && (fchmod(dir, source.st_mode & 07777) != 0 || futimens(dir, times) != 0))
        report_failed(path, reason_text(errno));
}

bool is_inside(const std::string& dir, const std::string& source) {
    char* inner = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
    char* outer = realpath(source.c_str(), nullptr);
    size_t length = outer ? strlen(outer) : 0;
    bool inside = inner && outer &&
                  (strcmp(outer, "/") == 0 || (strncmp(inner, outer, length) == 0 && (inner[length] == '\0' || inner[length] == '/')));
    free(inner);
    free(outer);
    return inside;
}
