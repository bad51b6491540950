#pragma once
// The files the operands of COPY or MOVE name (no /S) that go to threads: each one whose
// target is free, as no question is asked for it and nothing is replaced. One that needs a
// question, a directory, or a name another source goes to, is done on the job's own thread
// once all before it are written.
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>

#include "worker/batches.h"
#include "worker/copy_place.h"
#include "worker/copy_target.h"
#include "worker/job.h"

// Whether a name is free is told by the target directory's names, read once: a look at each
// name there would hold up the threads, which wait for the directory's lock that each look
// takes too.
struct ListedThreads {
    Batches* batches = nullptr;
    std::shared_ptr<void> place;              // the target directory as the threads have it
    bool on = false;                          // the names below are known: sources may go to threads
    std::unordered_set<std::string> taken;    // the target directory's names when it was read, and
                                              // every name a source of the job goes to
};

// Reads the names of the target directory open as place, for so many sources. Returns
// whether they could all be had.
bool listed_start(ListedThreads* threads, const CopyPlace& place, size_t sources);
// Gives the file found (an operand's match, reached by its path) to the threads where its
// target is free. Returns 0 when given, or -1 for the job's own thread to deal with it, all
// before it written by then.
int copy_listed_on_threads(ListedThreads* threads, const Found& found, const TargetPlan& plan, const CopyPlace& place,
                           int kind, const Job& job);
// Ends the threads: before a directory, whose tree has threads of its own, and at the end.
void listed_end(ListedThreads* threads);
