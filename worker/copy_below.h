#pragma once
// The places below the target directory that COPY and MOVE /S put files into, as the walk
// of the operands comes to their sources: made where missing and entered one name at a
// time from the target down, each inside the one above it and never through a symbolic
// link. The walk's record lives on the job's stack, from below_start to below_stop.
#include <cstddef>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "worker/batches.h"
#include "worker/copy_place.h"
#include "worker/copy_target.h"
#include "worker/job.h"

struct BelowWalk {
    PlaceChain chain;                // the target first, then each directory entered
    std::vector<std::string> names;  // the name of each directory entered, below the target
    std::string below;               // the place entered last, as below_enter was given it
    std::vector<struct stat> sources;                    // the source directory of each name (st_mode 0: not known)
    const std::vector<struct stat>* entered = nullptr;   // the source directories the operands' walk is in
    Batches* threads = nullptr;                // the job's threads, which write into the places; nullptr: none
    std::shared_ptr<void> for_threads;         // the place entered last as the threads have it
};

// Starts the places at the target directory of plan, open as place (the job's own from
// now on). entered: the source directories the operands' walk is in, read as each place is
// made. The job gets threads where plan and job allow them.
void below_start(BelowWalk* walk, const CopyPlace& place, const std::vector<struct stat>* entered,
                 const TargetPlan& plan, int kind, const Job& job);
// Enters the place below the target directory (shown as dir) that the directories of below
// lead to ("a/b"). Returns it, or nullptr when it can't serve (reported once for all it holds).
const CopyPlace* below_enter(BelowWalk* walk, const std::string& dir, const std::string& below);
// Climbs out of the places entered until the first keep names are left.
void below_climb(BelowWalk* walk, size_t keep);
// Climbs out of every place, ends the threads and closes what the walk holds.
void below_stop(BelowWalk* walk);
