#include "worker/copy_below.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "worker/copy_tree.h"
#include "worker/paths.h"
#include "worker/report.h"

namespace {

// The threads of COPY or MOVE /S, by the rule above copy_one (worker/copy_item.h): no
// question is asked where /Y answers them all or /N leaves every existing file; one operand
// is walked, which finds each file once, so that no two files go to one name (two operands
// may each find "a/x.txt", and the second must see the first one's copy); and the target
// directory does not hold the operand's directory, so that the walk, which never enters the
// target, never meets a copy the threads have made but not yet noted.
Batches* below_threads(const Job& job, const TargetPlan& plan, int kind, int into) {
    bool unasked = job_has(job, SWITCH_YES) || job_has(job, SWITCH_NEVER);
    if (plan.mode != TARGET_DIR || !unasked || job.operands.size() != 1) return nullptr;
    std::string dir, last;
    split_path(job.operands[0], &dir, &last);
    if (is_inside(dir, plan.path)) return nullptr;
    return copy_tree_threads(kind, job, into);
}

// The names of the directories of below ("a/b"), from the top down.
std::vector<std::string> below_names(const std::string& below) {
    std::vector<std::string> parts;
    for (size_t start = 0, slash; start < below.size(); start = slash + 1) {
        slash = below.find('/', start);
        if (slash == std::string::npos) slash = below.size();
        if (slash > start) parts.push_back(below.substr(start, slash - start));
    }
    return parts;
}

}  // namespace

void below_start(BelowWalk* walk, const CopyPlace& place, const std::vector<struct stat>* entered,
                 const TargetPlan& plan, int kind, const Job& job) {
    CopyPlace top = place;
    top.dir = dup(place.dir);
    struct stat st;
    if (top.dir < 0) report_failed(place.path, reason_text(errno));
    else if (fstat(top.dir, &st) == 0) copy_note_written(st);
    place_chain_push(&walk->chain, top);
    walk->entered = entered;
    walk->threads = below_threads(job, plan, kind, top.dir);
}

// A directory above that was moved meanwhile is not gone back to: the names from there on
// are entered again.
void below_climb(BelowWalk* walk, size_t keep) {
    while (walk->names.size() > keep) {
        // one this job made gets its source's permissions and times once all the threads
        // put in it is there: at once, as a later operand may come back to it
        const CopyPlace& place = place_chain_deepest(&walk->chain);
        if (place.made && walk->sources.back().st_mode != 0) {
            batches_drain(walk->threads);
            keep_attributes_at(place.dir, place.path, walk->sources.back());
        }
        walk->sources.pop_back();
        if (place_chain_pop(&walk->chain) != 0) keep = std::min(keep, walk->chain.chain.links.size() - 1);
        walk->names.pop_back();
    }
}

const CopyPlace* below_enter(BelowWalk* walk, const std::string& dir, const std::string& below) {
    // the files of one directory come one after another: its place is entered once
    if (below != walk->below) {
        walk->below = below;
        std::vector<std::string> parts = below_names(below);
        size_t common = 0;
        while (common < parts.size() && common < walk->names.size() && walk->names[common] == parts[common]) common++;
        below_climb(walk, common);
        std::string shown = dir;
        for (const std::string& name : walk->names) shown = join_path(shown, name);
        // below a place that can't serve, nothing is made
        for (size_t i = walk->names.size(); i < parts.size() && place_chain_deepest(&walk->chain).dir >= 0; i++) {
            shown = join_path(shown, parts[i]);
            CopyPlace sub = copy_place_make(&place_chain_deepest(&walk->chain), parts[i], shown, 0777);
            place_chain_push(&walk->chain, sub);
            walk->names.push_back(parts[i]);
            struct stat unknown{};
            walk->sources.push_back(i < walk->entered->size() ? (*walk->entered)[i] : unknown);
        }
    }
    const CopyPlace& place = place_chain_deepest(&walk->chain);
    return place.dir >= 0 ? &place : nullptr;
}

void below_stop(BelowWalk* walk) {
    below_climb(walk, 0);
    walk->for_threads = nullptr;
    batches_end(walk->threads);
    walk->threads = nullptr;
    walk->entered = nullptr;
    place_chain_clear(&walk->chain);
}
