#include "worker/copy.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "worker/copy_below.h"
#include "worker/copy_item.h"
#include "worker/copy_listed.h"
#include "worker/copy_place.h"
#include "worker/copy_target.h"
#include "worker/copy_tree.h"
#include "worker/escape.h"
#include "worker/operands.h"
#include "worker/paths.h"
#include "worker/report.h"
#include "worker/wildcards.h"

namespace {

// What every source of one COPY or MOVE goes by.
struct CopyJob {
    const Job& job;
    int kind;
    const TargetPlan& plan;
    const CopyPlace& place;   // the plan's directory opened once, or the current directory
    BelowWalk* below;         // /S: the places below the target directory; else nullptr
};

// Whether the operand, without wildcards, names a directory (through a link too).
bool names_a_directory(const std::string& operand) {
    std::string dir, last;
    split_path(operand, &dir, &last);
    struct stat st;
    return !has_wildcards(last) && stat(literal_path(operand).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the job's target as a plan. Returns 0, or -1 (reported).
int read_target(const Job& job, TargetPlan* plan) {
    std::string where = target_looked_at(job.target), reason;
    struct stat st{};
    TargetLook look{ .err = stat(where.c_str(), &st) == 0 ? 0 : errno, .mode = st.st_mode };
    bool many = target_takes_many(job);
    look.one_folder = !many && job.operands.size() == 1 && names_a_directory(job.operands[0]);
    if (plan_target(job.target, many, look, plan, &reason) == 0) return 0;
    report_failed(where, reason);
    return -1;
}

// One source of COPY or MOVE, to where the plan puts it (into the plan's directory when it
// has one); with /S under the directories of its place below the operand's directory
// (below, "" at the top). Within a tree the walk's look at it serves.
void copy_source(const CopyJob& copy, const Source& source, const Found& found, const std::string& below) {
    std::string target;
    if (target_path(copy.plan, found, &target) != 0)
        return report_failed(source.path, "the target " + escape_name(copy.plan.path) + " gives it no name");
    std::string dir, name;
    split_path(target, &dir, &name);
    // into the target directory opened once, or with /S the place below it; else by the path
    const CopyPlace* into = &copy.place;
    if (copy.below) {
        if (!(into = below_enter(copy.below, dir, below))) return;
        dir = join_path(dir, below);
        target = join_path(dir, name);
    }
    struct stat st;
    if (source.in_tree) st = found.st;
    else if (fstatat(source.at, source.name.c_str(), &st, 0) != 0) return report_failed(source.path, found_reason(found, errno));
    CopyPlace typed = copy_place_typed();
    bool in_place = into->dir >= 0;
    Target to{ .place = in_place ? *into : typed, .name = in_place ? name : target, .path = target };
    if (!source.in_tree && S_ISDIR(st.st_mode)) return copy_directory(source, to, dir, copy.kind, copy.job);
    Batches* threads = copy.below ? copy.below->threads : nullptr;
    if (threads && in_place && !copy_made_anew(st)) {
        const std::shared_ptr<void>& with = copy_place_for_threads(threads, *into, &copy.below->for_threads);
        if (with && batches_add(threads, found, with) == 0) return;
    }
    batches_drain(threads);
    copy_one(source, to, copy.kind, copy.job, &st);
}

// Whether no two sources of the job go to one name: those of one operand, each under its
// own name in the target directory (with /S, at its place below it).
bool names_apart(const Job& job, const TargetPlan& plan) {
    return job.operands.size() == 1 && plan.mode == TARGET_DIR;
}

// The sources of a job without /S, one at a time: those found before any is copied, then
// the rest of one pattern's matches as its walk finds them, where that comes to the same.
struct ListedSources {
    std::vector<Found> found;
    size_t next = 0;
    OperandWalk* walk = nullptr;   // finds the rest; nullptr: none
};

// "d/" names the directory d, which keeps its name in the target
void keep_trailing_name(Found* found) {
    while (found->path.size() > 1 && found->path.back() == '/') found->path.pop_back();
}

// Finds more sources of the operand open in ow, till it has no more or most are held.
void find_more(OperandWalk* ow, size_t most, ListedSources* sources) {
    for (Found found; sources->found.size() < most && operand_next(ow, &found) == 0;) {
        keep_trailing_name(&found);
        sources->found.push_back(std::move(found));
    }
}

// The sources the operands name (no /S), found before any is copied.
void find_sources(const std::vector<std::string>& operands, OperandWalk* ow, ListedSources* sources) {
    for (const std::string& operand : operands)
        if (operand_open(ow, operand, MATCH_FILES, false) == 0) find_more(ow, SIZE_MAX, sources);
}

// The sources of a job without /S. The job's one pattern's first matches (as many as tell
// whether threads are worth starting) are found first, and the rest as they are copied
// where nothing the job writes can change what its walk finds (the target is another
// directory) and the walk can say its lines at once; else every source before any is copied.
void find_listed_sources(const Job& job, const CopyPlace& place, OperandWalk* ow, ListedSources* sources) {
    if (job.operands.size() != 1) return find_sources(job.operands, ow, sources);
    if (operand_open(ow, job.operands[0], MATCH_FILES, false) != 0) return;
    find_more(ow, LISTED_FEWEST, sources);
    bool more = ow->walking && !ow->done;
    // the target another directory than the one the walk reads
    struct stat target;
    bool apart = more && place.dir >= 0 && (fstat(place.dir, &target) != 0 || !operand_walks_in(ow, target));
    if (apart && operand_find_ahead(ow) == 0) {
        sources->walk = ow;
        return;
    }
    find_more(ow, SIZE_MAX, sources);
}

// The next source to copy. Returns 0 with *found, or -1 at the end.
int next_source(ListedSources* sources, Found* found) {
    if (sources->next < sources->found.size()) {
        *found = std::move(sources->found[sources->next++]);
        return 0;
    }
    if (!sources->walk || operand_next(sources->walk, found) != 0) return -1;
    keep_trailing_name(found);
    return 0;
}

// The files the operands name, each reached by its path, to threads where they may go.
void copy_listed(const CopyJob& copy, ListedSources* sources) {
    if (copy_sources_held_hook) copy_sources_held_hook(sources->found.size());
    ListedThreads listed;
    listed.names_apart = names_apart(copy.job, copy.plan);
    listed_start(&listed, copy.place, sources->found.size() + (sources->walk ? 1 : 0));
    for (Found source; next_source(sources, &source) == 0;) {
        if (copy_listed_on_threads(&listed, source, copy.plan, copy.kind, copy.job) == 0) continue;
        // a link a wildcard matched is copied as the link it was found as; MOVE moves any link as itself
        bool as_link = (!source.named || copy.kind == KIND_MOVE) && S_ISLNK(source.st.st_mode);
        copy_source(copy, { .at = AT_FDCWD, .name = source.path, .path = source.path, .in_tree = as_link }, source, "");
    }
    listed_end(&listed);
}

// With /S: every file below the operands' directories, as their walk comes to it, to its
// place below the target directory.
void copy_below(const CopyJob& copy, OperandWalk* ow) {
    Found found;
    for (const std::string& operand : copy.job.operands) {
        // a directory named as it is goes whole, as without /S: "COPY src t /S" makes t/src
        if (names_a_directory(operand)) {
            ListedSources named;
            find_sources({ operand }, ow, &named);
            copy_listed(copy, &named);
            continue;
        }
        for (operand_open(ow, operand, MATCH_FILES, true); operand_next(ow, &found) == 0;)
            copy_source(copy, { .at = found.at, .name = found.name, .path = found.path, .in_tree = found.in_walk }, found,
                        place_below(ow->operand, found.path));
    }
}

// Whether the /S walk of an operand's directory could meet what the job writes: where the
// target's directory lies inside that tree, or holds it.
bool walk_meets_target(const Job& job, const TargetPlan& plan) {
    std::string target = plan.mode == TARGET_DIR ? plan.path : plan.dir;
    if (target.empty()) target = ".";
    for (const std::string& operand : job.operands) {
        std::string dir, last;
        split_path(operand, &dir, &last);
        if (dir.empty()) dir = ".";
        if (is_inside(target, dir) || is_inside(dir, target)) return true;
    }
    return false;
}

int copy_or_move(const Job& job, int kind) {
    TargetPlan plan;
    bool planned = read_target(job, &plan) == 0;
    bool below = job_has(job, SWITCH_SUBDIRS);
    // the walk leaves out what the job wrote only where it could meet it: elsewhere a file
    // the job moved by its name would be the other names of that file too, left behind
    bool meets = planned && below && walk_meets_target(job, plan);
    copy_written_clear(meets, planned && names_apart(job, plan));
    if (!planned) return copy_close(kind, job);
    OperandWalk ow;
    ow.matched_dir_refusal = kind == KIND_MOVE ? "a directory matched by a wildcard, not moved (/S moves what it holds)"
                                               : "a directory matched by a wildcard, not copied (/S copies what it holds)";
    bool in_dir = plan.mode != TARGET_NAME;
    CopyPlace place = in_dir ? copy_place_open(plan.mode == TARGET_DIR ? plan.path : plan.dir) : copy_place_typed();
    int place_err = errno;
    // the sources are found first, or as the copy goes (with /S, and those of one pattern)
    ListedSources sources;
    if (!below) find_listed_sources(job, place, &ow, &sources);
    if (in_dir && place.dir < 0) {
        errno = place_err;
        report_failed(target_looked_at(job.target), reason_text(errno));
        return copy_close(kind, job);
    }
    if (!below) {
        copy_listed({ .job = job, .kind = kind, .plan = plan, .place = place, .below = nullptr }, &sources);
    } else {
        // what the job writes, and its target, are no sources of it
        if (meets) ow.left_out = copy_written_by_job;
        BelowWalk walk;
        below_start(&walk, place, &ow.entered, plan, kind, job);
        copy_below({ .job = job, .kind = kind, .plan = plan, .place = place, .below = &walk }, &ow);
        below_stop(&walk);
    }
    if (in_dir) copy_place_close(&place);
    return copy_close(kind, job);
}

}  // namespace

void (*copy_sources_held_hook)(size_t held) = nullptr;

int run_copy(const Job& job) { return copy_or_move(job, KIND_COPY); }

int run_move(const Job& job) { return copy_or_move(job, KIND_MOVE); }
