#pragma once
// An ordered pool: items handed out to threads in the order they are added, and what each
// gives back written strictly in item order by one writer, the thread that adds them, so a
// job's output is the one a single thread gives. What waits for its turn is held to a
// fixed budget: a thread whose item is not the next to be written waits rather than the
// budget growing. With one thread no thread is started: each item's work runs when it is
// added, and what it gives is written at once.
//
// Threads: the rules of every job on threads.
//
// The job's own thread is the one that runs the job: it walks, adds the items, asks, and is
// the pool's writer. An item's thread is one the pool started (on_job_thread() is false).
//
//   shared state                                  guard or owner
//   Pool: on_hand, waiting, held, busy, ending,   Pool::lock
//     group_most, PoolItem::chunks, done
//   Pool::stopping                                atomic (items read it without the lock)
//   PoolItem::kept, kept_bytes                    the item's thread alone, till it hands over
//   the report: pending, counts, streams,         the job's own thread (require_job_thread);
//     wait_for_threads, clean_up_before_exit       an item's lines are diverted (below)
//   report's divert_put, divert_to                thread_local
//   Batches (names, dirs, after), running,        the job's own thread; Batches::work is
//     writing; remove_tree's stayed                 read, never changed, by the items
//   batches' descriptors_held                     atomic
//   FolderSeen: identity, name, path, reason      made by the walk before any item holds it,
//                                                   then read only; told is atomic
//   cleanup: watched[], place_taken[], ending     atomic; own_place and held_mask thread_local;
//                                                   ignored_here set before any thread starts
//   change_mode_at's "no fchmodat2", escape's     atomic: any thread may be the first to learn
//     utf8_state, copy_item's verified_count,
//     search's bytes and files
//   copy_file's no_clone_devices, search_scan's   thread_local
//     buffers and readers, search's out
//   the terminal, tty, line_edit's editor, ask's  the job's own thread (require_job_thread in
//     script, the pager, the progress line         ask, tty, line_edit, the pager; the
//                                                   progress line shows on it alone)
//   job_threads' count, the tests' seams          the job's own thread, set before any item
//     (thread_start_refused, fchmodat2_refused,     (a hook called on a thread guards itself)
//     names_exact_refused, walk_listed_hook,
//     copy_names_read_hook, copy_written_hook,
//     copy_sources_held_hook)
//   lines' and phrase_find's "wide" and "wider"   function-static consts: initialised once
//     (AVX2, AVX-512)
//
// What an item's work may call: the file system through the descriptors it was given;
// pool_put and pool_stopping on its own item; report_done, report_failed, report_problem and
// report_skipped, which on its thread give their line to the writer as chunks (report_divert);
// batch_put; folder_may_change; found_look on its own names (its failure is a report_failed);
// cleanup_watch, cleanup_hold and cleanup_release for its own temporary file; the leaves that
// keep no state (paths, dates, escape_name and escape_name_to, files). No other
// call of the report, no question, nothing of the terminal: those check on_job_thread() and
// abort. pool_add, pool_drain, pool_end, batches_* but batch_put, and the walk are the job's
// own thread's alone.
//
// Orders guaranteed: each item's chunks are written in the order it gave them, the items'
// in the order they were added, whatever thread did them; a line the job's own thread
// writes itself (a walk's failure, a question) comes after every item added before it (the
// report drains the pool first); batches_after's work runs on the job's own thread once
// every item added before it is written, while the threads go on with those after it. An
// item, and all its work holds, is let go only once its last chunk is written, so a chunk may
// point at what the item holds: an item a thread gives back to the job's own thread (a name
// another process took, COPY_NAME_TAKEN; a tree's file of several links, COPY_LINKED) is
// done there by the writer, in item order, as one thread does it.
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
// directory their work writes in, say) no other thread is at, where one waits, and that no
// more threads are at one group at once than pool_bound_groups allows (a thread with no
// other item to take waits): so that the threads' system calls wait less for one another's
// locks. nullptr: of no group.
void pool_add(Pool* pool, PoolWork work, const void* group = nullptr);
// At most most threads at one group at once, from now on (a pool starts with no bound).
// The job's own thread, before it adds an item.
void pool_bound_groups(Pool* pool, int most);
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
