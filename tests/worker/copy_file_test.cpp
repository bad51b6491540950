#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/worker/sandbox.h"
#include "worker/copy_file.h"

namespace {

using Words = std::vector<std::string>;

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
