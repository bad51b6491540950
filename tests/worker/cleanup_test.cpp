// What the worker leaves when it runs out of memory: one line, status 2, no temporary file.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/worker/sandbox.h"
#include "worker/cleanup.h"

namespace fs = std::filesystem;

namespace {

// The names below dir that the copy engine gives its temporary files.
std::vector<std::string> temporary_files(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(".qv-", 0) == 0) found.push_back(it->path().string());
    return found;
}

}  // namespace

class OutOfMemory : public Sandbox {
protected:
    void fill() override {
        make_dir("t");
        make_dir("d");
        int d = open(path("d").c_str(), O_RDONLY | O_DIRECTORY);
        // names of 100 bytes: more than the limit below holds, however closely they are kept
        char name[128];
        for (int i = 0; i < 300000; i++) {
            snprintf(name, sizeof name, "a-name-of-some-length-%06d-%070d.txt", i, 0);
            close(openat(d, name, O_WRONLY | O_CREAT, 0644));
        }
        close(d);
    }
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the sanitizer reserves more address space than RLIMIT_AS leaves";
#endif
        Sandbox::SetUp();
    }
};

TEST_F(OutOfMemory, OneLineStatus2AndNoTemporaryFile) {
    const std::vector<std::string> jobs[] = {
        { "LIST", "d/*", "/P:0" },
        { "ATTR", "d", "/S" },
        { "COPY", "d", "t" },
        { "COPY", "d/*", "t" },
    };
    for (const std::vector<std::string>& job : jobs) {
        SCOPED_TRACE(job[0] + " " + job[1]);
        RunOptions options;
        options.address_space_limit = 20ll << 20;
        Outcome outcome = run(job, options);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "qv.exe: out of memory\n");
        EXPECT_EQ(temporary_files(dir), std::vector<std::string>{});
    }
}

// The copy being written when memory runs out is removed before the worker ends.
TEST(OutOfMemoryHandler, RemovesTheTemporaryFileBeingWritten) {
    char folder[] = "/tmp/qv-cleanup-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string temp = std::string(folder) + "/.qv-Ab12Cd";
    EXPECT_EXIT(
        {
            int dir = open(folder, O_RDONLY | O_DIRECTORY);
            close(openat(dir, ".qv-Ab12Cd", O_WRONLY | O_CREAT, 0600));
            cleanup_install();
            cleanup_watch(dir, ".qv-Ab12Cd");
            std::get_new_handler()();
        },
        ::testing::ExitedWithCode(2), "^qv.exe: out of memory\n$");
    EXPECT_NE(access(temp.c_str(), F_OK), 0);
    rmdir(folder);
}

// A stop removes the temporary file of every thread that writes one, not only the last watched.
TEST(StopHandler, RemovesEveryThreadsTemporaryFile) {
    char folder[] = "/tmp/qv-cleanup-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const char* names[] = { ".qv-Main01", ".qv-Thrd01", ".qv-Thrd02" };
    EXPECT_EXIT(
        {
            int dir = open(folder, O_RDONLY | O_DIRECTORY);
            for (const char* name : names) close(openat(dir, name, O_WRONLY | O_CREAT, 0600));
            cleanup_install();
            std::atomic<int> watching{ 0 };
            int never[2];
            if (pipe(never) != 0) _exit(3);
            // each thread watches its own file and goes on writing it, as a copy does, till the end
            std::vector<std::thread> threads;
            for (int i = 1; i <= 2; i++)
                threads.emplace_back([&, i] {
                    cleanup_watch(dir, names[i]);
                    watching++;
                    char byte;
                    while (read(never[0], &byte, 1) != 0) {}
                });
            cleanup_watch(dir, names[0]);
            while (watching < 2) std::this_thread::yield();
            raise(SIGTERM);
            _exit(4);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    for (const char* name : names) EXPECT_NE(access((std::string(folder) + "/" + name).c_str(), F_OK), 0) << name;
    rmdir(folder);
}
