#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/copy_file.h"

namespace {
using Words = std::vector<std::string>;
}

class SafeCopy : public Sandbox {};

TEST_F(SafeCopy, WithoutReplaceAnExistingTargetStays) {
    write("a.txt", "alpha");
    write("b.txt", "beta");
    CopyFailure failure;
    EXPECT_EQ(copy_file_safely(path("a.txt"), path("b.txt"), 0, &failure), -1);
    EXPECT_EQ(failure.err, EEXIST);
    EXPECT_TRUE(failure.at_target);
    EXPECT_EQ(read("b.txt"), "beta");
    EXPECT_EQ(names(), (Words{ "a.txt", "b.txt" }));
    EXPECT_EQ(copy_file_safely(path("a.txt"), path("b.txt"), COPY_REPLACE, &failure), 0);
    EXPECT_EQ(read("b.txt"), "alpha");
}

namespace {

// Bytes that differ from file to file and from block to block.
std::string random_bytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned long long state = 0x9E3779B97F4A7C15ull ^ seed;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = char(state);
    }
    return bytes;
}

}  // namespace

// Copies stopped at random points: a target is there complete, or not at all, and no
// other name is left in the target's directory.
class KilledCopy : public Sandbox {
protected:
    static constexpr int FILES = 6;
    void fill() override {
        make_dir("src");
        make_dir("dst");
        for (int i = 0; i < FILES; i++) sources[name(i)] = random_bytes(3 << 20, unsigned(i));
        for (const auto& [file, bytes] : sources) write("src/" + file, bytes);
    }
    static std::string name(int i) { return "f" + std::to_string(i) + ".bin"; }
    // Runs args once to the end, and returns how long that took in microseconds.
    long full_run_us(const std::vector<std::string>& args, const RunOptions& options = {}) {
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(run(args, options).status, STATUS_DONE);
        return long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
    }
    // Starts args and sends sig at a random point within us microseconds.
    int stopped_run(const std::vector<std::string>& args, long us, int sig, const RunOptions& options = {}) {
        pid_t child = spawn(args, options);
        usleep(useconds_t(std::uniform_int_distribution<long>(0, us)(random)));
        kill(child, sig);
        return reap(child);
    }
    // Each name in the folder is a source's, with all its bytes (or, with old, the bytes it had).
    void expect_only_complete(const std::string& folder, const std::string& old = "") {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string file = entry.path().filename().string();
            SCOPED_TRACE(folder + "/" + file);
            ASSERT_EQ(sources.count(file), 1u);
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(bytes == sources[file] || (!old.empty() && bytes == old)) << bytes.size() << " bytes";
        }
    }
    std::map<std::string, std::string> sources;
    std::mt19937 random{ 2026 };
};

TEST_F(KilledCopy, SigkillLeavesNothingButCompleteTargets) {
    long us = full_run_us({ "COPY", "src/*", "dst" });
    for (int trial = 0; trial < 40; trial++) {
        SCOPED_TRACE(trial);
        remove_folder(path("dst"));
        make_dir("dst");
        stopped_run({ "COPY", "src/*", "dst" }, us, SIGKILL);
        expect_only_complete(path("dst"));
    }
}

// A copy that replaces files is written unnamed too, and named only when complete: a
// SIGKILL leaves each target old or new; a temporary name, if one is caught in the instant
// between its link and its rename, holds a complete copy.
TEST_F(KilledCopy, SigkillDuringAReplacingCopyLeavesNothingButCompleteTargets) {
    const std::string old(1000, 'o');
    auto old_targets = [&] {
        remove_folder(path("dst"));
        make_dir("dst");
        for (const auto& entry : sources) write("dst/" + entry.first, old);
    };
    old_targets();
    long us = full_run_us({ "COPY", "src/*", "dst", "/Y" });
    for (int trial = 0; trial < 40; trial++) {
        SCOPED_TRACE(trial);
        old_targets();
        stopped_run({ "COPY", "src/*", "dst", "/Y" }, us, SIGKILL);
        int temporary = 0;
        for (const std::string& file : names("dst")) {
            if (file.rfind(".qv-", 0) != 0) continue;
            temporary++;
            bool complete = false;
            for (const auto& entry : sources) complete = complete || read("dst/" + file) == entry.second;
            EXPECT_TRUE(complete) << file;
            std::filesystem::remove(path("dst/" + file));
        }
        EXPECT_LE(temporary, 1);
        expect_only_complete(path("dst"), old);
        EXPECT_EQ(names("dst").size(), size_t(FILES));
    }
}

TEST_F(KilledCopy, MoveAcrossFileSystemsKeepsEveryFileWholeOnOneSide) {
    std::string other = other_file_system_dir(dir);
    if (other.empty()) GTEST_SKIP() << "no second file system";
    std::string target = other + "/dst";
    auto again = [&] {
        refill();
        remove_folder(target);
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    };
    again();
    long us = full_run_us({ "MOVE", "src/*", target });
    for (int trial = 0; trial < 40; trial++) {
        SCOPED_TRACE(trial);
        again();
        stopped_run({ "MOVE", "src/*", target }, us, SIGKILL);
        expect_only_complete(path("src"));
        expect_only_complete(target);
        for (const auto& [file, bytes] : sources)
            EXPECT_TRUE(exists("src/" + file) || std::filesystem::exists(target + "/" + file)) << file;
    }
    remove_folder(other);
}

// A tree copied on several threads and stopped by a signal at a random point: each file in
// the copy is complete, no temporary name stays, and the source is as it was.
TEST_F(KilledCopy, ThreadsStoppedLeaveOnlyCompleteFiles) {
    sources.clear();
    for (int d = 0; d < 8; d++) {
        make_dir("tree/d" + std::to_string(d));
        for (int i = 0; i < 20; i++) {
            std::string file = "d" + std::to_string(d) + "-f" + std::to_string(i) + ".bin";
            sources[file] = random_bytes(size_t(100 + i * 20) << 10, unsigned(d * 100 + i));
            write("tree/d" + std::to_string(d) + "/" + file, sources[file]);
        }
    }
    RunOptions threads;
    threads.env = { { "QV_THREADS", "4" } };
    long us = full_run_us({ "COPY", "tree", "dst" }, threads);
    for (int sig : { SIGINT, SIGTERM, SIGHUP }) {
        SCOPED_TRACE(strsignal(sig));
        for (int trial = 0; trial < 6; trial++) {
            remove_folder(path("dst"));
            make_dir("dst");
            int status = stopped_run({ "COPY", "tree", "dst" }, us, sig, threads);
            EXPECT_TRUE(status == 128 + sig || status == STATUS_DONE) << status;
            for (int d = 0; d < 8; d++) {
                std::string copied = path("dst/tree/d" + std::to_string(d));
                if (std::filesystem::exists(copied)) expect_only_complete(copied);
                expect_only_complete(path("tree/d" + std::to_string(d)));
                EXPECT_EQ(names("tree/d" + std::to_string(d)).size(), 20u);
            }
        }
    }
}

// A replaced file goes through a temporary name, which every signal that can be caught removes.
TEST_F(KilledCopy, CaughtSignalsRemoveTheTemporaryName) {
    const int ending[] = { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                           SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ };
    const std::string old = "the old bytes";
    for (int i = 0; i < FILES; i++) write("dst/" + name(i), old);
    long us = full_run_us({ "COPY", "src/*", "dst", "/Y" });
    for (int sig : ending) {
        SCOPED_TRACE(strsignal(sig));
        for (int trial = 0; trial < 3; trial++) {
            for (int i = 0; i < FILES; i++) write("dst/" + name(i), old);
            int status = stopped_run({ "COPY", "src/*", "dst", "/Y" }, us, sig);
            EXPECT_TRUE(status == 128 + sig || status == STATUS_DONE) << status;
            expect_only_complete(path("dst"), old);
            EXPECT_EQ(names("dst").size(), size_t(FILES));
        }
    }
}

TEST_F(SafeCopy, ATemporaryFileOfARunningCopyStays) {
    write("a.txt", "alpha");
    write(".qv-Ab3xYz", "another copy's, being written");
    CopyFailure failure;
    EXPECT_EQ(copy_file_safely(path("a.txt"), path("b.txt"), 0, &failure), 0);
    EXPECT_EQ(copy_file_safely(path("a.txt"), path("b.txt"), COPY_REPLACE, &failure), 0);
    EXPECT_EQ(names(), (Words{ ".qv-Ab3xYz", "a.txt", "b.txt" }));
}
