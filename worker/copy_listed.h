#pragma once
// The files the operands of COPY or MOVE name (no /S) that go to threads, by the rule above
// copy_one (worker/copy_item.h): each one whose target name is free, for which no question
// is asked and nothing is replaced, as the target directory's names, read once, tell. One
// that needs a question, a directory, or a name another source goes to, is done on the
// job's own thread once all before it are written.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "worker/batches.h"
#include "worker/copy_place.h"
#include "worker/copy_target.h"
#include "worker/job.h"

constexpr size_t LISTED_FEWEST = 64;   // sources for which threads are worth starting

// Whether a name is free is told by the target directory's names, read once: a look at each
// name there would hold up the threads, which wait for the directory's lock that each look
// takes too.
struct ListedThreads {
    Batches* batches = nullptr;
    std::optional<CopyPlace> read;            // the target directory with its names read; none:
                                              // every source stays on the job's own thread
    const CopyPlace* opened = nullptr;        // the target directory as the job opened it, names unread
    std::shared_ptr<void> place;              // it as the threads have it
    std::unordered_set<std::string> taken;    // the target directory's names when it was read, and
                                              // every name a source of the job goes to
    bool names_apart = false;                 // no two sources go to one name (the matches of one
                                              // pattern, each under its own): none is added to taken
};

// Reads the names of the target directory open as place, where so many sources are worth
// threads. Returns 0, or -1 where no source goes to threads.
int listed_start(ListedThreads* threads, const CopyPlace& place, size_t sources);
// Gives the file found (an operand's match, reached by its path) to the threads where its
// target is free. Returns 0 when given, or -1 for the job's own thread to deal with it, all
// before it written by then.
int copy_listed_on_threads(ListedThreads* threads, const Found& found, const TargetPlan& plan, int kind, const Job& job);
// Ends the threads: before a directory, whose tree has threads of its own, and at the end.
void listed_end(ListedThreads* threads);
