#include "worker/copy.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "worker/batches.h"
#include "worker/copy_item.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/operands.h"
#include "worker/paths.h"
#include "worker/remove_tree.h"
#include "worker/report.h"
#include "worker/threads.h"
#include "worker/walk.h"
#include "worker/wildcards.h"

namespace {

enum TargetMode {
    TARGET_DIR,       // into an existing directory, under the source's name
    TARGET_NAME,      // one source to this name
    TARGET_PATTERN,   // each source to the name the pattern gives it
};

struct TargetPlan {
    int mode = TARGET_NAME;
    std::string path;      // the target as typed
    std::string dir;       // TARGET_PATTERN: the directory part
    std::string pattern;   // TARGET_PATTERN: the last part
    bool below = false;    // /S: each source goes to its place below the target directory
};

// Reads the target for source_count sources. Returns 0, or -1 with the name that can't
// serve and the reason ("backup", "no such directory").
int plan_target(const std::string& target, int source_count, TargetPlan* plan, std::string* where, std::string* reason) {
    // a name without wildcards is the name it stands for, its backslashes taken out
    *plan = { TARGET_NAME, literal_path(target), "", "" };
    std::string last;
    split_path(target, &plan->dir, &last);
    struct stat st;
    bool pattern = has_wildcards(last);
    *where = !pattern ? plan->path : plan->dir.empty() ? std::string(".") : plan->dir;
    int found = stat(where->c_str(), &st) == 0 ? 0 : errno;
    if (!found && S_ISDIR(st.st_mode)) {
        plan->mode = pattern ? TARGET_PATTERN : TARGET_DIR;
        plan->pattern = pattern ? last : "";
        return 0;
    }
    // one source may go to a name, new or not
    if (!pattern && !last.empty() && source_count == 1 && (found == 0 || found == ENOENT)) return 0;
    *reason = found == ENOENT ? "no such directory" : found ? reason_text(found) : "not a directory";
    return -1;
}

// The path one source goes to. Returns 0, or -1 when the pattern gives it no name.
int target_path(const TargetPlan& plan, const Found& source, std::string* path) {
    std::string dir, name;
    split_path(source.path, &dir, &name);
    if (plan.mode == TARGET_NAME) *path = plan.path;
    if (plan.mode == TARGET_DIR) *path = join_path(plan.path, name);
    if (plan.mode != TARGET_PATTERN) return 0;
    std::string mapped;
    if (map_name(source.pattern, plan.pattern, name, &mapped) != 0) return -1;
    *path = join_path(plan.dir, mapped);
    return 0;
}

// Whether the directory dir holds the directory source, or is it: a tree copied there
// would copy itself.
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

// Gives a copied directory, open as dir, its source's permissions and times, now that it is filled.
void keep_attributes_at(int dir, const std::string& path, const struct stat& source) {
    struct timespec times[2] = { source.st_atim, source.st_mtim };
    if (dir >= 0 && (fchmod(dir, source.st_mode & 07777) != 0 || futimens(dir, times) != 0))
        report_failed(path, reason_text(errno));
}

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

constexpr size_t COPY_BATCH = 16;   // files of one directory copied one after the other on a thread
// Batches given out ahead, a thread: enough for the threads to be in several directories
// at once, each directory's lock taken by one of them, not waited for by all.
constexpr size_t COPY_AHEAD = 64;

// The place a batch of files copied on a thread goes to: the place at hand with a descriptor
// of the threads' own, closed with the last batch that needs it; nullptr where none is left.
struct ThreadsPlace {
    std::shared_ptr<int> dir;
    CopyPlace place;
};

std::shared_ptr<void> place_for_threads(Batches* batches, const CopyPlace& place) {
    std::shared_ptr<int> dir = batches_own_directory(batches, place.dir);
    if (!dir) return nullptr;
    auto own = std::make_shared<ThreadsPlace>(ThreadsPlace{ dir, place });
    own->place.dir = *dir;
    return std::shared_ptr<void>(own, &own->place);
}

// The place at hand as the threads have it, kept in *shared: had again only where the
// place is another than the one before, as the files of one directory come one after another.
const std::shared_ptr<void>& threads_place_at(Batches* batches, const CopyPlace& place, std::shared_ptr<void>* shared) {
    if (!*shared || static_cast<const CopyPlace*>(shared->get())->path != place.path) *shared = place_for_threads(batches, place);
    return *shared;
}

// The files of a tree copied into directories the job has just made go to threads, as no
// question is asked for them; the threads for a job that has none yet.
Batches* start_tree_threads(int kind, const Job& job) {
    return batches_start([kind, &job](const Found& item, void* with, PoolItem*) {
        const CopyPlace& place = *static_cast<const CopyPlace*>(with);
        copy_one({ item.at, item.name, item.path, true }, { place, item.name, join_path(place.path, item.name) }, kind, job,
                 &item.st);
    }, nullptr, COPY_BATCH, COPY_AHEAD);
}

// A file of a tree for the threads where its place is new; else copied here, once what
// the threads did before it is written.
void copy_tree_file(Batches* batches, const Found& item, const CopyPlace& place, std::shared_ptr<void>* shared,
                    int kind, const Job& job) {
    if (batches && place.made) {
        const std::shared_ptr<void>& with = threads_place_at(batches, place, shared);
        if (with && batches_add(batches, item, with) == 0) return;
    }
    batches_drain(batches);
    // the entries' types are enough where nothing is there to replace; elsewhere each
    // source is looked at before its target
    copy_one({ item.at, item.name, item.path, true }, { place, item.name, join_path(place.path, item.name) }, kind, job,
             place.made ? &item.st : nullptr);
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
    Batches* batches = start_tree_threads(item_kind, job);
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
            copy_tree_file(batches, item, place, &shared_place, item_kind, job);
        }
    }
    shared_place = nullptr;
    batches_end(batches);
    // a walk cut short leaves levels below the top
    while (!sources.empty()) finish_target_dir(&places, &sources);
    return report_failures() - failures;
}

// COPY or MOVE of a directory the user named, into target_dir. MOVE renames it where it
// can; else it copies the whole tree and removes the source only once all of it is copied.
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

// The directories below the target that /S puts files into, as the walk comes to their
// sources: made where missing and entered one name at a time from the target down, each
// inside the one above it and never through a symbolic link.
struct Places {
    PlaceChain chain;                // the target first, then each directory entered
    std::vector<std::string> names;  // the name of each directory entered, below the target
    std::string below;               // the place entered last, as enter_place was given it
    std::vector<struct stat> sources;          // the source directory of each name (st_mode 0: not known)
    const std::vector<struct stat>* entered;   // the source directories the operand's walk is in
    Batches* threads = nullptr;                // the job's threads, which write into the places
    std::shared_ptr<void> for_threads;         // the place entered last as the threads have it
};

Places places;

// Starts the places below the target directory of plan at place itself, which becomes the
// job's own, and turns plan to them.
void start_places(const CopyPlace& place, TargetPlan* plan) {
    CopyPlace top = place;
    top.dir = dup(place.dir);
    struct stat st;
    if (top.dir < 0) report_failed(place.path, reason_text(errno));
    else if (fstat(top.dir, &st) == 0) copy_note_written(st);
    places.names.clear();
    places.sources.clear();
    places.below.clear();
    place_chain_push(&places.chain, top);
    plan->below = true;
}

// Climbs out of the places entered until the first keep names are left. A directory above
// that was moved meanwhile is not gone back to: the names from there on are entered again.
void climb_places(size_t keep) {
    while (places.names.size() > keep) {
        // one this job made gets its source's permissions and times once all the threads
        // put in it is there: at once, as a later operand may come back to it
        const CopyPlace& place = place_chain_deepest(&places.chain);
        if (place.made && places.sources.back().st_mode != 0) {
            batches_drain(places.threads);
            keep_attributes_at(place.dir, place.path, places.sources.back());
        }
        places.sources.pop_back();
        if (place_chain_pop(&places.chain) != 0) keep = std::min(keep, places.chain.chain.links.size() - 1);
        places.names.pop_back();
    }
}

// Enters the place below the target directory (shown as dir) that the directories of below
// lead to ("a/b"). Returns it, or nullptr when it can't serve (reported once for all it holds).
const CopyPlace* enter_place(const std::string& dir, const std::string& below) {
    // the files of one directory come one after another: its place is entered once
    if (below != places.below) {
        places.below = below;
        std::vector<std::string> parts;
        for (size_t start = 0, slash; start < below.size(); start = slash + 1) {
            slash = below.find('/', start);
            if (slash == std::string::npos) slash = below.size();
            if (slash > start) parts.push_back(below.substr(start, slash - start));
        }
        size_t common = 0;
        while (common < parts.size() && common < places.names.size() && places.names[common] == parts[common]) common++;
        climb_places(common);
        std::string shown = dir;
        for (const std::string& name : places.names) shown = join_path(shown, name);
        // below a place that can't serve, nothing is made
        for (size_t i = places.names.size(); i < parts.size() && place_chain_deepest(&places.chain).dir >= 0; i++) {
            shown = join_path(shown, parts[i]);
            CopyPlace sub = copy_place_make(&place_chain_deepest(&places.chain), parts[i], shown, 0777);
            place_chain_push(&places.chain, sub);
            places.names.push_back(parts[i]);
            struct stat unknown{};
            places.sources.push_back(i < places.entered->size() ? (*places.entered)[i] : unknown);
        }
    }
    const CopyPlace& place = place_chain_deepest(&places.chain);
    return place.dir >= 0 ? &place : nullptr;
}

// One source of COPY or MOVE, to where the plan puts it (into place, the plan's directory
// when it has one); with /S under the directories of its place below the operand's directory
// (below, "" at the top). seen: the source's stat when the walk that found it has it.
void copy_source(const Source& source, const Found& found, const std::string& below, const TargetPlan& plan,
                 const CopyPlace& place, int kind, const Job& job, const struct stat* seen, Batches* batches = nullptr) {
    std::string target;
    if (target_path(plan, found, &target) != 0)
        return report_failed(source.path, "the target " + escape_name(plan.path) + " gives it no name");
    std::string dir, name;
    split_path(target, &dir, &name);
    // into the target directory opened once, or with /S the place below it; else by the path
    const CopyPlace* into = &place;
    if (plan.below) {
        if (!(into = enter_place(dir, below))) return;
        dir = join_path(dir, below);
        target = join_path(dir, name);
    }
    struct stat st;
    if (seen) st = *seen;
    else if (fstatat(source.at, source.name.c_str(), &st, source.in_tree ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        return report_failed(source.path, reason_text(errno));
    CopyPlace typed = copy_place_typed();
    bool in_place = into->dir >= 0;
    Target to{ in_place ? *into : typed, in_place ? name : target, target };
    if (!source.in_tree && S_ISDIR(st.st_mode)) return copy_directory(source, to, dir, kind, job);
    if (batches && in_place) {
        const std::shared_ptr<void>& with = threads_place_at(batches, *into, &places.for_threads);
        if (with && batches_add(batches, found, with) == 0) return;
    }
    batches_drain(batches);
    copy_one(source, to, kind, job, &st);
}

// The files the operands name (no /S) that go to threads: each one whose target is free, as
// no question is asked for it and nothing is replaced. One that needs a question, a
// directory, or a name another source goes to, is done on the job's own thread once all
// before it are written. Whether a name is free is told by the target directory's names,
// read once: a look at each name there would hold up the threads, which wait for the
// directory's lock that each look takes too.
struct ListedThreads {
    Batches* batches = nullptr;
    std::shared_ptr<void> place;              // the target directory as the threads have it
    bool on = false;                          // the names below are known: sources may go to threads
    std::unordered_set<std::string> taken;    // the target directory's names when it was read, and
                                              // every name a source of the job goes to
};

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

// Reads the names of the target directory. Returns whether they could all be had.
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

// Ends the threads: before a directory, whose tree has threads of its own, and at the end.
void listed_end(ListedThreads* threads) {
    threads->place = nullptr;
    batches_end(threads->batches);
    threads->batches = nullptr;
}

// Gives the file found (an operand's match, reached by its path) to the threads where its
// target is free. Returns 0 when given, or -1 for the job's own thread to deal with it, all
// before it written by then.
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
            const CopyPlace& into = *static_cast<const CopyPlace*>(with);
            std::string to, to_dir, to_name;
            target_path(plan, item, &to);
            split_path(to, &to_dir, &to_name);
            copy_one({ item.at, item.name, item.path, false }, { into, to_name, to, true }, kind, job, &item.st);
        }, nullptr, COPY_BATCH);
        threads->place = threads->batches ? place_for_threads(threads->batches, place) : nullptr;
        threads->on = threads->place != nullptr;
    }
    if (file && threads->on && batches_add(threads->batches, source, threads->place) == 0) return 0;
    batches_drain(threads->batches);
    return -1;
}

// The threads of COPY or MOVE /S: only where no question is asked (/Y), and where the
// target directory holds none of the operands' directories, so that the walk, which never
// enters the target, never meets a copy the threads have made but not yet noted.
Batches* start_subdir_threads(const Job& job, const TargetPlan& plan, int kind) {
    if (!plan.below || plan.mode != TARGET_DIR || !job_has(job, SWITCH_YES)) return nullptr;
    for (const std::string& operand : job.operands) {
        std::string dir, last;
        split_path(operand, &dir, &last);
        if (is_inside(dir, plan.path)) return nullptr;
    }
    return start_tree_threads(kind, job);
}

// The part of path between the operand's directory and its last part: "a/b" of "src/a/b/x.txt".
std::string place_below(const std::string& operand, const std::string& path) {
    std::string operand_dir, last, dir;
    split_path(operand, &operand_dir, &last);
    split_path(path, &dir, &last);
    if (operand_dir.empty()) return dir;
    size_t skip = operand_dir.size() + (operand_dir.back() == '/' ? 0 : 1);
    return dir.size() > skip ? dir.substr(skip) : "";
}

int copy_or_move(const Job& job, int kind) {
    copy_written_clear();
    bool below = job_has(job, SWITCH_SUBDIRS);
    // whether the target must be a directory follows from what was typed, never from which
    // sources exist: more than one operand, a wildcard or /S
    bool many = below || job.operands.size() > 1;
    for (const std::string& operand : job.operands) {
        std::string dir, last;
        split_path(operand, &dir, &last);
        many = many || has_wildcards(last);
    }
    TargetPlan plan;
    std::string where, reason;
    if (plan_target(job.target, many ? 2 : 1, &plan, &where, &reason) != 0) {
        report_failed(where, reason);
        return copy_close(kind, job);
    }
    // the sources are found first (with /S, as the copy goes)
    std::vector<Found> sources;
    OperandWalk ow;
    Found found;
    ow.matched_dir_refusal = kind == KIND_MOVE ? "a directory matched by a wildcard, not moved (/S moves what it holds)"
                                               : "a directory matched by a wildcard, not copied (/S copies what it holds)";
    for (size_t i = 0; !below && i < job.operands.size(); i++)
        for (operand_open(&ow, job.operands[i], MATCH_FILES, false); operand_next(&ow, &found) == 0;) sources.push_back(found);
    bool in_dir = plan.mode != TARGET_NAME;
    CopyPlace place = in_dir ? copy_place_open(plan.mode == TARGET_DIR ? plan.path : plan.dir) : copy_place_typed();
    if (in_dir && place.dir < 0) {
        report_failed(where, reason_text(errno));
        return copy_close(kind, job);
    }
    ListedThreads listed;
    listed_start(&listed, place, sources.size());
    for (Found& source : sources) {
        // "d/" names the directory d, which keeps its name in the target
        while (source.path.size() > 1 && source.path.back() == '/') source.path.pop_back();
        if (copy_listed_on_threads(&listed, source, plan, place, kind, job) == 0) continue;
        copy_source({ AT_FDCWD, source.path, source.path, false }, source, "", plan, place, kind, job, nullptr);
    }
    listed_end(&listed);
    if (below) start_places(place, &plan);
    // what the job writes, and its target, are no sources of it
    ow.left_out = copy_written_by_job;
    places.entered = &ow.entered;
    Batches* batches = start_subdir_threads(job, plan, kind);
    places.threads = batches;
    for (size_t i = 0; below && i < job.operands.size(); i++)
        for (operand_open(&ow, job.operands[i], MATCH_FILES, true); operand_next(&ow, &found) == 0;)
            copy_source({ found.at, found.name, found.path, found.in_walk }, found, place_below(ow.operand, found.path), plan,
                        place, kind, job, found.in_walk ? &found.st : nullptr, batches);
    climb_places(0);
    places.for_threads = nullptr;
    places.threads = nullptr;
    batches_end(batches);
    place_chain_clear(&places.chain);
    if (in_dir) copy_place_close(&place);
    return copy_close(kind, job);
}

}  // namespace

int run_copy(const Job& job) { return copy_or_move(job, KIND_COPY); }

int run_move(const Job& job) { return copy_or_move(job, KIND_MOVE); }
