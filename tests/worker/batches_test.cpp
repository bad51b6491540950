#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "worker/batches.h"

namespace {

constexpr int NAME_DONE = BATCH_KINDS;   // text the name an item's work was given

// A job's names as the batches see them: each one's work gives its name back, and what the
// job's own thread runs in its turn is noted beside them.
struct JobLines {
    std::vector<std::string> written;   // in the order the writer had them
    bool on_job_thread = true;          // every write and every afterwards ran there
    std::thread::id job_thread = std::this_thread::get_id();

    Batches* start(size_t most = 2) {
        return batches_start([](const Found& name, void*, PoolItem* item) { pool_put(item, { NAME_DONE, 0, name.name, "" }); },
                             [this](PoolChunk& chunk) { note(chunk.text); }, most);
    }
    void note(const std::string& what) {
        on_job_thread = on_job_thread && std::this_thread::get_id() == job_thread;
        written.push_back(what);
    }
};

Found name_in(int at, const std::string& name) {
    Found found{};
    found.at = at;
    found.name = name;
    found.path = name;
    return found;
}

// The threads the batches would have: with one there is nothing to test here.
bool no_threads() {
    return job_threads() == 1;
}

}  // namespace

// What waits for the items before it runs once they are written and before any written
// after it, on the job's own thread, however the threads end them.
TEST(Batches, AfterRunsBetweenTheItemsBeforeItAndThoseAfter) {
    if (no_threads()) GTEST_SKIP() << "one CPU: no threads";
    JobLines job;
    Batches* batches = job.start();
    ASSERT_NE(batches, nullptr);
    std::vector<std::string> expected;
    for (int round = 0; round < 20; round++) {
        for (int i = 0; i < 5; i++) {
            std::string name = std::to_string(round) + "." + std::to_string(i);
            ASSERT_EQ(batches_add(batches, name_in(AT_FDCWD, name)), 0);
            expected.push_back(name);
        }
        std::string after = "after " + std::to_string(round);
        batches_after(batches, [&job, after] { job.note(after); });
        expected.push_back(after);
    }
    EXPECT_EQ(batches_end(batches), 0);
    EXPECT_EQ(job.written, expected);
    EXPECT_TRUE(job.on_job_thread);
}

// A job on threads already (a COPY that replaces a tree) goes on with those: the inner
// start is one thread, and the outer batches work on, also once the inner have ended.
TEST(Batches, ANestedStartGivesNoSecondPool) {
    if (no_threads()) GTEST_SKIP() << "one CPU: no threads";
    JobLines outer, inner;
    Batches* batches = outer.start();
    ASSERT_NE(batches, nullptr);
    ASSERT_EQ(batches_add(batches, name_in(AT_FDCWD, "before")), 0);
    Batches* nested = inner.start();
    EXPECT_EQ(nested, nullptr);
    EXPECT_EQ(batches_add(nested, name_in(AT_FDCWD, "inner")), -1);
    EXPECT_EQ(batches_end(nested), 0);
    ASSERT_EQ(batches_add(batches, name_in(AT_FDCWD, "after")), 0);
    EXPECT_EQ(batches_end(batches), 0);
    EXPECT_EQ(outer.written, (std::vector<std::string>{ "before", "after" }));
    EXPECT_TRUE(inner.written.empty());
    // with the outer ended, a job has threads again
    Batches* next = outer.start();
    EXPECT_NE(next, nullptr);
    EXPECT_EQ(batches_end(next), 0);
}

// The open-file limit while a test holds it lower; the one before comes back at the end.
class FewDescriptors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    }
    void TearDown() override {
        for (int fd : held) close(fd);
        setrlimit(RLIMIT_NOFILE, &before);
    }
    void limit_to(rlim_t files) {
        struct rlimit lower = { std::min(files, before.rlim_max), before.rlim_max };
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lower), 0);
    }
    // Takes every descriptor the limit leaves.
    void hold_the_rest() {
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    }
    struct rlimit before;
    std::vector<int> held;
};

// Where the limit spares too few descriptors for the threads, the job is its own thread's.
TEST_F(FewDescriptors, TooFewForTheThreadsGiveOneThread) {
    if (no_threads()) GTEST_SKIP() << "one CPU: no threads";
    limit_to(64 + 2);
    JobLines job;
    Batches* batches = job.start();
    EXPECT_EQ(batches, nullptr);
    EXPECT_EQ(batches_add(batches, name_in(AT_FDCWD, "a")), -1);
    EXPECT_EQ(batches_end(batches), 0);
}

// A name whose directory can have no descriptor of the batches' own goes back to the job's
// thread, with every name before it written by then; the names after it go on to the threads.
TEST_F(FewDescriptors, ANameWithNoDescriptorLeftFallsBackToTheJobsThread) {
    if (no_threads()) GTEST_SKIP() << "one CPU: no threads";
    limit_to(1024);
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(here, 0);
    held.push_back(here);
    JobLines job;
    Batches* batches = job.start(1);
    ASSERT_NE(batches, nullptr);
    for (const char* name : { "a", "b", "c" }) ASSERT_EQ(batches_add(batches, name_in(here, name)), 0);
    // written, their descriptors closed: none is freed from here on
    batches_drain(batches);
    hold_the_rest();
    ASSERT_EQ(batches_add(batches, name_in(AT_FDCWD, "typed")), 0);   // no descriptor needed
    // a new directory's: no descriptor is to be had for it
    EXPECT_EQ(batches_add(batches, name_in(here, "d")), -1);
    EXPECT_EQ(job.written, (std::vector<std::string>{ "a", "b", "c", "typed" }));
    job.note("d on the job's thread");
    for (int fd : held) close(fd);
    held.clear();
    EXPECT_EQ(batches_add(batches, name_in(AT_FDCWD, "e")), 0);
    EXPECT_EQ(batches_end(batches), 0);
    EXPECT_EQ(job.written, (std::vector<std::string>{ "a", "b", "c", "typed", "d on the job's thread", "e" }));
    EXPECT_TRUE(job.on_job_thread);
}
