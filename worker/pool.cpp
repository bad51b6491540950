#include "worker/pool.h"

#include "worker/threads.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

struct PoolItem {
    Pool* pool;
    PoolWork work;
    const void* group;
    std::deque<PoolChunk> chunks;   // given, not yet written
    bool done = false;
    std::deque<PoolChunk> kept;     // given, not yet handed to the writer: the item's thread's alone
    size_t kept_bytes = 0;
};

struct Pool {
    int threads;
    PoolWriter writer;
    size_t budget;
    std::mutex lock;
    std::condition_variable to_workers;   // an item to take, or the end
    std::condition_variable to_writer;    // a chunk given, or an item done
    std::condition_variable to_givers;    // room in the budget, or a new next item
    std::deque<std::unique_ptr<PoolItem>> on_hand;   // added, not yet written, in item order
    std::deque<PoolItem*> waiting;                   // added, not yet begun
    size_t held = 0;                                 // bytes of chunks not yet written
    size_t most_on_hand;
    std::vector<const void*> busy;                   // the groups of the items at work
    int group_most = INT_MAX;                        // threads at one group at once, at most
    std::atomic<bool> stopping{ false };   // read by the work of items without the lock
    bool ending = false;
    std::vector<pthread_t> workers;
};

namespace {

constexpr size_t POOL_STACK = 1u << 20;

size_t chunk_bytes(const PoolChunk& chunk) { return sizeof chunk + chunk.text.capacity() + chunk.detail.capacity(); }

// Hands what the item's thread has kept to the writer, once the budget has room for it.
// Called with the lock held.
void hand_over(PoolItem* item, std::unique_lock<std::mutex>& hold) {
    Pool* pool = item->pool;
    size_t size = item->kept_bytes;
    // the next item to be written waits only for its own chunks, which the writer takes next:
    // so the budget holds, but for what one thread keeps, and no thread waits for one that
    // waits for it
    pool->to_givers.wait(hold, [&] {
        bool next = pool->on_hand.front().get() == item;
        return pool->stopping || pool->held + size <= pool->budget || (next && item->chunks.empty());
    });
    if (!pool->stopping) {
        pool->held += size;
        for (PoolChunk& chunk : item->kept) item->chunks.push_back(std::move(chunk));
    }
    item->kept.clear();
    item->kept_bytes = 0;
    pool->to_writer.notify_one();
}

int threads_at(const Pool* pool, const void* group) {
    return group ? int(std::count(pool->busy.begin(), pool->busy.end(), group)) : 0;
}

// The item a thread takes: the first that waits whose group no thread is at, else the
// first whose group has room for another thread, else none (the thread
// waits for one to end). A group's items are begun in their order, so the oldest item not
// yet written, when it waits, has no thread at its group (the items before it are all
// done) and is the one the next free thread takes: a thread that waits for the budget
// always has the writer's next item being done ahead of it.
PoolItem* take_item(Pool* pool) {
    size_t at = 0, count = pool->waiting.size();
    while (at < count && threads_at(pool, pool->waiting[at]->group) > 0) at++;
    for (size_t room = 0; at == count && room < count; room++)
        if (threads_at(pool, pool->waiting[room]->group) < pool->group_most) at = room;
    if (at == count) return nullptr;
    PoolItem* item = pool->waiting[at];
    pool->waiting.erase(pool->waiting.begin() + long(at));
    if (item->group) pool->busy.push_back(item->group);
    return item;
}

void* run_worker(void* arg) {
    Pool* pool = static_cast<Pool*>(arg);
    mark_item_thread();
    std::unique_lock<std::mutex> hold(pool->lock);
    for (;;) {
        PoolItem* item;
        while (!(item = take_item(pool))) {
            if (pool->ending && pool->waiting.empty()) return nullptr;
            pool->to_workers.wait(hold);
        }
        if (!pool->stopping) {
            hold.unlock();
            item->work(item);
            hold.lock();
        }
        if (!item->kept.empty()) hand_over(item, hold);
        // a thread kept out of a full group may take its next item now
        bool full = threads_at(pool, item->group) >= pool->group_most;
        if (item->group) pool->busy.erase(std::find(pool->busy.begin(), pool->busy.end(), item->group));
        item->done = true;
        pool->to_writer.notify_one();
        if (pool->ending && pool->waiting.empty()) pool->to_workers.notify_all();
        else if (full && !pool->waiting.empty()) pool->to_workers.notify_one();
    }
}

// Writes the chunks of the items at the front that are there, and lets go of the items done.
// Called and returns with the lock held. Returns whether anything was written or let go.
bool write_ready(Pool* pool, std::unique_lock<std::mutex>& hold) {
    bool moved = false;
    while (!pool->on_hand.empty()) {
        PoolItem* next = pool->on_hand.front().get();
        if (!next->chunks.empty()) {
            std::deque<PoolChunk> taken;
            taken.swap(next->chunks);
            size_t size = 0;
            // the writer may stop the pool, which takes the lock
            hold.unlock();
            for (PoolChunk& chunk : taken) {
                size += chunk_bytes(chunk);
                if (!pool->stopping) pool->writer(chunk);
            }
            hold.lock();
            pool->held -= size;
        } else if (next->done) {
            pool->on_hand.pop_front();
        } else {
            break;
        }
        moved = true;
        pool->to_givers.notify_all();
    }
    return moved;
}

}  // namespace

Pool* pool_start(int threads, PoolWriter writer, size_t budget, size_t on_hand) {
    Pool* pool = new Pool;
    pool->threads = threads > 1 ? threads : 1;
    pool->writer = std::move(writer);
    pool->budget = budget;
    pool->most_on_hand = on_hand ? on_hand : size_t(pool->threads) * POOL_ITEMS_PER_THREAD;
    if (pool->threads == 1) return pool;
    // the threads take no signal: the main thread alone cleans up and gives the terminal back
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    // a thread needs little stack: its buffers are its own on the heap
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, POOL_STACK);
    for (int i = 0; i < pool->threads; i++) {
        pthread_t worker;
        if (thread_start(&worker, &attr, run_worker, pool) != 0) break;
        pool->workers.push_back(worker);
    }
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // where the system gives fewer threads the job goes on with those it gave, or with none
    if (pool->workers.empty()) pool->threads = 1;
    return pool;
}

void pool_add(Pool* pool, PoolWork work, const void* group) {
    if (pool->threads == 1) {
        PoolItem item{ pool, std::move(work), group, {}, false, {}, 0 };
        if (!pool->stopping) item.work(&item);
        return;
    }
    std::unique_lock<std::mutex> hold(pool->lock);
    while (pool->on_hand.size() >= pool->most_on_hand && !pool->stopping)
        if (!write_ready(pool, hold)) pool->to_writer.wait(hold);
    if (pool->stopping) return;
    pool->on_hand.push_back(std::make_unique<PoolItem>(PoolItem{ pool, std::move(work), group, {}, false, {}, 0 }));
    pool->waiting.push_back(pool->on_hand.back().get());
    pool->to_workers.notify_one();
    write_ready(pool, hold);
}

void pool_put(PoolItem* item, PoolChunk chunk) {
    Pool* pool = item->pool;
    if (pool->threads == 1) {
        if (!pool->stopping) pool->writer(chunk);
        return;
    }
    if (pool->stopping) return;
    // kept by the item's thread until there is enough to be worth the lock
    item->kept_bytes += chunk_bytes(chunk);
    item->kept.push_back(std::move(chunk));
    if (item->kept_bytes < POOL_HAND_OVER) return;
    std::unique_lock<std::mutex> hold(pool->lock);
    hand_over(item, hold);
}

int pool_threads(const Pool* pool) { return pool->threads; }

void pool_bound_groups(Pool* pool, int most) {
    std::lock_guard<std::mutex> hold(pool->lock);
    pool->group_most = most > 0 ? most : 1;
}

bool pool_stopping(const PoolItem* item) { return item->pool->stopping; }

void pool_stop(Pool* pool) {
    if (pool->threads == 1) {
        pool->stopping = true;
        return;
    }
    std::lock_guard<std::mutex> hold(pool->lock);
    pool->stopping = true;
    for (PoolItem* item : pool->waiting) item->done = true;
    pool->waiting.clear();
    pool->to_givers.notify_all();
    pool->to_writer.notify_all();
}

void pool_drain(Pool* pool) {
    if (pool->threads == 1) return;
    std::unique_lock<std::mutex> hold(pool->lock);
    while (!pool->on_hand.empty())
        if (!write_ready(pool, hold)) pool->to_writer.wait(hold);
}

int pool_end(Pool* pool) {
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->ending = true;
        pool->to_workers.notify_all();
    }
    pool_drain(pool);
    for (pthread_t worker : pool->workers) pthread_join(worker, nullptr);
    int status = pool->stopping ? -1 : 0;
    delete pool;
    return status;
}
