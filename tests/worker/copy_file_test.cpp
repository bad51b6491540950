#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

namespace {

constexpr off_t KIB = 1024;

// A file of size bytes with data only in runs (place, length); the rest is holes.
void write_sparse(const std::string& name, off_t size, const std::vector<std::pair<off_t, off_t>>& runs) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    for (auto [place, length] : runs) {
        std::string bytes(size_t(length), '\0');
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = char('a' + (place / KIB + off_t(i)) % 26);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), place), ssize_t(bytes.size()));
    }
    close(fd);
}

std::string bytes_of(const std::string& name) {
    std::string bytes;
    int fd = open(name.c_str(), O_RDONLY);
    char piece[65536];
    for (ssize_t got; fd >= 0 && (got = read(fd, piece, sizeof piece)) > 0;) bytes.append(piece, size_t(got));
    if (fd >= 0) close(fd);
    return bytes;
}

struct Kept {
    std::string bytes;
    struct stat st;
};

Kept kept_of(const std::string& name) {
    Kept kept{ bytes_of(name), {} };
    stat(name.c_str(), &kept.st);
    return kept;
}

// The copy holds the source's bytes and takes no more blocks than it, but for one.
void expect_holes_kept(const Kept& source, const std::string& copy) {
    Kept made = kept_of(copy);
    EXPECT_EQ(made.st.st_size, source.st.st_size);
    EXPECT_TRUE(made.bytes == source.bytes) << copy << ": the bytes differ";
    EXPECT_LE(made.st.st_blocks, source.st.st_blocks + made.st.st_blksize / 512) << copy;
}

}  // namespace

class Holes : public CrossFileSystem {};

// A hole at the start, in the middle and at the end stays a hole through every way a file is
// copied, read back with /V too.
TEST_F(Holes, StayHolesThroughCopyMoveAndUpdate) {
    struct Shape {
        const char* name;
        off_t size;
        std::vector<std::pair<off_t, off_t>> runs;
    };
    const Shape shapes[] = {
        { "start, middle and end", 3072 * KIB, { { 1024 * KIB, 64 * KIB }, { 2048 * KIB, 4 * KIB } } },
        { "only a hole",           1024 * KIB, {} },
        { "no hole",               256 * KIB,  { { 0, 256 * KIB } } },
    };
    struct Way {
        Words args;       // on the file s.bin
        std::string copy;
        bool across;      // the target is on another file system
    };
    const Way ways[] = {
        { { "COPY", "s.bin", "c.bin" },             "c.bin",   false },
        { { "COPY", "s.bin", "c.bin", "/V" },       "c.bin",   false },
        { { "UP", "up" },                           "up/s.bin", false },
        { { "MOVE", "s.bin", "OTHER" },             "OTHER/s.bin", true },
        { { "MOVE", "s.bin", "OTHER", "/V" },       "OTHER/s.bin", true },
    };
    for (const Shape& shape : shapes) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(shape.name) + ": " + command_text(way.args));
            if (way.across && other.empty()) continue;
            refill();
            remove_folder(other);
            if (way.across) {
                ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
            }
            write_sparse(path("s.bin"), shape.size, shape.runs);
            make_dir("up");
            write("up/s.bin", "older");
            set_mtime("up/s.bin", 1000000000);
            Kept source = kept_of(path("s.bin"));
            Words args = way.args;
            for (std::string& word : args)
                if (word == "OTHER") word = other;
            Outcome o = run(args);
            EXPECT_EQ(o.status, STATUS_DONE) << o.err;
            std::string copy = way.copy.rfind("OTHER", 0) == 0 ? other + way.copy.substr(5) : path(way.copy);
            expect_holes_kept(source, copy);
        }
    }
}

// /V finds a copy whose hole came to hold data.
TEST_F(Holes, VerifyReadsTheHolesOfTheCopyToo) {
    write_sparse(path("s.bin"), 1024 * KIB, { { 512 * KIB, 4 * KIB } });
    Outcome plain = call({ "COPY", "s.bin", "c.bin", "/V" });
    EXPECT_EQ(plain.status, STATUS_DONE) << plain.err;
    copy_written_hook = [](int fd) { EXPECT_EQ(pwrite(fd, "x", 1, 100 * KIB), 1); };
    Outcome spoilt = call({ "COPY", "s.bin", "d.bin", "/V" });
    copy_written_hook = nullptr;
    EXPECT_EQ(spoilt.status, STATUS_FAILED);
    EXPECT_FALSE(exists("d.bin"));
}

// Set-user-ID and set-group-ID stay only where the copy's owner (group) is the source's.
class SetIdBits : public Sandbox {};

TEST_F(SetIdBits, KeptOnlyForTheSourcesOwnerAndGroup) {
    constexpr int OTHER = 65534;   // the unprivileged user, as whom a root test also runs the worker
    bool root = geteuid() == 0;
    struct Case {
        const char* name;
        bool as_other;     // the worker runs as OTHER (only where the test is root)
        int owner;         // the source's owner and group: -1 the test's own
        mode_t mode, kept;
    };
    const Case cases[] = {
        { "own file, set-user-ID",          false, -1,    04751, 04751 },
        { "own file, both",                 false, -1,    06755, 06755 },
        { "someone else's, as root",        false, OTHER, 06755, 00755 },
        { "own file, unprivileged",         true,  OTHER, 06755, 06755 },
        { "root's file, unprivileged",      true,  0,     06755, 00755 },
        { "root's set-group-ID only",       true,  0,     02755, 00755 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!root && (c.as_other || c.owner >= 0)) continue;
        refill();
        write("s", "program");
        RunOptions options;
        if (c.as_other) {
            options.uid = OTHER;
            ASSERT_EQ(chown(dir.c_str(), OTHER, OTHER), 0);
        }
        if (c.owner >= 0) {
            ASSERT_EQ(chown(path("s").c_str(), uid_t(c.owner), gid_t(c.owner)), 0);
        }
        ASSERT_EQ(chmod(path("s").c_str(), c.mode), 0);
        Outcome o = run({ "COPY", "s", "c" }, options);
        ASSERT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_EQ(stat_of("c").st_mode & 07777, c.kept);
    }
}
