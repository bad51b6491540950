/*
 * Runs ATTR on a small folder of files and compares its status, its output and error lines and the
 * modes left on disk. The fixture lays out one entry for each flag the listing can show, and the
 * tests go from listing to changing R, refusing other letters and changing a whole tree. That last
 * test sets fchmodat2_refused around its job and starts it with call, where the others use run.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/files.h"
#include "worker/job.h"

namespace {
using Words = std::vector<std::string>;
}

// The listing's flags come from these entries: a.txt has none, locked.txt has no write bit and
// shows R, the leading dot of .profile shows H, and docs shows D.
class Attr : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        write("a.txt", "a", 0666);
        write("locked.txt", "l", 0444);
        write(".profile", "p");
        make_dir("docs");
    }
    // The mask drops the file type bits of st_mode, so that the result compares directly with a
    // value such as 0444.
    mode_t mode(const char* name) { return stat_of(name).st_mode & 07777; }
};

TEST_F(Attr, ListsReadOnlyHiddenAndDirectory) {
    // The names for * come first and .profile after them, in the order of the patterns; the
    // entries . and .. are not listed.
    Outcome o = run({ "ATTR", "*", ".*" });
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.out, "---  a.txt\n--D  docs\nR--  locked.txt\n-H-  .profile\n4 files listed\n");
}

TEST_F(Attr, BareListsTheLinesAlone) {
    Outcome o = run({ "ATTR", "*", ".*", "/B" });
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.out, "---  a.txt\n--D  docs\nR--  locked.txt\n-H-  .profile\n");
    // One missing name fails the job, yet a.txt is still changed and its line printed.
    o = run({ "ATTR", "a.txt", "gone.txt", "+R", "/B" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.out, "R--  a.txt\n");
    EXPECT_EQ(o.err, "gone.txt: no such file or directory\n");
}

TEST_F(Attr, PlusRTakesWritingFromAllMinusRGivesItToTheOwner) {
    Outcome o = run({ "ATTR", "a.txt", "+R" });
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.out, "R--  a.txt\n1 file changed\n");
    EXPECT_EQ(mode("a.txt"), 0444u);
    // the read-only flag is what DEL keeps, also for root
    EXPECT_EQ(run({ "DEL", "a.txt" }).status, STATUS_FAILED);

    // Adding the owner's write bit alone turns 0444 into 0644, so a.txt does not get back the 0666
    // it began with.
    o = run({ "ATTR", "-r", "a.txt", "locked.txt" });
    EXPECT_EQ(o.out, "---  a.txt\n---  locked.txt\n2 files changed\n");
    EXPECT_EQ(mode("a.txt"), 0644u);
    EXPECT_EQ(mode("locked.txt"), 0644u);
}

TEST_F(Attr, OtherLettersAreNotSupported) {
    // Each refused letter counts as one failure, so two letters on one file give 2 failed.
    struct Case {
        Words args;
        const char* err;
        const char* out;
    };
    const Case cases[] = {
        { { "ATTR", "a.txt", "+H" },       "attribute H is not supported on this system\n", "0 files changed, 1 failed\n" },
        { { "ATTR", "a.txt", "-s", "+A" }, "attribute S is not supported on this system\n"
                                           "attribute A is not supported on this system\n", "0 files changed, 2 failed\n" },
        // in the order typed
        { { "ATTR", "a.txt", "+S", "-A" }, "attribute S is not supported on this system\n"
                                           "attribute A is not supported on this system\n", "0 files changed, 2 failed\n" },
        // what is supported is still done
        { { "ATTR", "a.txt", "+R", "+H" }, "attribute H is not supported on this system\n", "R--  a.txt\n1 file changed, 1 failed\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // Each case starts from a writable file, whatever the one before did to its mode.
        chmod(path("a.txt").c_str(), 0666);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, c.out);
    }
}

// On a kernel without fchmodat2 (before 6.6) every change goes the C library's way, the
// threads of ATTR each learning it on their first file: the same files changed, the same lines.
TEST_F(Attr, WithoutFchmodat2OnThreadsEveryFileChanges) {
    std::string expected;
    for (int folder = 0; folder < 6; folder++) {
        std::string name = "tree/d" + std::to_string(folder);
        make_dir(name);
        for (int file = 0; file < 50; file++) {
            // Counting from 100 keeps the numbers at three digits, so that sorting by text agrees
            // with the order of creation that expected is built in.
            std::string file_name = name + "/f" + std::to_string(100 + file) + ".txt";
            write(file_name, "x", 0664);
            expected += "R--  " + file_name + "\n";
        }
    }
    fchmodat2_refused = true;
    Outcome o = call({ "ATTR", "+R", "tree/*.txt", "/S" });
    fchmodat2_refused = false;
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    // 6 folders of 50 files make 300, and their lines must come in order although several threads
    // do the work.
    EXPECT_EQ(o.out, expected + "300 files changed\n");
    EXPECT_EQ(mode("tree/d5/f149.txt"), 0444u);
}
