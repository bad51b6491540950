#pragma once
// An ordered pool: items handed out to threads in the order they are added, and what each
// gives back written strictly in item order by one writer, the thread that adds them, so a
// job's output is the one a single thread gives. What waits for its turn is held to a
// fixed budget: a thread whose item is not the next to be written waits rather than the
// budget growing. With one thread no thread is started: each item's work runs when it is
// added, and what it gives is written at once.
#include <cstddef>
#include <functional>
#include <string>

constexpr size_t POOL_BUDGET = 1u << 20;   // bytes of results held waiting, at most
constexpr int POOL_ITEMS_PER_THREAD = 16;  // items on hand (added, not yet written) per thread
constexpr size_t POOL_HAND_OVER = 64u << 10;   // an item's thread hands its chunks to the writer
                                                // in lots of this size, and when the item ends

// A piece of an item's result; what it means is the runner's. Each layer's kinds follow
// the one's below (the report's, the batches', then a runner's), and each kind that carries
// more than a text has a record with its maker and its reader beside the kinds (BatchLine
// in batches.h, PieceStart in search_scan.h), so that what a field means is written once.
struct PoolChunk {
    int kind;
    long long value;
    std::string text;
    std::string detail;         // a second text where the kind has one (a failure's reason)
    long long from = 0, to = 0;  // a range of the input where the kind names one
};

struct Pool;
struct PoolItem;
using PoolWork = std::function<void(PoolItem*)>;
using PoolWriter = std::function<void(PoolChunk&)>;   // it may use the chunk up

// Starts threads to run the items' work (none for 1); writer is called on the adding thread
// alone, with each chunk in item order. At most on_hand items are added and not yet
// written (0: POOL_ITEMS_PER_THREAD for each thread), for items that each hold a descriptor.
Pool* pool_start(int threads, PoolWriter writer, size_t budget = POOL_BUDGET, size_t on_hand = 0);
// The threads the pool runs its items on: those the system gave, 1 where it gave none or
// one was asked for (the items then run on the adding thread).
int pool_threads(const Pool* pool);
// Adds an item; while too many are on hand it writes what earlier ones gave and waits.
// Items are begun in their order, except that a thread takes the first whose group (a
// directory their work writes in, say) no other thread is at, where one waits: so that
// the threads' system calls wait less for one another's locks. nullptr: of no group.
void pool_add(Pool* pool, PoolWork work, const void* group = nullptr);
// From an item's work: gives the next chunk of its result.
void pool_put(PoolItem* item, PoolChunk chunk);
// Whether the job is stopping: an item's work may end early, nothing more is written.
bool pool_stopping(const PoolItem* item);
// Stops the job (from the writer too): items not begun are dropped, no chunk is written.
void pool_stop(Pool* pool);
// Waits for every item added so far and writes what they gave: so that a line the adding
// thread writes itself comes after theirs.
void pool_drain(Pool* pool);
// Waits for every item, writes what is left, ends the threads and frees the pool.
// Returns 0, or -1 when the job was stopped.
int pool_end(Pool* pool);
