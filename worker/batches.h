#pragma once
// The threads of a job over the names its operands find: the names handed to an ordered
// pool in batches of one directory's, each batch reaching its directory by a descriptor of
// its own (the walk closes its own as it goes on), and the lines of the job's own thread
// (a walk's failure, a question) kept after what the threads did before them.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "worker/pool.h"
#include "worker/walk.h"

// The chunks every job's writer knows; a job's own kinds begin at BATCH_KINDS.
enum BatchChunkKind {
    BATCH_DONE,      // text a line of an item done
    BATCH_FAILED,    // text the name, detail the reason: a failed item
    BATCH_PROBLEM,   // text the name, detail the reason: told only
    BATCH_KINDS,
};

using BatchWork = std::function<void(const Found& name, PoolItem* item)>;

struct Batches {
    Pool* pool;
    BatchWork work;                      // run on a thread for each name
    std::function<void(PoolChunk&)> write;   // the job's own kinds; nullptr: none
    size_t most;                         // names in a batch
    std::shared_ptr<int> dir;            // the directory of the names gathered
    std::string parent;                  // their paths' directory part
    std::vector<Found> names;            // gathered, not yet handed out
};

// Starts the threads of a job (job_threads()), or returns nullptr for one thread: also where
// the descriptors that the batches on hand hold would run short. The job's own lines wait
// for the threads until batches_end. Each function below takes nullptr as one thread.
Batches* batches_start(BatchWork work, std::function<void(PoolChunk&)> write, size_t most);
// Adds a name found. Returns 0, or -1, adding nothing, for one thread and where no
// descriptor is left for its directory: the caller deals with the name itself, all before
// it written by then.
int batches_add(Batches* batches, const Found& name);
// Hands the names gathered so far to the threads.
void batches_flush(Batches* batches);
// Hands them out and waits until every item so far is written: before a question.
void batches_drain(Batches* batches);
// Waits for every item, ends the threads and frees the batches. Returns 0, or -1 when the job was stopped.
int batches_end(Batches* batches);

// Gives an item's line: BATCH_DONE, BATCH_FAILED or BATCH_PROBLEM.
void batch_put(PoolItem* item, int kind, const std::string& text, const std::string& detail = "");
// An item's outcome of one of those kinds, text its line when done, else the reason for
// name: given from a thread, or reported by the job's own thread.
void batch_put_outcome(PoolItem* item, int kind, const std::string& name, const std::string& text);
void batch_report(int kind, const std::string& name, const std::string& text);
