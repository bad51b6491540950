#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "worker/ask.h"
#include "worker/pool.h"
#include "worker/report.h"
#include "worker/threads.h"

namespace {

// A writer that keeps what it is given, as "item.chunk" words.
struct Written {
    std::vector<std::string> words;
    PoolWriter writer() {
        return [this](PoolChunk& chunk) { words.push_back(std::to_string(chunk.value) + "." + chunk.text); };
    }
};

std::vector<std::string> in_order(int items, int chunks) {
    std::vector<std::string> words;
    for (int i = 0; i < items; i++)
        for (int c = 0; c < chunks; c++) words.push_back(std::to_string(i) + "." + std::to_string(c));
    return words;
}

}  // namespace

TEST(Pool, ResultsAreWrittenInItemOrderWhateverOrderTheyEndIn) {
    for (int threads : { 1, 2, 4, 9 }) {
        SCOPED_TRACE(threads);
        Written written;
        std::atomic<int> last_given{ 0 };
        Pool* pool = pool_start(threads, written.writer());
        constexpr int ITEMS = 200, CHUNKS = 3;
        for (int i = 0; i < ITEMS; i++) {
            pool_add(pool, [i, threads, &last_given](PoolItem* item) {
                // with threads the first item of every ten ends after the next one has given all
                if (threads > 1 && i % 10 == 0 && i + 1 < ITEMS)
                    while (last_given.load() < i + 1) std::this_thread::yield();
                for (int c = 0; c < CHUNKS; c++) pool_put(item, { 0, i, std::to_string(c), "" });
                int seen = last_given.load();
                while (seen < i && !last_given.compare_exchange_weak(seen, i)) {}
            });
        }
        EXPECT_EQ(pool_end(pool), 0);
        EXPECT_EQ(written.words, in_order(ITEMS, CHUNKS));
    }
}

TEST(Pool, OneThreadRunsEachItemAtOnceOnTheCaller) {
    Written written;
    Pool* pool = pool_start(1, written.writer());
    std::thread::id caller = std::this_thread::get_id(), ran;
    pool_add(pool, [&](PoolItem* item) {
        ran = std::this_thread::get_id();
        pool_put(item, { 0, 0, "a", "" });
    });
    EXPECT_EQ(ran, caller);
    EXPECT_EQ(written.words, std::vector<std::string>{ "0.a" });
    EXPECT_EQ(pool_end(pool), 0);
}

TEST(Pool, ResultsWaitingStayWithinTheBudget) {
    constexpr size_t BUDGET = 4096, TEXT = 4000;
    constexpr int THREADS = 4, ITEMS = 64, CHUNKS = 64;
    // given counts a chunk before it is given, so each thread may be one chunk ahead of it,
    // and keeps a lot before it hands it over; the next item to be written may hand over a
    // lot while the writer writes the one before
    std::atomic<long> given{ 0 }, written{ 0 }, most{ 0 };
    auto note_held = [&](long now) {
        long seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
    };
    // a slow writer: the threads give faster than it writes
    auto writer = [&](PoolChunk& chunk) {
        volatile unsigned sum = 0;
        for (unsigned k = 0; k < 4000; k++) sum = sum + unsigned(chunk.text[k % TEXT]) * k;
        written += long(chunk.text.size());
    };
    Pool* pool = pool_start(THREADS, writer, BUDGET);
    for (int i = 0; i < ITEMS; i++) {
        pool_add(pool, [&](PoolItem* item) {
            for (int c = 0; c < CHUNKS; c++) {
                note_held(given.fetch_add(long(TEXT)) + long(TEXT) - written.load());
                pool_put(item, { 0, 0, std::string(TEXT, 'x'), "" });
            }
        });
    }
    EXPECT_EQ(pool_end(pool), 0);
    EXPECT_EQ(written.load(), long(ITEMS) * CHUNKS * long(TEXT));
    EXPECT_LE(most.load(), long(BUDGET + (THREADS + 2) * (POOL_HAND_OVER + TEXT)));
}

TEST(Pool, StopDropsWhatIsNotWrittenAndEndsTheWorkEarly) {
    for (int threads : { 1, 4 }) {
        SCOPED_TRACE(threads);
        Pool* pool = nullptr;
        std::vector<long> written;
        pool = pool_start(threads, [&](PoolChunk& chunk) {
            written.push_back(chunk.value);
            if (chunk.value == 10) pool_stop(pool);
        });
        std::atomic<int> begun{ 0 }, ended_early{ 0 };
        std::atomic<bool> twentieth_begun{ false };
        for (int i = 0; i < 1000; i++) {
            pool_add(pool, [&, i](PoolItem* item) {
                begun++;
                // the item written last waits until a later one has begun on a thread, which
                // then goes on until it sees the stop
                if (threads > 1 && i == 10)
                    while (!twentieth_begun) std::this_thread::yield();
                if (threads > 1 && i == 20) {
                    twentieth_begun = true;
                    while (!pool_stopping(item)) std::this_thread::yield();
                    ended_early++;
                }
                pool_put(item, { 0, i, "", "" });
            });
        }
        EXPECT_EQ(pool_end(pool), -1);
        std::vector<long> first(11);
        for (int i = 0; i <= 10; i++) first[size_t(i)] = i;
        EXPECT_EQ(written, first);
        // no more begun than were on hand when the stop came
        EXPECT_LE(begun.load(), threads == 1 ? 11 : 11 + threads * POOL_ITEMS_PER_THREAD);
        EXPECT_EQ(ended_early.load(), threads > 1 ? 1 : 0);
    }
}

TEST(Pool, ThreadsTakeNoSignal) {
    std::atomic<bool> blocked{ false };
    Pool* pool = pool_start(2, [](PoolChunk&) {});
    pool_add(pool, [&](PoolItem*) {
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        blocked = sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM) && sigismember(&mask, SIGHUP);
    });
    EXPECT_EQ(pool_end(pool), 0);
    EXPECT_TRUE(blocked.load());
    sigset_t own;
    pthread_sigmask(SIG_SETMASK, nullptr, &own);
    EXPECT_FALSE(sigismember(&own, SIGINT));
}

// Two threads, one at an item of group X that waits for a while: the other, free, passes
// over the next item of X for one of group Y.
TEST(Pool, AFreeThreadTakesAnItemOfAGroupNoThreadIsAt) {
    Written written;
    Pool* pool = pool_start(2, written.writer());
    int x = 0, y = 0;
    std::atomic<bool> added{ false }, y_begun{ false }, first_x_over{ false };
    std::atomic<bool> y_begun_during_first_x{ false };
    // the first item keeps a thread until every item is added, so that the other goes to
    // X's first item and this one then chooses among those left
    pool_add(pool, [&](PoolItem* item) {
        while (!added) std::this_thread::yield();
        pool_put(item, { 0, 0, "p", "" });
    });
    pool_add(pool, [&](PoolItem* item) {
        for (int i = 0; i < 2000 && !y_begun; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        y_begun_during_first_x = y_begun.load();
        first_x_over = true;
        pool_put(item, { 0, 1, "x", "" });
    }, &x);
    // taken by a thread that took the next item in turn, it would hold it until the first is over
    pool_add(pool, [&](PoolItem* item) {
        while (!first_x_over) std::this_thread::yield();
        pool_put(item, { 0, 2, "x", "" });
    }, &x);
    pool_add(pool, [&](PoolItem* item) {
        y_begun = true;
        pool_put(item, { 0, 3, "y", "" });
    }, &y);
    added = true;
    EXPECT_EQ(pool_end(pool), 0);
    EXPECT_TRUE(y_begun_during_first_x.load());
    EXPECT_EQ(written.words, (std::vector<std::string>{ "0.p", "1.x", "2.x", "3.y" }));
}

// A group with as many threads at it as the bound allows takes no more: a free thread
// passes over its next item for one of a group that has room, though a thread is at that
// group too.
TEST(Pool, AFullGroupKeepsAFreeThreadOutForAnotherGroup) {
    Written written;
    constexpr int MOST = 3;
    Pool* pool = pool_start(MOST + 2, written.writer());
    pool_bound_groups(pool, MOST);
    int x = 0, y = 0;
    std::atomic<bool> released{ false }, extra_x_begun{ false }, extra_x_before_y{ true };
    auto held = [&](int value, const char* text) {
        return [&, value, text](PoolItem* item) {
            while (!released) std::this_thread::yield();
            pool_put(item, { 0, value, text, "" });
        };
    };
    pool_add(pool, held(0, "y"), &y);
    for (int i = 1; i <= MOST; i++) pool_add(pool, held(i, "x"), &x);
    pool_add(pool, [&](PoolItem* item) {
        extra_x_begun = true;
        pool_put(item, { 0, MOST + 1, "x", "" });
    }, &x);
    pool_add(pool, [&](PoolItem* item) {
        extra_x_before_y = extra_x_begun.load();
        released = true;
        pool_put(item, { 0, MOST + 2, "y", "" });
    }, &y);
    EXPECT_EQ(pool_end(pool), 0);
    EXPECT_FALSE(extra_x_before_y.load());
    std::vector<std::string> expected{ "0.y" };
    for (int i = 1; i <= MOST + 1; i++) expected.push_back(std::to_string(i) + ".x");
    expected.push_back(std::to_string(MOST + 2) + ".y");
    EXPECT_EQ(written.words, expected);
}

// Items of a few groups with more results than the budget holds: every result comes, in
// item order, though threads pass over items and wait for room, and for a group to have
// room where the groups are bound (0: no bound).
TEST(Pool, GroupsAndAFullBudgetStillWriteEverythingInOrder) {
    constexpr int THREADS = 4, ITEMS = 300, CHUNKS = 4;
    for (int most : { 0, 1, 2 }) {
        SCOPED_TRACE(most);
        int groups[7];
        Written written;
        Pool* pool = pool_start(THREADS, written.writer(), 2048);
        if (most > 0) pool_bound_groups(pool, most);
        for (int i = 0; i < ITEMS; i++)
            pool_add(pool, [i](PoolItem* item) {
                for (int c = 0; c < CHUNKS; c++) pool_put(item, { 0, i, std::to_string(c) + std::string(1000, 'x'), "" });
            }, &groups[(i / 5) % 7]);
        EXPECT_EQ(pool_end(pool), 0);
        std::vector<std::string> expected;
        for (const std::string& word : in_order(ITEMS, CHUNKS)) expected.push_back(word + std::string(1000, 'x'));
        EXPECT_EQ(written.words, expected);
    }
}

// Where the system gives no thread at all the pool runs each item as one thread does, on the
// caller, and says so; where it gives some, those run the items.
TEST(Pool, NoThreadToBeHadRunsTheItemsOnTheCaller) {
    thread_start_refused = true;
    Written written;
    Pool* pool = pool_start(4, written.writer());
    thread_start_refused = false;
    EXPECT_EQ(pool_threads(pool), 1);
    std::thread::id caller = std::this_thread::get_id();
    bool on_caller = true;
    for (int i = 0; i < 50; i++)
        pool_add(pool, [&, i](PoolItem* item) {
            on_caller = on_caller && std::this_thread::get_id() == caller;
            pool_put(item, { 0, i, "0", "" });
        });
    EXPECT_EQ(pool_end(pool), 0);
    EXPECT_TRUE(on_caller);
    EXPECT_EQ(written.words, in_order(50, 1));
}

// Only the job's own thread asks, uses the terminal and writes the output itself: from an
// item's thread each is a fault that ends the program at once, in every build.
TEST(PoolDeathTest, OnlyTheJobsOwnThreadAsks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* call;
        void (*work)();
    } cases[] = {
        { "ask_yes_no",        [] { ask_yes_no("Replace b.txt (Y/N/A)?"); } },
        { "ask_text",          [] { std::string answer; ask_text("New date: ", &answer); } },
        { "report_flush",      [] { report_flush(); } },
        { "report_count_done", [] { report_count_done(); } },
        { "a report's line",   [] { report_line("a line"); } },
    };
    EXPECT_TRUE(on_job_thread());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_DEATH(
            {
                Written written;
                Pool* pool = pool_start(2, written.writer());
                pool_add(pool, [&](PoolItem*) { c.work(); });
                pool_end(pool);
            },
            std::string("qv.exe: ") + c.call + " called from an item's thread");
    }
}
