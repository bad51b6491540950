#pragma once
// The threads of a job over the names its operands find: the names handed to an ordered
// pool in batches, each name reaching its directory by a descriptor of the batches' own
// (the walk closes its own as it goes on), and the lines of the job's own thread (a walk's
// failure, a question) kept after what the threads did before them.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "worker/job.h"
#include "worker/pool.h"
#include "worker/report.h"
#include "worker/threads.h"
#include "worker/walk.h"

// The chunks every job's writer knows: the report's lines (BatchLine), and its own turn for
// what waits; a job's own kinds begin at BATCH_KINDS. A batch's work may call report_done,
// report_failed, report_problem and report_skipped as on the job's own thread: what they
// write goes to the writer as these chunks. The report's other calls are the job's own
// thread's (worker/pool.h, "Threads"). A name the walk found in a directory it checks
// (Found::folder) is given to the work only while that directory stands where the walk
// found it, looked at once for each run of names of one directory in a batch.
enum BatchChunkKind {
    BATCH_DONE = REPORT_DONE,         // BatchLine
    BATCH_FAILED = REPORT_FAILED,     // BatchLine
    BATCH_PROBLEM = REPORT_PROBLEM,   // BatchLine
    BATCH_AFTER = REPORT_KINDS,       // nothing more: the next of the batches' afterwards is due
    BATCH_KINDS,
};
static_assert(int(BATCH_AFTER) >= int(REPORT_KINDS), "the batches' own kinds begin after the report's");

// A line of the report given on a thread, for the writer to write as the report would have.
struct BatchLine {
    int kind;             // a ReportKind
    std::string text;     // REPORT_DONE: the line; else the name
    std::string detail;   // the reason, but for REPORT_DONE
};
inline PoolChunk batch_line_chunk(BatchLine line) {
    return { line.kind, 0, std::move(line.text), std::move(line.detail) };
}
inline BatchLine batch_line_of(PoolChunk& chunk) {
    return { chunk.kind, std::move(chunk.text), std::move(chunk.detail) };
}

constexpr int BATCH_PASSED = -1;      // an outcome without a line: a name passed over

// The batches of a job whose work is a system call or two a name (ATTR, TIME, DEL): large,
// so that the job's own thread, which walks for every thread, hands out and wakes few of
// them, and two on hand a thread (one at work, one waiting), so that the names held stay
// 512 a thread, as with the pool's sixteen of 32.
constexpr size_t BATCH_BRIEF = 256;
constexpr size_t BATCH_BRIEF_AHEAD = 2;

// Threads removing names in one directory at once, at most, where the batches' groups are
// directories: each removal holds the directory's lock, so past three more threads only spun
// on it (a folder of 10,000 files in memory, on 7 threads: 0.18 s and 1.2 s of CPU; at most
// 3 a folder, 0.145 s and 0.83 s), while threads in other folders go on beside them.
constexpr int BATCH_REMOVERS_A_DIRECTORY = 3;

// with: what the caller gave beside the names of the batch, or nullptr.
using BatchWork = std::function<void(const Found& name, void* with, PoolItem* item)>;

struct Batches {
    Pool* pool;
    int most_descriptors;                // that the batches on hand may hold
    BatchWork work;                      // run on a thread for each name
    std::function<void(PoolChunk&)> write;   // the job's own kinds; nullptr: none
    size_t most;                         // names in a batch
    std::shared_ptr<int> dir;            // the directory of the last name gathered
    std::string parent;                  // its path's directory part
    std::shared_ptr<void> with;          // what the names gathered go with
    std::vector<Found> names;            // gathered, not yet handed out
    std::vector<std::shared_ptr<int>> dirs;   // their directories, each closed with the last item that needs it
    std::deque<std::function<void()>> after;  // what waits for the items before it, in item order
};

// Starts the threads of a job (job_threads(helpful)), or returns nullptr for one thread: also where
// the system starts none, and where the descriptors that the batches on hand hold would run short. The job's own lines wait
// for the threads until batches_end. Each function below takes nullptr as one thread.
// ahead: the batches each thread may have on hand, given out and not yet written; helpful:
// the most threads that help the job, where QV_THREADS does not say.
Batches* batches_start(BatchWork work, std::function<void(PoolChunk&)> write, size_t most,
                       size_t ahead = POOL_ITEMS_PER_THREAD, int helpful = THREADS_HELPFUL);
// Adds a name found, with what its work needs beside it (the same for a batch: a new one
// begins where it changes). Returns 0, or -1, adding nothing, for one thread and where no
// descriptor is left for its directory: the caller deals with the name itself, all before
// it written by then.
int batches_add(Batches* batches, const Found& name, const std::shared_ptr<void>& with = nullptr);
// A descriptor of the threads' own of the directory open as at, closed with the last item
// that holds it; where the batches hold as many as the open-file limit leaves them, what
// is on hand is written first, so that the job's own thread always has room. nullptr
// where none can be had.
std::shared_ptr<int> batches_own_directory(Batches* batches, int at);
// Hands the names gathered so far to the threads.
void batches_flush(Batches* batches);
// Runs then on the job's own thread once every name added before it is done and written,
// while the threads go on with those after it: a directory's attributes once all it holds
// is copied, say.
void batches_after(Batches* batches, std::function<void()> then);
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

// What one name comes to: BATCH_DONE with its line in *text, BATCH_FAILED or BATCH_PROBLEM
// with the reason, or BATCH_PASSED. Called on several threads at once.
using NameOutcome = std::function<int(const Found& name, std::string* text)>;
// Gives every name the job's operands stand for (every kind of entry, and with /S all below
// them) to outcome, on threads where there are any, most names to a batch, and reports
// each one's line in the order of the names. A name the walk found comes with its type alone
// where the directory tells it (OperandWalk::types_only): outcome looks at the rest itself
// (found_look) where it needs it, on its own thread. moved_reason: for a job that changes the names,
// the line of a directory that moved meanwhile, whose names are then left as they are
// (Walk::moved_reason); nullptr for one that only reads them.
// ahead: as batches_start's.
void batches_each_name(const Job& job, size_t most, const NameOutcome& outcome, const char* moved_reason = nullptr,
                       size_t ahead = POOL_ITEMS_PER_THREAD);
